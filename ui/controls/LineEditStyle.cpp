/*
 * Draws line-edit panels through a picture cache held by the one shared style object. Requests
 * that cannot use the cache go straight to the base style; the others are keyed by their look, and
 * the base style is called only when no matching picture is kept.
 */
#include "LineEditStyle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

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
    if (!keptpictures::CopyLooksDrawn(painter, area)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The cache compares size and pixel ratio itself. Any further option field that alters the
    // panel must join Look and its ==, or a stale picture would be copied.
    const Look look{option->state, frame->lineWidth, frame->midLineWidth, option->direction,
                    option->palette.cacheKey()};
    m_kept.Draw(painter, area, look, [&](QPainter* onPicture, const QRect& rect) {
        // The picture is only as large as area, so the copied option must start at its origin.
        QStyleOptionFrame atOrigin(*frame);
        atOrigin.rect = rect;
        QProxyStyle::drawPrimitive(element, &atOrigin, onPicture, widget);
    });
}
