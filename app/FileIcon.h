// The window icon read from a file when it is first drawn, not when it is
// set: decoding every image of an icon file at start costs more than the rest
// of the header, and where the platform never draws window icons it is never
// needed at all.
#pragma once

#include <QIcon>
#include <QString>

// A null icon when path names no file (so a missing icon stays "no icon");
// otherwise an icon that decodes path on its first use.
QIcon FileIconOnFirstUse(const QString& path);
