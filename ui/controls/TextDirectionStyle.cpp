#include "TextDirectionStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QStyleOptionViewItem>

#include "Language.h"

namespace {

// The name of the style the application chose before ours went over it.
QString& BaseStyleName() {
    static QString name;
    return name;
}

QStyle* NewBaseStyle() {
    QString name = BaseStyleName();
    if (name.isEmpty() && QApplication::instance()) name = QApplication::style()->name();
    QStyle* base = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    return base ? base : QStyleFactory::create(QStringLiteral("Fusion"));
}

}  // namespace

TextDirectionStyle::TextDirectionStyle() : QProxyStyle(NewBaseStyle()) {}

void TextDirectionStyle::Install() {
    if (qobject_cast<TextDirectionStyle*>(QApplication::style())) return;
    BaseStyleName() = QApplication::style()->name();
    QApplication::setStyle(new TextDirectionStyle);
}

void TextDirectionStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                      const QPalette& palette, bool enabled, const QString& text,
                                      QPalette::ColorRole textRole) const {
    if (TextDirectionOf(text) != Qt::RightToLeft) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    // The caller has placed the text for its control already: keep that
    // alignment and change only the order inside the line. A label forces
    // the order its text starts with, which a Latin first word would make
    // left to right.
    const int order = (flags & ~Qt::TextForceLeftToRight) | Qt::TextForceRightToLeft;
    QProxyStyle::drawItemText(painter, rect, order | Qt::AlignAbsolute, palette, enabled, text,
                              textRole);
}

void TextDirectionStyle::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item && item->direction == Qt::LeftToRight &&
            TextDirectionOf(item->text) == Qt::RightToLeft) {
            // The item reads from the menu's right edge, as in a menu of its
            // own language; the check or icon column stays where it is.
            painter->save();
            painter->setLayoutDirection(Qt::RightToLeft);
            QProxyStyle::drawControl(element, option, painter, widget);
            painter->restore();
            return;
        }
    } else if (element == CE_ItemViewItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (item && !item->text.isEmpty() && TextDirectionOf(item->text) == Qt::RightToLeft &&
            !(item->features & QStyleOptionViewItem::WrapText)) {
            // The item without its text, then the text where the style puts
            // it, laid out right to left.
            QStyleOptionViewItem bare(*item);
            bare.text.clear();
            QProxyStyle::drawControl(element, &bare, painter, widget);
            const int margin = proxy()->pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect area = proxy()
                                   ->subElementRect(SE_ItemViewItemText, item, widget)
                                   .adjusted(margin, 0, -margin, 0);
            QPalette::ColorGroup group =
                item->state & State_Enabled ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(item->state & State_Active))
                group = QPalette::Inactive;
            painter->save();
            painter->setPen(item->palette.color(
                group, item->state & State_Selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(item->font);
            painter->setLayoutDirection(Qt::RightToLeft);
            const QString shown =
                QFontMetrics(item->font).elidedText(item->text, item->textElideMode, area.width());
            painter->drawText(
                area,
                int(QStyle::visualAlignment(item->direction, item->displayAlignment)) |
                    Qt::AlignAbsolute | Qt::TextSingleLine,
                shown);
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TextDirectionStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A label places its text by the window's left-to-right alignment in
    // every language; unmarked, a label would turn its alignment round for a
    // text that starts with a right-to-left letter.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setAlignment(label->alignment() | Qt::AlignAbsolute);
}
