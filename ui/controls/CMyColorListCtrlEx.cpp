#include "GuiThread.h"
#include "CMyColorListCtrlEx.h"

#include "CheckBoxStyle.h"
#include "Language.h"
#include "NarrowPaint.h"
#include "PackedTexts.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <bitset>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

// The length a row's block is first given room for per cell: device texts
// (addresses, versions, ports) are mostly shorter.
constexpr int kExpectedCellChars = 16;

// The rows and columns behind the list.
class CMyColorListModel : public QAbstractTableModel {
public:
    struct Row {
        // One block per row: a list of a thousand devices keeps fifteen
        // texts a row for as long as it shows them.
        PackedTexts cells;
        quintptr data = 0;
        bool checked = false;
    };
    struct Column {
        QString heading;
        Qt::Alignment alignment;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // The rows the views know of: rows appended while appends are held
    // (HoldAppends) come to them in one notice when Announce is called.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : announced;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const Row& row = rows[static_cast<size_t>(index.row())];
        const size_t column = static_cast<size_t>(index.column());
        switch (role) {
            case Qt::DisplayRole:
                return row.cells.At(static_cast<int>(column));
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(columns[column].alignment | Qt::AlignVCenter);
            case Qt::CheckStateRole:
                if (column == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
                return {};
            default:
                return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
        const bool checked = value.toInt() == Qt::Checked;
        Row& row = rows[static_cast<size_t>(index.row())];
        if (row.checked == checked) return true;
        row.checked = checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 ||
            section >= static_cast<int>(columns.size()))
            return {};
        if (role == Qt::DisplayRole) return columns[static_cast<size_t>(section)].heading;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(columns[static_cast<size_t>(section)].alignment |
                                       Qt::AlignVCenter);
        return {};
    }

    bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }

    int InsertColumn(int column, const QString& heading, Qt::Alignment alignment) {
        column = std::clamp(column, 0, static_cast<int>(columns.size()));
        beginInsertColumns({}, column, column);
        columns.insert(columns.begin() + column, Column{heading, alignment});
        ++columnsVersion;
        for (Row& row : rows)
            if (row.cells.Count() > column) {
                row.cells.Insert(column, QString());
                row.cells.Shrink();
            }
        endInsertColumns();
        return column;
    }

    // chars < 0: the row's texts are of unknown length.
    int InsertRow(int at, const QString& text, int chars = -1) {
        at = std::clamp(at, 0, static_cast<int>(rows.size()));
        Row row;
        // Room for a row of short texts and their ends: the fill that follows
        // appends in place, and the row is shrunk to its size once complete
        // (which costs nothing when the room was just right).
        const int columnCount = static_cast<int>(columns.size());
        row.cells.Reserve(chars >= 0 ? chars : columnCount * kExpectedCellChars, columnCount);
        row.cells.Set(0, text);
        if (holdAppends && at == static_cast<int>(rows.size())) {
            rows.push_back(std::move(row));
            return at;
        }
        row.cells.Shrink();
        Announce();
        beginInsertRows({}, at, at);
        rows.insert(rows.begin() + at, std::move(row));
        announced = static_cast<int>(rows.size());
        endInsertRows();
        return at;
    }

    // A row built whole (see PackedTexts::Assign), appended.
    int AppendRow(const QLatin1StringView* texts, int count, quintptr data) {
        Row row;
        row.cells.Assign(texts, std::min(count, static_cast<int>(columns.size())));
        row.data = data;
        const int at = static_cast<int>(rows.size());
        if (holdAppends) {
            rows.push_back(std::move(row));
            return at;
        }
        Announce();
        beginInsertRows({}, at, at);
        rows.push_back(std::move(row));
        announced = static_cast<int>(rows.size());
        endInsertRows();
        return at;
    }

    // While held, appended rows stay unknown to the views, so a fill of a
    // thousand rows costs the views one insertion, not a thousand.
    void HoldAppends(bool hold) {
        holdAppends = hold;
        if (!hold) Announce();
    }

    // Tells the views of the rows appended while held.
    void Announce() {
        const int count = static_cast<int>(rows.size());
        if (announced >= count) return;
        // The held rows are complete now: they keep their texts at their
        // size for as long as the list shows them.
        for (int row = announced; row < count; ++row) rows[static_cast<size_t>(row)].cells.Shrink();
        beginInsertRows({}, announced, count - 1);
        announced = count;
        endInsertRows();
    }

    template <typename Text>
    bool SetText(int row, int column, const Text& text) {
        if (!ValidRow(row) || column < 0 || column >= static_cast<int>(columns.size()))
            return false;
        PackedTexts& cells = rows[static_cast<size_t>(row)].cells;
        cells.Set(column, text);
        // A row the views know of is complete: a later change keeps it at its
        // size. Rows still held are shrunk once, when they are announced.
        if (row < announced) cells.Shrink();
        // A row the views have not been told of yet reaches them with its
        // texts when it is announced: a change notice for it would only make
        // them look at the rows they know, once more after the fill's paint.
        if (row < announced) NoteTextChanged(row, column);
        return true;
    }

