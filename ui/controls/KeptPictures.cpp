/*
 * Tests whether a painter's transform, device and blending allow a kept picture to be copied in
 * place of drawing.
 */
#include "KeptPictures.h"

#include <cmath>

namespace keptpictures {

bool CopyLooksDrawn(const QPainter* painter, const QRect& area) {
    const QTransform& transform = painter->worldTransform();
    // Identity passes too; an offset of 10.5 fails the floor test.
    return transform.type() <= QTransform::TxTranslate &&
           transform.dx() == std::floor(transform.dx()) &&
           transform.dy() == std::floor(transform.dy()) && !area.isEmpty() && painter->device() &&
           painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace keptpictures
