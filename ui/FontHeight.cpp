#include "FontHeight.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int CellHeight(const QFont& font, int pixels) {
    QFont sized(font);
    sized.setPixelSize(pixels);
    return QFontMetrics(sized).height();
}

}  // namespace

QFont FontOfLogicalHeight(const QFont& base, int height) {
    QFont font(base);
    if (height == 0) return font;
    if (height < 0) {
        font.setPixelSize(std::max(1, -height));
        return font;
    }
    // The cell grows with the pixel size in proportion but for the rounding
    // of its ascent and descent. The base font's own proportion (its font is
    // loaded already: the window's other texts use it) gives a first size;
    // whole-pixel steps then find the size whose real cell is nearest. The
    // size found is the one the text is drawn at, so measuring it loads no
    // font the window would not load anyway.
    const QFontMetricsF baseMetrics(base);
    const int basePixels = QFontInfo(base).pixelSize();
    const qreal ratio = basePixels > 0 && baseMetrics.height() > 0 ? baseMetrics.height() / basePixels : 1.0;
    int pixels = std::max(1, static_cast<int>(std::lround(height / ratio)));
    int cell = CellHeight(base, pixels);
    // A handful of steps at most: the first size is off by a pixel or two.
    for (int step = 0; step < 8 && cell != height; ++step) {
        const int next = cell > height ? pixels - 1 : pixels + 1;
        if (next < 1) break;
        const int nextCell = CellHeight(base, next);
        if (std::abs(nextCell - height) >= std::abs(cell - height)) break;
        pixels = next;
        cell = nextCell;
    }
    font.setPixelSize(pixels);
    return font;
}

QFont FontFittingWidth(const QFont& base, const QString& text, int width, int minPointSize) {
    QFont font(base);
    if (font.pointSize() <= 0) return font;  // sized in pixels: left as it is
    while (font.pointSize() > minPointSize && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPointSize(font.pointSize() - 1);
    return font;
}

QFont FontOfFamilyOrDefault(const QString& family) {
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return QFont(family);
    return QFont(QFontInfo(QGuiApplication::font()).family());
}