    // Texts changed since the views last heard: one notification per pass of
    // the event loop for all of them. A tree view finds the row of each
    // single-cell notice by a walk from the row it saw last, so a notice per
    // cell in scattered rows (the login state of every device of a sorted
    // list) would cost the row count each, and N squared in all.
    void NoteTextChanged(int row, int column) {
        if (m_changedTop < 0) {
            m_changedTop = m_changedBottom = row;
            m_changedLeft = m_changedRight = column;
            // Through the hand-off gate like every other queued call: a
            // worker's text (a login state) may have brought it here, and a
            // thread sanitizer sees Qt's queue only through the gate.
            platform::PostCall(this, [this] { FlushTextChanges(); });
            return;
        }
        m_changedTop = std::min(m_changedTop, row);
        m_changedBottom = std::max(m_changedBottom, row);
        m_changedLeft = std::min(m_changedLeft, column);
        m_changedRight = std::max(m_changedRight, column);
    }

    void FlushTextChanges() {
        if (m_changedTop < 0) return;
        // Rows may have gone meanwhile; the notice only asks for a repaint.
        const int bottom = std::min(m_changedBottom, rowCount() - 1);
        const int right = std::min(m_changedRight, columnCount() - 1);
        const int top = m_changedTop, left = m_changedLeft;
        m_changedTop = -1;
        if (top > bottom || left > right) return;
        emit dataChanged(index(top, left), index(bottom, right), {Qt::DisplayRole});
    }

    void RemoveRow(int row) {
        Announce();
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        announced = static_cast<int>(rows.size());
        endRemoveRows();
    }

    void Clear() {
        if (rows.empty()) return;
        // Rows held back are unknown to the views: they go without a notice.
        if (announced == 0) {
            rows.clear();
            return;
        }
        // A removal of rows, not a reset: a reset would also reset the
        // header, which then works out its height again and repaints,
        // although its columns are the same before and after.
        beginRemoveRows({}, 0, announced - 1);
        rows.clear();
        announced = 0;
        endRemoveRows();
    }

