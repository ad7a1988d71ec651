#include "FontHeight.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

QFont FontOfLogicalHeight(const QFont& base, int height) {
    QFont font(base);
    if (height == 0) return font;
    if (height < 0) {
        font.setPixelSize(std::max(1, -height));
        return font;
    }
    // The cell height grows with the pixel size in proportion: measure it at
    // a size large enough for the rounding not to matter, then scale.
    constexpr int kProbe = 200;
    QFont probe(base);
    probe.setPixelSize(kProbe);
    const qreal cell = QFontMetricsF(probe).height();
    const int pixels = cell > 0 ? static_cast<int>(std::lround(height * kProbe / cell)) : height;
    font.setPixelSize(std::max(1, pixels));
    return font;
}

QFont FontFittingWidth(const QFont& base, const QString& text, int width, int minPointSize) {
    QFont font(base);
    if (font.pointSize() <= 0) return font;  // sized in pixels: left as it is
    while (font.pointSize() > minPointSize && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPointSize(font.pointSize() - 1);
    return font;
}
