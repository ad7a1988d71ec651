#include "LineEditStyle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace {
// A page has a few edit sizes in two or three states; anything beyond that
// starts the pictures over.
constexpr size_t kMaxKept = 16;
}  // namespace

LineEditStyle* LineEditStyle::Instance() {
    static QPointer<LineEditStyle> instance;
    if (!instance) {
        instance = new LineEditStyle;
        instance->setParent(qApp);
    }
    return instance;
}

void LineEditStyle::ApplyTo(QWidget* page) {
    for (QLineEdit* edit : page->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        edit->setStyle(Instance());
}

void LineEditStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const QWidget* owner = widget ? widget->parentWidget() : nullptr;
    if (element != PE_PanelLineEdit || !frame || qobject_cast<const QComboBox*>(owner) ||
        qobject_cast<const QAbstractSpinBox*>(owner)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect area = option->rect;
    const QTransform& transform = painter->worldTransform();
    const bool wholePixels = transform.type() <= QTransform::TxTranslate &&
                             transform.dx() == std::floor(transform.dx()) &&
                             transform.dy() == std::floor(transform.dy());
    if (!wholePixels || area.isEmpty() || !painter->device() ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const qint64 palette = option->palette.cacheKey();
    auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) {
        return k.size == area.size() && k.state == option->state &&
               k.lineWidth == frame->lineWidth && k.midLineWidth == frame->midLineWidth &&
               k.direction == option->direction && k.palette == palette && k.ratio == ratio;
    });
    if (found == m_kept.end()) {
        if (m_kept.size() >= kMaxKept) m_kept.clear();
        QPixmap picture((QSizeF(area.size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QStyleOptionFrame atOrigin(*frame);
        atOrigin.rect = QRect(QPoint(0, 0), area.size());
        QPainter onPicture(&picture);
        QProxyStyle::drawPrimitive(element, &atOrigin, &onPicture, widget);
        onPicture.end();
        m_kept.push_back(Kept{area.size(), option->state, frame->lineWidth, frame->midLineWidth,
                              option->direction, palette, ratio, picture});
        found = m_kept.end() - 1;
    }
    painter->drawPixmap(area.topLeft(), found->picture);
}