    void Sort(const std::function<int(quintptr, quintptr)>& compare) {
        Announce();
        if (rows.size() < 2) return;
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compare(rows[static_cast<size_t>(a)].data, rows[static_cast<size_t>(b)].data) <
                   0;
        });
        Reorder(order);
    }

    // keys: one a row. The row's index breaks ties, so that equal keys keep
    // their order both ways, as the stable sort above keeps equal rows.
    void SortByKeys(const std::vector<uint64_t>& keys, bool descending) {
        Announce();
        if (rows.size() < 2) return;
        std::vector<std::pair<uint64_t, int>> keyed(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keyed[i] = {descending ? ~keys[i] : keys[i], static_cast<int>(i)};
        std::sort(keyed.begin(), keyed.end());
        std::vector<int> order(rows.size());
        for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
        Reorder(order);
    }

    std::vector<Row> rows;
    std::vector<Column> columns;
    // Changes with every change of the columns' number or alignment.
    int columnsVersion = 0;

private:
    // Row i of the new order is the old row order[i]; the views keep their
    // selection and current row on the rows that moved.
    void Reorder(const std::vector<int>& order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(rows.size());
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
            sorted.push_back(std::move(rows[static_cast<size_t>(order[i])]));
        }
        rows = std::move(sorted);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& i : before)
            after.append(index(newRowOf[static_cast<size_t>(i.row())], i.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    int announced = 0;
    bool holdAppends = false;
    int m_changedTop = -1;  // -1: nothing pending
    int m_changedBottom = -1;
    int m_changedLeft = -1;
    int m_changedRight = -1;
};

namespace {

// Rows are at least this tall, so the check boxes and texts have air.
constexpr int kMinRowHeight = 22;

// What a cell's text works out to (its layout, its size, where its parts go),
// kept per text and the cell's other inputs while the font and the style stay
// the same. A page of a wide list holds a few hundred texts, many of them
// alike: at most kMaxKept are kept, and the cache starts over when full.
struct CellKey {
    QString text;
    QSize size;  // empty where the value does not depend on it
    Qt::Alignment alignment;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::TextElideMode elide = Qt::ElideNone;
    QStyleOptionViewItem::ViewItemFeatures features;
    Qt::LayoutDirection order = Qt::LeftToRight;  // the text's reading order
    bool operator==(const CellKey& o) const {
        return size == o.size && alignment == o.alignment && direction == o.direction &&
               elide == o.elide && features == o.features && order == o.order && text == o.text;
    }
};
struct CellKeyHash {
    size_t operator()(const CellKey& k) const {
        return qHash(k.text, static_cast<size_t>(k.size.width()) * 31 +
                                 static_cast<size_t>(k.size.height()));
    }
};

template <typename Value>
class PerCellCache {
public:
    // The value kept for key, made by make() when there is none yet.
    template <typename Make>
    const Value& Get(const QFont& font, const QStyle* style, CellKey key, Make make) {
        if (font != m_font || style != m_style || m_kept.size() >= kMaxKept) {
            m_kept.clear();
            m_font = font;
            m_style = style;
        }
        const auto found = m_kept.find(key);
        if (found != m_kept.end()) return found->second;
        return m_kept.emplace(std::move(key), make()).first->second;
    }

private:
    static constexpr size_t kMaxKept = 1024;
    QFont m_font;
    const QStyle* m_style = nullptr;
    std::unordered_map<CellKey, Value, CellKeyHash> m_kept;
};

// The laid-out text of a plain cell, kept between paints. Shaping a text is
// most of what a cell's paint costs, and a list repaints the same texts page
// after page (the same devices after each search), so a cell is laid out once
// per text, font and size. The layout and its place are the style's own for a
// plain item-view text: a margin on each side, the text elided at the right
// when it does not fit, the line aligned in the rest, the block centred
// vertically.
class CellTextCache {
public:
    struct Text {
        std::unique_ptr<QTextLayout> layout;
        qreal top = 0;  // from the top of the text rectangle
        QRectF lines;   // the laid-out lines, from where the layout is drawn
    };

    const Text& Get(const QStyleOptionViewItem& option, const QRect& textRect) {
        // The layout is the font's alone: no style in the key.
        // The text's own reading order (TextDirectionOf) is part of the key:
        // it changes with the language while the text stays.
        const Qt::LayoutDirection order =
            TextDirectionOf(option.text) == Qt::RightToLeft ? Qt::RightToLeft : option.direction;
        return m_texts.Get(option.font, nullptr,
                           CellKey{option.text,
                                   textRect.size(),
                                   option.displayAlignment,
                                   option.direction,
                                   option.textElideMode,
                                   {},
                                   order},
                           [&] { return Layout(option, textRect, order); });
    }

private:
    static void LayOut(QTextLayout& layout, int width) {
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
    }

    // The text laid out in order (the list's direction, or right to left for
    // a text of a right-to-left language), placed by the list's alignment.
    Text Layout(const QStyleOptionViewItem& option, const QRect& textRect,
                Qt::LayoutDirection order) const {
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(order);
        Qt::Alignment alignment =
            QStyle::visualAlignment(option.direction, option.displayAlignment);
        // Placed as the list's own direction has it, whatever the order.
        if (order != option.direction) alignment |= Qt::AlignAbsolute;
        textOption.setAlignment(alignment);

        QTextLayout whole(option.text, option.font);
        whole.setTextOption(textOption);
        LayOut(whole, textRect.width());
        const QRect block = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                                whole.boundingRect().size().toSize(), textRect);
        Text text;
        text.top = block.top() - textRect.top();
        // Lines stop at the first one that reaches past the rectangle; the
        // last one shown is elided when it is too wide, or when less than
        // half of the next line would show.
        QString shown;
        qreal height = 0;
        const int lines = whole.lineCount();
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = whole.lineAt(i);
            height += line.height();
            if (height + block.top() <= textRect.top()) {
                text.top += line.height();
                continue;
            }
            bool elide = line.naturalTextWidth() > textRect.width();
            if (!elide && i + 1 < lines) {
                const int next = static_cast<int>(height + whole.lineAt(i + 1).height() / 2);
                elide = next + block.top() > textRect.height() + textRect.top();
            }
            const QString part = whole.text().mid(line.textStart(), line.textLength());
            if (elide) {
                shown += QFontMetrics(option.font)
                             .elidedText(part, option.textElideMode, textRect.width());
                break;
            }
            shown += part;
            if (height + block.top() >= textRect.bottom() || textRect.height() - height < 0) break;
        }
        text.layout = std::make_unique<QTextLayout>(shown, option.font);
        text.layout->setTextOption(textOption);
        // Kept shaped: a layout otherwise drops its glyphs at the end of the
        // layout and shapes the text again at each draw.
        text.layout->setCacheEnabled(true);
        LayOut(*text.layout, textRect.width());
        text.lines = text.layout->boundingRect();
        return text;
    }

    PerCellCache<Text> m_texts;
};

