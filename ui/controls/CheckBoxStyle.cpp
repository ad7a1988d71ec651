/*
 * Draws item check boxes itself and passes other primitives to the proxied style, apart from row
 * panels that a list would paint over. A check box goes either straight to the painter or through
 * a store of pictures keyed by its look, and both ways end in the same drawing routine, so they
 * give the same box. One instance is shared by the widgets that ask for it, and its pictures with
 * it.
 */
#include "CheckBoxStyle.h"

#include "CMyColorListCtrlEx.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOption>
#include <algorithm>

namespace {
const QColor kFrame(138, 148, 163);
const QColor kAccent(58, 123, 213);
const QColor kDisabled(200, 204, 210);
constexpr int kBox = 13;
}  // namespace

CheckBoxStyle* CheckBoxStyle::Instance() {
    // The application deletes the style as its child; the pointer then turns null by itself, so a
    // later call makes a new instance instead of returning a dead one.
    static QPointer<CheckBoxStyle> instance;
    if (!instance) {
        instance = new CheckBoxStyle;
        instance->setParent(qApp);
    }
    return instance;
}

void CheckBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    // The list's cells fill their whole area with their row's colour: a row
    // panel drawn under each of them first would not show.
    if (element == PE_PanelItemViewRow) {
        // The cast gives null for other widgets, such as the tree, whose row panels are still
        // drawn.
        const auto* list = qobject_cast<const CMyColorListCtrlEx*>(widget);
        if (list && list->RowsCoverTheirArea()) return;
    }
    if (element != PE_IndicatorItemViewItemCheck) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect area = option->rect;
    if (!keptpictures::CopyLooksDrawn(painter, area)) {
        DrawItemCheck(painter, area, option->state);
        return;
    }
    // These are the only state bits DrawItemCheck reads. Were it to read another, such as hover,
    // Look would need it too, or a picture of the wrong state could be reused.
    const Look look{static_cast<bool>(option->state & (State_On | State_NoChange)),
                    static_cast<bool>(option->state & State_NoChange),
                    static_cast<bool>(option->state & State_Enabled)};
    const State state = option->state;
    m_kept.Draw(painter, area, look, [state](QPainter* onPicture, const QRect& rect) {
        DrawItemCheck(onPicture, rect, state);
    });
}

void CheckBoxStyle::DrawItemCheck(QPainter* painter, const QRect& area, State state) {
    const int size = std::min({kBox, area.width(), area.height()});
    // The half pixel centres the one-pixel outline on whole pixels, keeping it sharp under
    // antialiasing. In a 16 by 16 area at 0,0 the size is 13 and the margin 3 / 2 = 1, so the box
    // runs from 1.5 to 13.5 and its outline covers pixels 1 to 13.
    const QRectF box(area.x() + (area.width() - size) / 2 + 0.5,
                     area.y() + (area.height() - size) / 2 + 0.5, size - 1, size - 1);
    const bool enabled = state & State_Enabled;
    const bool on = state & (State_On | State_NoChange);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (on) {
        painter->setPen(QPen(enabled ? kAccent.darker(115) : kDisabled, 1));
        painter->setBrush(enabled ? kAccent : kDisabled);
        painter->drawRoundedRect(box, 2, 2);
        QPainterPath tick;
        // A partly checked box is filled like a checked one but gets a level dash instead of the
        // tick.
        if (state & State_NoChange) {
            tick.moveTo(box.left() + 3, box.center().y());
            tick.lineTo(box.right() - 3, box.center().y());
        } else {
            // In the same 16 by 16 area the tick goes from about (4, 8.3) down to (7, 10.5) and up
            // to (11, 4.5).
            tick.moveTo(box.left() + 2.5, box.top() + size * 0.52);
            tick.lineTo(box.left() + size * 0.42, box.bottom() - 3);
            tick.lineTo(box.right() - 2.5, box.top() + 3);
        }
        painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else {
        painter->setPen(QPen(enabled ? kFrame : kDisabled, 1));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(box, 2, 2);
    }
    // The painter belongs to the caller, who gets back its own pen, brush and render hints.
    painter->restore();
}
