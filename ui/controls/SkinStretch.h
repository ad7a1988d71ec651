// How a skin image is fitted to a button of another size. No widgets here, so
// tests reach it without a window.
#pragma once

#include <QImage>
#include <QSize>

namespace skins {

// Width of the side columns that keep their pixels when a skin is widened,
// so rounded corners and borders are not smeared.
constexpr int kSkinSideColumns = 10;

// The image that covers a button of the given size: the image itself when the
// sizes match; otherwise three vertical slices: the leftmost and rightmost 10
// columns keep their width, the columns between are stretched to the rest of
// the width, and every slice is stretched to the full height. An image or a
// target too narrow for two side columns is stretched whole.
QImage StretchSkin(const QImage& image, const QSize& size);

}  // namespace skins