// Paints each cell on its row's colour; the selection shows only as that
// colour, never as the style's highlight.
class RowColourDelegate : public QStyledItemDelegate {
public:
    RowColourDelegate(CMyColorListCtrlEx* list, const CMyColorListModel* model)
        : QStyledItemDelegate(list), m_list(list), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!m_list->RowFilled()) painter->fillRect(option.rect, m_list->RowColour(index.row()));
        QStyleOptionViewItem plain(option);
        initStyleOption(&plain, index);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        // A cell of text alone, or of a check box and text, is drawn from its
        // kept layout, as the style would draw it; anything more (an icon, a
        // background, wrapped text) is left to the style.
        const bool kept =
            !(plain.features &
              (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText)) &&
            plain.backgroundBrush.style() == Qt::NoBrush && plain.showDecorationSelected;
        const QWidget* widget = plain.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (!kept) {
            style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
            return;
        }
        QRect textArea = plain.rect;
        const bool check = plain.features & QStyleOptionViewItem::HasCheckIndicator;
        if (check) {
            const CheckCell& cell = CheckCellOf(plain, style);
            textArea = cell.text.translated(plain.rect.topLeft());
            QStyleOptionViewItem box(plain);
            box.rect = cell.check.translated(plain.rect.topLeft());
            box.state &= ~QStyle::State_HasFocus;
            box.state |= plain.checkState == Qt::Checked            ? QStyle::State_On
                         : plain.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                                    : QStyle::State_Off;
            // The list's own check box stays inside its rectangle; another
            // style's is held to the cell.
            if (style == CheckBoxStyle::Instance() && plain.rect.contains(box.rect)) {
                style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
            } else {
                painter->save();
                painter->setClipRect(plain.rect);
                style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
                painter->restore();
            }
        }
        if (plain.text.isEmpty()) return;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = textArea.adjusted(margin, 0, -margin, 0);
        QPalette::ColorGroup group =
            plain.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(plain.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const CellTextCache::Text& text = m_texts.Get(plain, textRect);
        const QPointF at(textRect.x(), textRect.y() + text.top);
        // Lines well inside the cell need no clip: saving and restoring the
        // painter around each cell cost more than drawing its text. The
        // allowance covers glyphs that reach a little beyond their line.
        constexpr qreal kInkAllowance = 2;
        const bool inside = QRectF(plain.rect).contains(text.lines.translated(at).adjusted(
            -kInkAllowance, -kInkAllowance, kInkAllowance, kInkAllowance));
        if (inside) {
            const QPen pen = painter->pen();
            painter->setPen(plain.palette.color(group, QPalette::Text));
            text.layout->draw(painter, at);
            painter->setPen(pen);
            return;
        }
        painter->save();
        painter->setClipRect(plain.rect);
        painter->setPen(plain.palette.color(group, QPalette::Text));
        text.layout->draw(painter, at);
        painter->restore();
    }

    // The view asks for the size of every cell of a row whenever it lays its
    // rows out (each fill, each change of the first row), and the style
    // shapes the text to answer: a size is kept per text for cells whose
    // size depends on nothing else (no icon, no wrapping).
    //
    // A list of uniform row heights asks for every cell of its first row at
    // each layout, and that row is mostly the same from one fill to the next
    // (the same devices after each search): the sizes of the last row asked
    // for are kept with its texts, and given again while the texts, the
    // columns, the font and the style stay the same.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        if (index.model() != m_model || (option.features & QStyleOptionViewItem::WrapText) ||
            index.row() >= static_cast<int>(m_model->rows.size()))
            return MeasureCell(option, index);
        const CMyColorListModel::Row& row = m_model->rows[static_cast<size_t>(index.row())];
        KeptRow& kept = m_keptRow;
        if (kept.columnsVersion != m_model->columnsVersion || kept.style != style ||
            kept.direction != option.direction || kept.features != option.features ||
            kept.font != option.font) {
            kept.cells = PackedTexts();
            kept.columnsVersion = m_model->columnsVersion;
            kept.style = style;
            kept.direction = option.direction;
            kept.features = option.features;
            kept.font = option.font;
            kept.sizes.assign(m_model->columns.size(), QSize());
            kept.lineHeights.assign(m_model->columns.size(), 0);
            kept.faceCovers.reset();
            kept.coverageKnown = false;
        }
        // Another row, or the same row since changed: only the sizes of the
        // cells whose texts differ are measured again (a device's clock
        // changes from one search to the next, its address does not).
        if (!kept.cells.SharesBlock(row.cells)) {
            for (size_t c = 0; c < kept.sizes.size(); ++c)
                if (!kept.cells.SameText(static_cast<int>(c), row.cells)) kept.sizes[c] = QSize();
            kept.cells = row.cells;
        }
        const size_t column = static_cast<size_t>(index.column());
        if (column >= kept.sizes.size()) return MeasureCell(option, index);
        if (kept.sizes[column].isValid()) return kept.sizes[column];
        // While the list lays its rows out, the view wants the first row's
        // height alone (it asks with no width). A line of characters that
        // the font's own face draws is as tall as any other such line, so a
        // new clock text needs no shaping to answer: the height measured for
        // another line of that kind in the column is the answer.
        const bool plainLine = PlainLine(row.cells, static_cast<int>(column), option.font);
        if (plainLine && kept.lineHeights[column] > 0 && m_list->LayingOutRows() &&
            option.rect.width() < 0)
            return QSize(0, kept.lineHeights[column]);
        kept.sizes[column] = MeasureCell(option, index);
        if (plainLine) kept.lineHeights[column] = kept.sizes[column].height();
        return kept.sizes[column];
    }

