// Texts a window shows that do not fit their place: the labels, buttons,
// check boxes, combo boxes and headings under a widget whose text runs past the
// control's own rectangle or past the window that holds it. A window test
// asserts that the list is empty, in each language it is shown in.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QWidget>

#include "CxSkinButton.h"

namespace fwtest {

namespace textfit {

inline QString Describe(const QWidget* w, const QString& text, const char* why) {
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    return QStringLiteral("%1 \"%2\": %3").arg(name, text, QString::fromLatin1(why));
}

// The part of w that its window shows: its rectangle cut by every parent's.
inline QRect VisibleRect(const QWidget* w) {
    QRect visible(QPoint(0, 0), w->size());
    for (const QWidget* child = w; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        visible.translate(child->pos());
        visible &= QRect(QPoint(0, 0), parent->size());
    }
    return visible;
}

// Width and height a text needs in w's font (several lines: each line).
inline QSize TextSize(const QWidget* w, const QString& text) {
    const QFontMetrics fm(w->font());
    int width = 0, lines = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        width = std::max(width, fm.horizontalAdvance(line));
        ++lines;
    }
    return {width, lines * fm.height()};
}

inline void CheckLabel(const QLabel* label, QStringList* out) {
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) return;
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    const QFontMetrics fm(label->font());
    if (label->wordWrap()) {
        const QRect need = fm.boundingRect(QRect(0, 0, area.width(), 100000),
                                           Qt::TextWordWrap | int(label->alignment()), text);
        if (need.height() > area.height() || need.width() > area.width())
            out->append(Describe(label, text, "wrapped text taller or wider than the label"));
        return;
    }
    const QSize need = TextSize(label, text);
    if (need.width() > area.width()) out->append(Describe(label, text, "wider than the label"));
    if (text.contains(QLatin1Char('\n'))) {
        if (need.height() > area.height() + 2) out->append(Describe(label, text, "taller than the label"));
        return;
    }
    // One line: what counts is where the glyphs' ink lands, since a large
    // font's line box may be taller than the label while its digits fit.
    const Qt::Alignment align = label->alignment();
    int lineTop = area.top();
    if (align & Qt::AlignBottom)
        lineTop = area.bottom() + 1 - fm.height();
    else if (align & Qt::AlignVCenter || !(align & Qt::AlignTop))
        lineTop = area.top() + (area.height() - fm.height()) / 2;
    const QRect ink = fm.tightBoundingRect(text).translated(0, lineTop + fm.ascent());
    if (ink.top() < label->rect().top() || ink.bottom() > label->rect().bottom())
        out->append(Describe(label, text, "taller than the label"));
}

inline void CheckButton(const QAbstractButton* button, QStringList* out) {
    const QString text = button->text();
    if (text.isEmpty()) return;
    if (const auto* skin = qobject_cast<const CxSkinButton*>(button)) {
        // Skinned buttons draw their caption themselves and shorten it with an
        // ellipsis when it does not fit; icon buttons draw none.
        if (!skin->DrawnCaption().isEmpty() && skin->DrawnCaption() != text)
            out->append(Describe(button, text, "caption shortened"));
        return;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    int room = button->width();
    if (qobject_cast<const QCheckBox*>(button))
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
    else if (qobject_cast<const QRadioButton*>(button))
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
    else if (qobject_cast<const QPushButton*>(button))
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    const int need = QFontMetrics(button->font()).horizontalAdvance(QString(text).remove(QLatin1Char('&')));
    if (need > room) out->append(Describe(button, text, "wider than the button"));
}

inline void CheckCombo(const QComboBox* combo, QStringList* out) {
    if (combo->isEditable() || combo->count() == 0) return;
    // Every choice, not only the current one: the user may pick any of them.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        if (fm.horizontalAdvance(item) > field.width()) out->append(Describe(combo, item, "wider than the combo box"));
    }
}

// Every heading shown by a header: the room the style leaves for the label
// of a section as wide as the column.
inline void CheckHeader(const QHeaderView* header, QStringList* out) {
    const QAbstractItemModel* model = header->model();
    if (!model) return;
    const QFontMetrics fm(header->font());
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) == 0) continue;
        const QString text = model->headerData(section, header->orientation()).toString();
        if (text.isEmpty()) continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.text = text;
        option.textAlignment = header->defaultAlignment();
        option.rect = header->orientation() == Qt::Horizontal
                          ? QRect(0, 0, header->sectionSize(section), header->height())
                          : QRect(0, 0, header->width(), header->sectionSize(section));
        const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        if (fm.horizontalAdvance(text) > room.width())
            out->append(Describe(header, text, "wider than its column's heading"));
    }
}

}  // namespace textfit

// The texts of the first rows of view (at most rows) that do not fit their
// cells, one line each ("objectName "text": why"): a cell keeps the style's
// margin on each side, and a checkable cell the room of its check box.
inline QStringList ClippedCells(const QAbstractItemView* view, int rows = 64) {
    QStringList out;
    const QAbstractItemModel* model = view->model();
    if (!model) return out;
    const QFontMetrics fm(view->font());
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = 0; row < std::min(rows, model->rowCount()); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QRect cell = view->visualRect(index);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty() || cell.width() <= 0) continue;
            int room = cell.width() - 2 * margin;
            if (index.data(Qt::CheckStateRole).isValid())
                room -= view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) +
                        2 * margin;
            if (fm.horizontalAdvance(text) > room)
                out.append(textfit::Describe(view, text, "wider than its cell"));
        }
    return out;
}

// Every clipped text of root and the visible controls inside it, one line
// each ("objectName "text": why"); empty when everything fits.
inline QStringList ClippedTexts(const QWidget* root) {
    QStringList out;
    QList<const QWidget*> widgets{root};
    for (const QWidget* w : root->findChildren<const QWidget*>()) widgets.append(w);
    for (const QWidget* w : widgets) {
        if (!w->isVisibleTo(root) && w != root) continue;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            textfit::CheckLabel(label, &out);
            text = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            textfit::CheckButton(button, &out);
            text = button->text();
            // An icon-only skinned button draws no caption: nothing to cut.
            if (const auto* skin = qobject_cast<const CxSkinButton*>(button)) text = skin->DrawnCaption();
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            textfit::CheckCombo(combo, &out);
            text = combo->currentText();
        } else if (const auto* header = qobject_cast<const QHeaderView*>(w)) {
            textfit::CheckHeader(header, &out);
            continue;
        } else {
            continue;
        }
        if (w != root && !text.isEmpty() && textfit::VisibleRect(w).size() != w->size())
            out.append(textfit::Describe(w, text, "cut by the window that holds it"));
    }
    return out;
}

}  // namespace fwtest
