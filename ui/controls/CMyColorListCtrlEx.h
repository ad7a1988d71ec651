// The report list of the device list, the calculator's channel groups and the
// recorder's camera search: rows in two alternating colours with a white cell
// grid, a check box in the first column, columns the owner can lock against
// resizing, and an item-data value per row that the owner uses to find the
// record behind the row.
//
// The rows live in a table model, so a list of a thousand rows fills, sorts
// and repaints without a widget per cell.
#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QLatin1StringView>
#include <QTreeView>
#include <cstdint>
#include <functional>

class CMyColorListModel;

// The list's header. It looks like any header; it lets a double click on a
// locked column's divider fit the column to its contents, except for a
// column of zero width (a column the owner hides that way stays hidden).
class CMyColorHeadCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    explicit CMyColorHeadCtrlEx(QWidget* parent = nullptr);

    // The column whose divider lies under x (viewport coordinates), or -1.
    int DividerAt(int x) const;

    // The list lays its rows out after each fill and has the header lay out
    // with them. Sections that follow the model's columns already, sized by
    // hand, come out of that as they went in: nothing is laid out or
    // repainted then.
    void doItemsLayout() override;

    // The height of the tallest heading in the header's own font, the same as
    // QHeaderView's own measure in bold: the two faces share their line
    // heights, and the regular one is loaded anyway to draw the headings (the
    // bold one would be loaded for the measure alone). The width is the widest
    // heading in that font; a column's fit to its contents still measures bold.
    QSize sizeHint() const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_laidOut = false;
    // The last measure and what it depended on.
    mutable QStringList m_hintTexts;
    // Compared as a font: its key is a new string at every call, and the
    // view asks for the header's size several times per fill.
    mutable QFont m_hintFont;
    mutable const QStyle* m_hintStyle = nullptr;
    mutable QSize m_hint;
};

class CMyColorListCtrlEx : public QTreeView {
    Q_OBJECT
public:
    explicit CMyColorListCtrlEx(QWidget* parent = nullptr);
    ~CMyColorListCtrlEx() override;

    // Columns.
    int InsertColumn(int column, const QString& heading, Qt::Alignment alignment = Qt::AlignCenter,
                     int width = 100);
    int GetColumnCount() const;
    bool SetColumnText(int column, const QString& heading);
    QString GetColumnText(int column) const;
    bool SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;

    // Bit i set: the user may drag the divider of column i.
    void SetResizableColumns(quint32 mask);
    quint32 GetResizableColumns() const { return m_dwResizableColumns; }

    // Rows. Row indexes follow the current order; out-of-range rows are
    // refused (false, -1 or an empty value).
    int GetItemCount() const;
    // Inserts a row before row (appends when row is the count or beyond);
    // returns the new row's index.
    int InsertItem(int row, const QString& text);
    // The same for a row whose texts will come to about chars characters in
    // all: its storage is made at that size at once.
    int InsertItem(int row, const QString& text, int chars);
    // Appends a row of Latin-1 texts, column 0 first (columns beyond count
    // read empty, texts beyond the columns are dropped), with its item data;
    // its storage is made whole at once. Returns the new row's index, or -1
    // without columns.
    int AppendItem(const QLatin1StringView* texts, int count, quintptr data);
    // Room for count rows in all: a fill of a known number of rows does not
    // move the rows it has as it grows.
    void ReserveItems(int count);
    bool SetItemText(int row, int column, const QString& text);
    // The same for a text already in Latin-1, kept without a UTF-16 copy.
    bool SetItemText(int row, int column, QLatin1StringView text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, quintptr data);
    quintptr GetItemData(int row) const;
    bool SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems();

    // The first selected row, or -1; selecting a row makes it current too.
    int GetFirstSelectedItem() const;
    bool SelectItem(int row);

    // Orders the rows by their item data: compare returns a negative number
    // when a comes before b, 0 when they are equal (equal rows keep their
    // order), a positive number otherwise.
    void SortItems(const std::function<int(quintptr a, quintptr b)>& compare);
    // The same order by a number a row: keyOf gives the number of a row's
    // item data, once a row before the rows move, or false for a row that has
    // none. Ascending, or descending (the largest first), equal keys keep
    // their order either way. False, and no row moved, when a row has none.
    bool SortItemsByKey(const std::function<bool(quintptr data, uint64_t* key)>& keyOf,
                        bool descending);

    // Off while many rows change, on again to repaint once. Rows appended
    // while it is off reach the view together when it is turned on; until
    // then they are rows of the list (GetItemCount, GetItemText ...) but not
    // yet of its model.
    void SetRedraw(bool on);

    // The row's background: m_crSelected when selected, else by its index.
    QColor RowColour(int row) const;

    // Lays the rows out as the view does, and tells the delegate meanwhile
    // that the rows' heights are what it is asked for.
    void doItemsLayout() override;
    bool LayingOutRows() const { return m_bLayingOut; }
    // True when every row paints each pixel of its own area: the style's row
    // panel under a cell would be painted over at once.
    bool RowsCoverTheirArea() const;
    // True while a row is painted whose cells the row has filled with its
    // colour already, in one rectangle: its cells then paint only what lies
    // on that colour.
    bool RowFilled() const { return m_bRowFilled; }

    bool m_bGrid = true;
    QColor m_crOddRow{180, 186, 192};
    QColor m_crEvenRow{203, 205, 209};
    QColor m_crSelected{112, 180, 255};

signals:
    // A click on a column's header (column 0 is the check-box column).
    void columnClicked(int column);
    // A row's check box changed, by the user or by SetCheck.
    void checkChanged(int row, bool checked);
    void itemClicked(int row, int column);
    void itemDoubleClicked(int row, int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void ApplyResizeModes();

    CMyColorListModel* m_model;
    CMyColorHeadCtrlEx* m_header;
    quint32 m_dwResizableColumns = 0;
    bool m_bLayingOut = false;
    mutable bool m_bRowFilled = false;
};