private:
    // True when text column of cells is one non-empty line of printable
    // Latin-1 characters, every one of them in font's own face (no
    // fallback face, whose ascent and descent may differ, draws any).
    bool PlainLine(const PackedTexts& cells, int column, const QFont& font) const {
        QLatin1StringView text;
        if (!cells.Latin1At(column, &text) || text.isEmpty()) return false;
        KeptRow& kept = m_keptRow;
        if (!kept.coverageKnown) {
            const QRawFont face = QRawFont::fromFont(font);
            for (int c = 0x20; c <= 0xFF; ++c)
                if ((c < 0x7F || c >= 0xA0) && c != 0xAD && face.isValid() &&
                    face.supportsCharacter(QChar(c)))
                    kept.faceCovers.set(static_cast<size_t>(c));
            kept.coverageKnown = true;
        }
        for (const char c : text)
            if (!kept.faceCovers.test(static_cast<unsigned char>(c))) return false;
        return true;
    }

    QSize MeasureCell(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem plain(option);
        initStyleOption(&plain, index);
        const bool kept = !(plain.features &
                            (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText));
        auto size = [&] {
            QSize size = QStyledItemDelegate::sizeHint(option, index);
            size.setHeight(std::max(size.height(), kMinRowHeight));
            return size;
        };
        if (!kept) return size();
        const QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
        return m_sizes.Get(plain.font, style,
                           CellKey{plain.text, QSize(), plain.displayAlignment, plain.direction,
                                   Qt::ElideNone, plain.features},
                           size);
    }

    // The sizes of one row's cells (invalid: not measured yet) and what they
    // were measured with.
    struct KeptRow {
        PackedTexts cells;  // the texts the sizes were measured for
        // Per column, the height of a plain line (see PlainLine), 0 while
        // none was measured.
        std::vector<int> lineHeights;
        // The printable Latin-1 characters the font's own face holds.
        std::bitset<256> faceCovers;
        bool coverageKnown = false;
        int columnsVersion = -1;
        const QStyle* style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QStyleOptionViewItem::ViewItemFeatures features;
        QFont font;
        std::vector<QSize> sizes;
    };

    // Where the style puts a cell's check box and text, from the cell's
    // corner: finding out lays the text out.
    struct CheckCell {
        QRect check, text;
    };
    const CheckCell& CheckCellOf(const QStyleOptionViewItem& option, const QStyle* style) const {
        return m_checks.Get(
            option.font, style,
            CellKey{option.text, option.rect.size(), option.displayAlignment, option.direction,
                    Qt::ElideNone, option.features},
            [&] {
                const QPoint corner = option.rect.topLeft();
                return CheckCell{
                    style
                        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                         option.widget)
                        .translated(-corner),
                    style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget)
                        .translated(-corner)};
            });
    }

    CMyColorListCtrlEx* m_list;
    const CMyColorListModel* m_model;
    mutable KeptRow m_keptRow;
    mutable CellTextCache m_texts;
    mutable PerCellCache<QSize> m_sizes;
    mutable PerCellCache<CheckCell> m_checks;
};

// A scroll bar that keeps the pictures of its last few resting states. The
// list's bars change state twice per search (emptied, then filled with the
// same rows as last time), and the style's picture of a tall bar costs more
// than the rows themselves; a kept picture is one copy, and a new one is made
// in strips the GUI thread fills alone. A bar under the mouse or pressed
// paints as usual: its hovered and pressed parts are the view's own state,
// and change as the user moves.
class CachedScrollBar : public QScrollBar {
public:
    CachedScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        if (m_pressed || underMouse()) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        const qreal ratio = devicePixelRatioF();
        const Key key{option.rect.size(), option.state,
                      option.orientation, option.minimum,
                      option.maximum,     option.sliderPosition,
                      option.sliderValue, option.pageStep,
                      option.singleStep,  option.upsideDown,
                      option.direction,   option.palette.cacheKey(),
                      font().key(),       ratio};
        auto found = std::find_if(m_kept.begin(), m_kept.end(),
                                  [&](const Kept& kept) { return kept.key == key; });
        if (found == m_kept.end()) {
            QPixmap picture((QSizeF(option.rect.size()) * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            // What a painter on the widget itself starts with.
            painter.setPen(QPen(palette().brush(foregroundRole()), 1));
            painter.setBackground(palette().brush(backgroundRole()));
            painter.setFont(font());
            option.rect.moveTopLeft({0, 0});
            // In strips: a whole tall bar would be painted by the raster
            // engine's thread pool. The ends of the bar's parts are where its
            // picture changes along it; between them it repeats.
            narrowpaint::PaintInStrips(
                painter, option.rect, option.orientation,
                [&](QPainter& strip) {
                    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &strip, this);
                },
                narrowpaint::ScrollBarEdges(*style(), option, this));
            painter.end();
            if (m_kept.size() == kKept) m_kept.pop_back();
            m_kept.insert(m_kept.begin(), Kept{key, picture});
            found = m_kept.begin();
        } else if (found != m_kept.begin()) {
            std::rotate(m_kept.begin(), found, found + 1);
            found = m_kept.begin();
        }
        QPainter painter(this);
        painter.drawPixmap(rect().topLeft(), found->picture);
    }

    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = true;
        QScrollBar::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QScrollBar::mouseReleaseEvent(event);
        m_pressed = (event->buttons() & Qt::LeftButton) != 0;
        update();
    }

