#include "NarrowPaint.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <algorithm>

namespace narrowpaint {

int StripLength(int across) {
    return std::max(8, (95 - 2 * across) / 2);
}

void PaintInStrips(QPainter& painter, const QRect& area, Qt::Orientation orientation,
                   const std::function<void(QPainter&)>& paint, std::vector<int> edges) {
    const bool vertical = orientation == Qt::Vertical;
    const int length = vertical ? area.height() : area.width();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // In the device's pixels, which are what the raster engine counts.
    const int across = qCeil((vertical ? area.width() : area.height()) * ratio);
    const int step = std::max(1, static_cast<int>(StripLength(across) / ratio));
    const QSize stripSize = vertical ? QSize(area.width(), step) : QSize(step, area.height());
    QImage strip((QSizeF(stripSize) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(ratio);

    // The stretches between two edges, each with the picture of its latest
    // strip painted and whether the one after it came out alike.
    const bool repeats = !edges.empty();
    edges.push_back(0);
    edges.push_back(length);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    struct Stretch {
        QImage last;
        bool alike = false;
    };
    std::vector<Stretch> stretches(edges.size());
    // The stretch a strip lies in clear of its edges, or nullptr.
    auto stretchOf = [&](int from, int to) -> Stretch* {
        if (!repeats) return nullptr;
        const auto after = std::upper_bound(edges.begin(), edges.end(), from - kEdgeMargin);
        if (after == edges.begin() || after == edges.end() || *after < to + kEdgeMargin)
            return nullptr;
        return &stretches[static_cast<size_t>(after - edges.begin())];
    };

    for (int at = 0; at < length; at += step) {
        const QPoint origin =
            vertical ? QPoint(area.left(), area.top() + at) : QPoint(area.left() + at, area.top());
        Stretch* stretch = stretchOf(at, at + step);
        const QImage* picture = &strip;
        if (stretch && stretch->alike) {
            picture = &stretch->last;
        } else {
            strip.fill(Qt::transparent);
            {
                QPainter stripPainter(&strip);
                stripPainter.setRenderHints(painter.renderHints());
                stripPainter.setPen(painter.pen());
                stripPainter.setBrush(painter.brush());
                stripPainter.setFont(painter.font());
                stripPainter.setBackground(painter.background());
                stripPainter.translate(-origin);
                paint(stripPainter);
            }
            // The strips clear of a stretch's edges follow one another: the
            // one kept is the one just before, and a picture that repeats
            // only every other strip never counts as alike.
            if (stretch) {
                stretch->alike = !stretch->last.isNull() && strip == stretch->last;
                if (!stretch->alike) stretch->last = strip.copy();
            }
        }
        // The last strip may be shorter: only its part of area is copied.
        const int piece = std::min(step, length - at);
        const QRectF source(0, 0, (vertical ? area.width() : piece) * ratio,
                            (vertical ? piece : area.height()) * ratio);
        painter.drawImage(QRectF(origin, source.size() / ratio), *picture, source);
    }
}

std::vector<int> ScrollBarEdges(const QStyle& style, const QStyleOptionSlider& option,
                                const QWidget* widget) {
    const bool vertical = option.orientation == Qt::Vertical;
    const int start = vertical ? option.rect.top() : option.rect.left();
    std::vector<int> edges;
    for (const QStyle::SubControl part :
         {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubPage,
          QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast,
          QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove}) {
        const QRect r = style.subControlRect(QStyle::CC_ScrollBar, &option, part, widget);
        if (r.isEmpty()) continue;
        edges.push_back((vertical ? r.top() : r.left()) - start);
        edges.push_back((vertical ? r.bottom() : r.right()) + 1 - start);
    }
    return edges;
}

}  // namespace narrowpaint

NarrowHeaderStyle* NarrowHeaderStyle::Instance() {
    static QPointer<NarrowHeaderStyle> instance;
    if (!instance) {
        instance = new NarrowHeaderStyle;
        instance->setParent(qApp);
    }
    return instance;
}

void NarrowHeaderStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    constexpr int kNarrow = narrowpaint::kNarrowSection;
    const QRect area = option->rect;
    if (element != CE_HeaderSection || area.width() <= kNarrow || area.height() >= 96) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture((QSizeF(kNarrow, area.height()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter narrowPainter(&picture);
        narrowPainter.setPen(painter->pen());
        narrowPainter.setBrush(painter->brush());
        narrowPainter.setFont(painter->font());
        // The section at the narrow width, with the option's every other
        // field (a copy of the option's own type: style options have no
        // virtual destructor).
        auto paintNarrow = [&](auto narrow) {
            narrow.rect = QRect(0, 0, kNarrow, area.height());
            QProxyStyle::drawControl(element, &narrow, &narrowPainter, widget);
        };
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeaderV2*>(option))
            paintNarrow(*header);
        else if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
            paintNarrow(*header);
        else
            paintNarrow(*option);
    }
    // Left half, the middle column stretched, right half; in the picture's
    // own pixels, so that a scaled screen copies whole columns.
    const int half = kNarrow / 2;
    const qreal h = area.height();
    auto source = [&](qreal x, qreal width) {
        return QRectF(x * ratio, 0, width * ratio, h * ratio);
    };
    painter->drawPixmap(QRectF(area.left(), area.top(), half, h), picture, source(0, half));
    painter->drawPixmap(QRectF(area.left() + half, area.top(), area.width() - kNarrow, h), picture,
                        QRectF(half * ratio, 0, 1, h * ratio));
    painter->drawPixmap(QRectF(area.right() + 1 - half, area.top(), half, h), picture,
                        source(half, half));
}
