// The help picture: a small drawing of the main window with its main steps
// labelled (search, device list, login, network settings, batch page,
// calculator) and a line on each below it. Drawn by our own code from the
// program's skins, so it follows them; English only, as a picture cannot
// follow the language setting.
#pragma once

#include <QImage>
#include <QSize>

namespace skins {

constexpr QSize kHelpPictureSize(640, 528);

// The picture at kHelpPictureSize, opaque.
QImage DrawHelpPicture();

}  // namespace skins