private:
    struct Key {
        QSize size;
        QStyle::State state;
        Qt::Orientation orientation;
        int minimum, maximum, position, value, pageStep, singleStep;
        bool upsideDown;
        Qt::LayoutDirection direction;
        qint64 palette;
        QString font;
        qreal ratio;
        bool operator==(const Key& o) const {
            return size == o.size && state == o.state && orientation == o.orientation &&
                   minimum == o.minimum && maximum == o.maximum && position == o.position &&
                   value == o.value && pageStep == o.pageStep && singleStep == o.singleStep &&
                   upsideDown == o.upsideDown && direction == o.direction && palette == o.palette &&
                   font == o.font && ratio == o.ratio;
        }
    };
    struct Kept {
        Key key;
        QPixmap picture;
    };
    static constexpr size_t kKept = 4;
    std::vector<Kept> m_kept;  // most recently used first
    bool m_pressed = false;
};

}  // namespace

// ---------------------------------------------------------------------------

CMyColorHeadCtrlEx::CMyColorHeadCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignCenter);
}

int CMyColorHeadCtrlEx::DividerAt(int x) const {
    int visual = visualIndexAt(x);
    if (visual == -1) return -1;
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    bool atLeft = x < start + grip;
    bool atRight = x > start + sectionSize(logical) - grip;
    if (isRightToLeft()) std::swap(atLeft, atRight);
    if (atLeft) {
        // The divider at a column's left edge belongs to the column before it.
        while (--visual >= 0) {
            const int before = logicalIndex(visual);
            if (!isSectionHidden(before)) return before;
        }
        return -1;
    }
    return atRight ? logical : -1;
}

void CMyColorHeadCtrlEx::doItemsLayout() {
    bool sizedByHand = m_laidOut && model() && count() > 0 &&
                       count() == model()->columnCount(rootIndex()) && !stretchLastSection();
    for (int i = 0; sizedByHand && i < count(); ++i) {
        const ResizeMode mode = sectionResizeMode(i);
        sizedByHand = mode == Interactive || mode == Fixed;
    }
    if (sizedByHand) return;
    QHeaderView::doItemsLayout();
    m_laidOut = true;
}

QSize CMyColorHeadCtrlEx::sizeHint() const {
    if (!model() || orientation() != Qt::Horizontal) return QHeaderView::sizeHint();
    ensurePolished();
    QStringList texts;
    const int sections = count();
    texts.reserve(sections);
    for (int i = 0; i < sections; ++i) {
        // A heading with a font, a size or an icon of its own is measured the
        // way QHeaderView measures it.
        if (model()->headerData(i, Qt::Horizontal, Qt::FontRole).isValid() ||
            model()->headerData(i, Qt::Horizontal, Qt::SizeHintRole).isValid() ||
            model()->headerData(i, Qt::Horizontal, Qt::DecorationRole).isValid())
            return QHeaderView::sizeHint();
        if (!isSectionHidden(i)) texts << model()->headerData(i, Qt::Horizontal).toString();
    }
    if (m_hintStyle == style() && m_hintFont == font() && m_hintTexts == texts) return m_hint;

    QSize hint(0, 0);
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    option.fontMetrics = fontMetrics();
    for (const QString& text : texts) {
        option.text = text;
        hint = hint.expandedTo(
            style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this));
    }
    m_hintTexts = texts;
    m_hintFont = font();
    m_hintStyle = style();
    m_hint = hint;
    return hint;
}

void CMyColorHeadCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
    const int column = DividerAt(event->position().toPoint().x());
    if (column >= 0 && sectionResizeMode(column) == Fixed && sectionSize(column) > 0) {
        emit sectionHandleDoubleClicked(column);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------

CMyColorListCtrlEx::CMyColorListCtrlEx(QWidget* parent)
    : QTreeView(parent),
      m_model(new CMyColorListModel(this)),
      m_header(new CMyColorHeadCtrlEx(this)) {
    setHeader(m_header);
    // Wide sections drawn narrow and stretched, without the paint thread pool.
    m_header->setStyle(NarrowHeaderStyle::Instance());
    setModel(m_model);
    setItemDelegate(new RowColourDelegate(this, m_model));
    setStyle(CheckBoxStyle::Instance());
    setVerticalScrollBar(new CachedScrollBar(Qt::Vertical, this));
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills what the rows leave bare
    setHorizontalScrollBar(new CachedScrollBar(Qt::Horizontal, this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    // The owner sorts on a header click; the view's own sorting would also
    // make the header unclickable.
    setSortingEnabled(false);
    m_header->setSectionsClickable(true);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);

    connect(m_header, &QHeaderView::sectionClicked, this, &CMyColorListCtrlEx::columnClicked);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                if (!roles.contains(Qt::CheckStateRole) || topLeft.column() != 0) return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    emit checkChanged(row, GetCheck(row));
            });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { emit itemClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { emit itemDoubleClicked(i.row(), i.column()); });
    // A row's colour depends on its selection: repaint rows as it changes.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, viewport(),
            qOverload<>(&QWidget::update));
}

CMyColorListCtrlEx::~CMyColorListCtrlEx() = default;

int CMyColorListCtrlEx::InsertColumn(int column, const QString& heading, Qt::Alignment alignment,
                                     int width) {
    const int at = m_model->InsertColumn(column, heading, alignment);
    m_header->resizeSection(at, std::max(0, width));
    ApplyResizeModes();
    return at;
}

int CMyColorListCtrlEx::GetColumnCount() const {
    return m_model->columnCount();
}

