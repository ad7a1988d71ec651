/*
 * Fits a skin image to a size in three pieces: the left and right ends keep their width while the
 * middle takes up the difference, and all three scale to the new height. When the image or the
 * target is narrower than both ends together, it is scaled whole.
 */
#include "SkinStretch.h"

#include <QPainter>

namespace skins {
namespace {

QImage Scaled(const QImage& part, int width, int height) {
    if (part.width() == width && part.height() == height) return part;
    return part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage StretchSkin(const QImage& image, const QSize& size) {
    if (image.isNull() || size.isEmpty()) return {};
    if (image.size() == size) return image;
    const int side = kSkinSideColumns;
    if (image.width() < 2 * side || size.width() < 2 * side)
        return Scaled(image, size.width(), size.height());

    const int h = size.height();
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Cutting each piece out before scaling keeps the smoothing from mixing in its neighbour's
    // columns.
    painter.drawImage(0, 0, Scaled(image.copy(0, 0, side, image.height()), side, h));
    painter.drawImage(size.width() - side, 0,
                      Scaled(image.copy(image.width() - side, 0, side, image.height()), side, h));
    const int srcMiddle = image.width() - 2 * side;
    // Zero when the target is exactly two ends wide: they meet, and no middle is drawn.
    const int dstMiddle = size.width() - 2 * side;
    if (srcMiddle > 0 && dstMiddle > 0)
        painter.drawImage(side, 0,
                          Scaled(image.copy(side, 0, srcMiddle, image.height()), dstMiddle, h));
    return out;
}

}  // namespace skins