bool CMyColorListCtrlEx::SetColumnText(int column, const QString& heading) {
    if (column < 0 || column >= GetColumnCount()) return false;
    m_model->columns[static_cast<size_t>(column)].heading = heading;
    emit m_model->headerDataChanged(Qt::Horizontal, column, column);
    return true;
}

QString CMyColorListCtrlEx::GetColumnText(int column) const {
    if (column < 0 || column >= GetColumnCount()) return {};
    return m_model->columns[static_cast<size_t>(column)].heading;
}

bool CMyColorListCtrlEx::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return false;
    m_header->resizeSection(column, std::max(0, width));
    return true;
}

int CMyColorListCtrlEx::GetColumnWidth(int column) const {
    if (column < 0 || column >= GetColumnCount()) return 0;
    return m_header->sectionSize(column);
}

void CMyColorListCtrlEx::SetResizableColumns(quint32 mask) {
    m_dwResizableColumns = mask;
    ApplyResizeModes();
}

void CMyColorListCtrlEx::ApplyResizeModes() {
    for (int i = 0; i < GetColumnCount(); ++i) {
        const bool resizable = i < 32 && (m_dwResizableColumns & (1u << i)) != 0;
        m_header->setSectionResizeMode(i,
                                       resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
}

int CMyColorListCtrlEx::GetItemCount() const {
    return static_cast<int>(m_model->rows.size());
}

int CMyColorListCtrlEx::InsertItem(int row, const QString& text) {
    if (GetColumnCount() == 0) return -1;
    return m_model->InsertRow(row, text);
}

int CMyColorListCtrlEx::InsertItem(int row, const QString& text, int chars) {
    if (GetColumnCount() == 0) return -1;
    return m_model->InsertRow(row, text, std::max(chars, 0));
}

int CMyColorListCtrlEx::AppendItem(const QLatin1StringView* texts, int count, quintptr data) {
    if (GetColumnCount() == 0) return -1;
    return m_model->AppendRow(texts, std::max(count, 0), data);
}

void CMyColorListCtrlEx::ReserveItems(int count) {
    if (count > 0) m_model->rows.reserve(static_cast<size_t>(count));
}

bool CMyColorListCtrlEx::SetItemText(int row, int column, const QString& text) {
    return m_model->SetText(row, column, text);
}

bool CMyColorListCtrlEx::SetItemText(int row, int column, QLatin1StringView text) {
    return m_model->SetText(row, column, text);
}

QString CMyColorListCtrlEx::GetItemText(int row, int column) const {
    if (!m_model->ValidRow(row) || column < 0) return {};
    return m_model->rows[static_cast<size_t>(row)].cells.At(column);
}

bool CMyColorListCtrlEx::SetItemData(int row, quintptr data) {
    if (!m_model->ValidRow(row)) return false;
    m_model->rows[static_cast<size_t>(row)].data = data;
    return true;
}

quintptr CMyColorListCtrlEx::GetItemData(int row) const {
    return m_model->ValidRow(row) ? m_model->rows[static_cast<size_t>(row)].data : 0;
}

bool CMyColorListCtrlEx::SetCheck(int row, bool checked) {
    if (!m_model->ValidRow(row)) return false;
    m_model->Announce();  // the check's notice names the row
    return m_model->setData(m_model->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                            Qt::CheckStateRole);
}

bool CMyColorListCtrlEx::GetCheck(int row) const {
    return m_model->ValidRow(row) && m_model->rows[static_cast<size_t>(row)].checked;
}

bool CMyColorListCtrlEx::DeleteItem(int row) {
    if (!m_model->ValidRow(row)) return false;
    m_model->RemoveRow(row);
    return true;
}

void CMyColorListCtrlEx::DeleteAllItems() {
    m_model->Clear();
}

int CMyColorListCtrlEx::GetFirstSelectedItem() const {
    int first = -1;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (first == -1 || i.row() < first) first = i.row();
    return first;
}

bool CMyColorListCtrlEx::SelectItem(int row) {
    if (!m_model->ValidRow(row)) return false;
    m_model->Announce();
    selectionModel()->setCurrentIndex(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void CMyColorListCtrlEx::SortItems(const std::function<int(quintptr, quintptr)>& compare) {
    m_model->Sort(compare);
}

bool CMyColorListCtrlEx::SortItemsByKey(
    const std::function<bool(quintptr data, uint64_t* key)>& keyOf, bool descending) {
    std::vector<uint64_t> keys(m_model->rows.size());
    for (size_t i = 0; i < keys.size(); ++i)
        if (!keyOf(m_model->rows[i].data, &keys[i])) return false;
    m_model->SortByKeys(keys, descending);
    return true;
}

void CMyColorListCtrlEx::SetRedraw(bool on) {
    // The view lays its rows out on a zero timer after they change; done
    // later, that layout would paint the list a second time after the paint
    // asked for here. Lay out now, then paint once.
    // Held rows are unknown to the views, so nothing needs its updates turned
    // off meanwhile; turning them back on would repaint the header and both
    // scroll bars with the rows, and a scroll bar is the dearest part of the
    // paint.
    m_model->HoldAppends(!on);
    if (on) executeDelayedItemsLayout();
    if (on) viewport()->update();
}

void CMyColorListCtrlEx::doItemsLayout() {
    const bool wasLayingOut = m_bLayingOut;
    m_bLayingOut = true;
    QTreeView::doItemsLayout();
    m_bLayingOut = wasLayingOut;
}

QColor CMyColorListCtrlEx::RowColour(int row) const {
    if (selectionModel()->isRowSelected(row, QModelIndex())) return m_crSelected;
    return row % 2 == 0 ? m_crEvenRow : m_crOddRow;
}

bool CMyColorListCtrlEx::RowsCoverTheirArea() const {
    // Cells are painted by the list's own delegate, which fills each cell
    // with its row's colour; only opaque colours hide what lies beneath, and
    // only without an indentation (the delegate paints right of it).
    return indentation() == 0 &&
           dynamic_cast<const RowColourDelegate*>(itemDelegate()) != nullptr &&
           m_crOddRow.alpha() == 255 && m_crEvenRow.alpha() == 255 && m_crSelected.alpha() == 255;
}

void CMyColorListCtrlEx::paintEvent(QPaintEvent* event) {
    // The viewport paints no background of its own (it is opaque): filling
    // it white under a page of rows that paint over every pixel of it again
    // was a large part of a full repaint. Only what the rows leave bare is
    // filled here: below the last row, and right of the last column when
    // there is no grid (the grid's rows run to the edge). Right to left, the
    // columns start at the right edge and the whole area is filled as before.
    QRegion bare = event->region();
    const int rows = m_model->rowCount();
    if (rows > 0 && !isRightToLeft() && RowsCoverTheirArea()) {
        const QRect last = visualRect(m_model->index(rows - 1, 0));
        if (last.height() > 0) {
            const int width =
                m_bGrid ? viewport()->width() : m_header->length() - m_header->offset();
            bare -= QRect(0, std::min(0, last.top()), width,
                          last.bottom() + 1 - std::min(0, last.top()));
        }
    }
    if (!bare.isEmpty()) {
        QPainter painter(viewport());
        const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
        for (const QRect& r : bare) painter.fillRect(r, background);
    }
    QTreeView::paintEvent(event);
}

void CMyColorListCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The cells would each fill their rectangle with the row's colour: the
    // row fills them all at once (the columns lie side by side).
    m_bRowFilled = RowsCoverTheirArea();
    if (m_bRowFilled) {
        int left = 0, right = 0;
        bool any = false;
        for (int i = 0; i < m_header->count(); ++i) {
            const int width = m_header->sectionSize(i);
            if (width <= 0 || m_header->isSectionHidden(i)) continue;
            const int x = m_header->sectionViewportPosition(i);
            left = any ? std::min(left, x) : x;
            right = any ? std::max(right, x + width) : x + width;
            any = true;
        }
        if (any)
            painter->fillRect(QRect(left, option.rect.y(), right - left, option.rect.height()),
                              RowColour(index.row()));
    }
    QTreeView::drawRow(painter, option, index);
    m_bRowFilled = false;
    if (!m_bGrid) return;

    // The grid is the outline a one-pixel pen would draw around each cell
    // moved out by one pixel at its left and top (neighbours share these
    // lines, so the grid is one pixel wide), drawn as filled one-pixel
    // rectangles: a stroked outline per cell cost as much as the cells' text.
    const int row = index.row();
    const int top = option.rect.y() - 1;
    const int height = option.rect.height();
    QVarLengthArray<int, 32> edges;  // x of each vertical line
    int lineStart = 0, columnsEnd = 0;
    for (int i = 0; i < m_header->count(); ++i) {
        const int width = m_header->sectionSize(i);
        if (width <= 0 || m_header->isSectionHidden(i)) continue;
        const int left = m_header->sectionViewportPosition(i);
        if (edges.isEmpty() || left - 1 < lineStart) lineStart = left - 1;
        edges.append(left - 1);
        columnsEnd = std::max(columnsEnd, left + width);
    }
    int lineEnd = columnsEnd - 1;  // the last pixel of the horizontal lines
    if (!edges.isEmpty()) edges.append(columnsEnd - 1);
    // Beyond the last column the row keeps its colour by index (not by
    // selection) up to the edge of the view, framed the same way.
    const int viewEnd = viewport()->width();
    if (columnsEnd < viewEnd) {
        painter->fillRect(QRect(columnsEnd, top, viewEnd - columnsEnd, height + 1),
                          row % 2 == 0 ? m_crEvenRow : m_crOddRow);
        if (edges.isEmpty()) lineStart = columnsEnd;
        edges.append(columnsEnd);
        edges.append(viewEnd - 1);
        lineEnd = viewEnd - 1;
    }
    if (edges.isEmpty()) return;
    const QColor line(Qt::white);
    painter->fillRect(QRect(QPoint(lineStart, top), QPoint(lineEnd, top)), line);
    painter->fillRect(QRect(QPoint(lineStart, top + height), QPoint(lineEnd, top + height)), line);
    for (const int x : edges) painter->fillRect(QRect(x, top, 1, height + 1), line);
}
