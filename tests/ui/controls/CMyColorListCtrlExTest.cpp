#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>
#include <functional>
#include <memory>

#include "CMyColorListCtrlEx.h"

namespace {

const QColor kEven(203, 205, 209), kOdd(180, 186, 192), kSelected(112, 180, 255);

QImage DrawViewport(CMyColorListCtrlEx& list) {
    QImage out(list.viewport()->size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    list.viewport()->render(&out);
    return out;
}

// A list of three columns 60, 80 and 50 pixels wide in a view wider than them.
struct ThreeColumnList {
    ThreeColumnList() {
        list.resize(400, 300);
        list.InsertColumn(0, QStringLiteral("No"), Qt::AlignCenter, 60);
        list.InsertColumn(1, QStringLiteral("Address"), Qt::AlignCenter, 80);
        list.InsertColumn(2, QStringLiteral("Model"), Qt::AlignCenter, 50);
        list.show();
    }
    void AddRows(int n) {
        for (int i = 0; i < n; ++i) {
            const int row = list.InsertItem(list.GetItemCount(), QString::number(i + 1));
            list.SetItemData(row, static_cast<quintptr>(100 + i));
        }
    }
    QRect Cell(int row, int column) { return list.visualRect(list.model()->index(row, column)); }
    CMyColorListCtrlEx list;
};

TEST(CMyColorListCtrlEx, RowsAlternateColoursSelectionWinsAndGridIsWhite) {
    ThreeColumnList t;
    t.AddRows(4);
    t.list.SelectItem(3);
    const QImage drawn = DrawViewport(t.list);

    struct Case {
        int row;
        QColor cell;  // inside an empty cell
        QColor rest;  // right of the last column
    } cases[] = {{0, kEven, kEven}, {1, kOdd, kOdd}, {2, kEven, kEven}, {3, kSelected, kOdd}};
    for (const Case& c : cases) {
        const QRect cell = t.Cell(c.row, 2);
        EXPECT_EQ(drawn.pixelColor(cell.center()), c.cell) << c.row;
        EXPECT_EQ(drawn.pixelColor(380, cell.center().y()), c.rest) << c.row;
        // One-pixel white lines between the columns and under the row.
        EXPECT_EQ(drawn.pixelColor(cell.left() - 1, cell.center().y()), QColor(Qt::white));
        EXPECT_EQ(drawn.pixelColor(cell.center().x(), cell.bottom()), QColor(Qt::white));
        EXPECT_NE(drawn.pixelColor(cell.center().x(), cell.bottom() - 1), QColor(Qt::white));
    }
    // Below the last row the view stays plain white: no grid, no colours.
    const int below = t.Cell(3, 0).bottom() + 10;
    EXPECT_EQ(drawn.pixelColor(100, below), QColor(Qt::white));
}

TEST(CMyColorListCtrlEx, OnlyResizableColumnsCanBeDraggedAndZeroWidthStaysClosed) {
    CMyColorListCtrlEx list;
    list.resize(1400, 200);
    for (int i = 0; i < 10; ++i) list.InsertColumn(i, QString::number(i), Qt::AlignCenter, 80);
    list.SetColumnWidth(6, 0);
    list.SetResizableColumns(0x00FF & ~(1u << 6));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QWidget* header = list.header()->viewport();
    auto dividerOf = [&](int column) {
        return QPoint(
            list.header()->sectionViewportPosition(column) + list.header()->sectionSize(column) - 1,
            list.header()->height() / 2);
    };
    auto drag = [&](int column, int by) {
        const QPoint from = dividerOf(column);
        QTest::mousePress(header, Qt::LeftButton, {}, from);
        QTest::mouseMove(header, from + QPoint(by, 0));
        QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(by, 0));
    };

    drag(3, 30);
    EXPECT_EQ(list.GetColumnWidth(3), 110);
    drag(8, 30);
    EXPECT_EQ(list.GetColumnWidth(8), 80);
    // The divider right of the hidden column 6 lies at the left edge of 7.
    const QPoint leftOf7(list.header()->sectionViewportPosition(7) + 1, dividerOf(7).y());
    EXPECT_EQ(static_cast<CMyColorHeadCtrlEx*>(list.header())->DividerAt(leftOf7.x()), 6);
    QTest::mousePress(header, Qt::LeftButton, {}, leftOf7);
    QTest::mouseMove(header, leftOf7 + QPoint(40, 0));
    QTest::mouseRelease(header, Qt::LeftButton, {}, leftOf7 + QPoint(40, 0));
    EXPECT_EQ(list.GetColumnWidth(6), 0);

    // A double click on a divider fits the column, locked or not, but never
    // opens a hidden one.
    QTest::mouseDClick(header, Qt::LeftButton, {}, dividerOf(8));
    EXPECT_NE(list.GetColumnWidth(8), 80);
    QTest::mouseDClick(header, Qt::LeftButton, {}, leftOf7);
    EXPECT_EQ(list.GetColumnWidth(6), 0);
}

TEST(CMyColorListCtrlEx, SortMovesEachRowWholeAndKeepsEqualRowsInOrder) {
    ThreeColumnList t;
    const quintptr keys[] = {30, 10, 20, 10, 30};
    for (int i = 0; i < 5; ++i) {
        t.list.InsertItem(i, QString::number(i));
        t.list.SetItemText(i, 1, QStringLiteral("row %1").arg(i));
        t.list.SetItemData(i, keys[i] * 10 + static_cast<quintptr>(i));
    }
    t.list.SetCheck(3, true);
    t.list.SelectItem(4);
    t.list.SortItems([](quintptr a, quintptr b) {
        const quintptr ka = a / 10, kb = b / 10;
        return ka < kb ? -1 : ka > kb ? 1 : 0;
    });
    const char* expected[] = {"row 1", "row 3", "row 2", "row 0", "row 4"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.list.GetItemText(i, 1), QString::fromLatin1(expected[i])) << i;
        EXPECT_EQ(static_cast<int>(t.list.GetItemData(i) % 10), t.list.GetItemText(i, 0).toInt());
    }
    EXPECT_TRUE(t.list.GetCheck(1));
    EXPECT_FALSE(t.list.GetCheck(3));
    EXPECT_EQ(t.list.GetFirstSelectedItem(), 4);
}

TEST(CMyColorListCtrlEx, SortByKeyOrdersAsTheComparisonBothWaysOrMovesNothing) {
    ThreeColumnList t;
    const quintptr keys[] = {30, 10, 20, 10, 30};
    for (int i = 0; i < 5; ++i) {
        t.list.InsertItem(i, QString::number(i));
        t.list.SetItemText(i, 1, QStringLiteral("row %1").arg(i));
        t.list.SetItemData(i, keys[i] * 10 + static_cast<quintptr>(i));
    }
    t.list.SelectItem(4);
    const auto rows = [&t] {
        QString order;
        for (int i = 0; i < t.list.GetItemCount(); ++i) order += t.list.GetItemText(i, 0);
        return order;
    };
    const auto keyOf = [](quintptr data, uint64_t* key) {
        *key = data / 10;
        return true;
    };
    ASSERT_TRUE(t.list.SortItemsByKey(keyOf, false));
    EXPECT_EQ(rows(), "13204");  // equal keys in their order, as SortItems keeps them
    EXPECT_EQ(t.list.GetFirstSelectedItem(), 4);
    ASSERT_TRUE(t.list.SortItemsByKey(keyOf, true));
    EXPECT_EQ(rows(), "04213");  // the largest first, equal keys still in their order
    EXPECT_EQ(t.list.GetFirstSelectedItem(), 1);

    // A row without a key: no row moves.
    EXPECT_FALSE(t.list.SortItemsByKey(
        [](quintptr data, uint64_t* key) {
            *key = data;
            return data / 10 != 20;
        },
        false));
    EXPECT_EQ(rows(), "04213");
}

TEST(CMyColorListCtrlEx, ReportsHeaderClicksAndCheckBoxChanges) {
    ThreeColumnList t;
    t.AddRows(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.list));
    QSignalSpy columns(&t.list, &CMyColorListCtrlEx::columnClicked);
    QSignalSpy checks(&t.list, &CMyColorListCtrlEx::checkChanged);

    QTest::mouseClick(t.list.header()->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns.at(0).at(0).toInt(), 0);

    t.list.SetCheck(1, true);
    t.list.SetCheck(1, true);  // no change, no report
    ASSERT_EQ(checks.count(), 1);
    EXPECT_EQ(checks.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(checks.at(0).at(1).toBool());
    EXPECT_FALSE(t.list.SetCheck(2, true));
    EXPECT_EQ(t.list.GetItemText(5, 0), QString());
}

}  // namespace

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(CMyColorListCtrlEx, AFillBetweenRedrawOffAndOnPaintsOnce) {
    CMyColorListCtrlEx list;
    list.resize(400, 300);
    for (int c = 0; c < 3; ++c) list.InsertColumn(c, QStringLiteral("C%1").arg(c), Qt::AlignCenter, 100);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::qWait(50);
    PaintCounter counter, header;
    list.viewport()->installEventFilter(&counter);
    list.header()->viewport()->installEventFilter(&header);
    // A fill cell by cell, then a refill over the same rows built whole.
    for (int round = 0; round < 2; ++round) {
        counter.paints = 0;
        header.paints = 0;
        list.SetRedraw(false);
        list.DeleteAllItems();
        list.ReserveItems(200);
        for (int row = 0; row < 200; ++row) {
            if (round == 0) {
                list.InsertItem(row, QString::number(row + 1));
                list.SetItemText(row, 1, QStringLiteral("127.0.0.%1").arg(row));
                list.SetItemData(row, static_cast<quintptr>(row));
                continue;
            }
            const QByteArray number = QByteArray::number(row + 1);
            const QByteArray address = "127.0.0." + QByteArray::number(row);
            const QLatin1StringView texts[] = {QLatin1StringView(number),
                                               QLatin1StringView(address)};
            EXPECT_EQ(list.AppendItem(texts, 2, static_cast<quintptr>(row)), row);
        }
        list.SetRedraw(true);
        EXPECT_EQ(list.GetItemText(199, 0), QStringLiteral("200")) << "round " << round;
        EXPECT_EQ(list.GetItemText(199, 1), QStringLiteral("127.0.0.199")) << "round " << round;
        EXPECT_EQ(list.GetItemText(199, 2), QString()) << "round " << round;
        EXPECT_EQ(list.GetItemData(199), 199u) << "round " << round;
        QTest::qWait(100);  // the event loop delivers whatever was scheduled
        EXPECT_EQ(counter.paints, 1) << "round " << round;
        // The first fill brings the scroll bar, which narrows the header; a
        // refill leaves the header as it was.
        if (round > 0) {
            EXPECT_EQ(header.paints, 0) << "round " << round;
        }
    }
    // What does change the header still shows, at the widths it had.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"heading", [&] { list.SetColumnText(1, QStringLiteral("Address")); }},
        {"width", [&] { list.SetColumnWidth(2, 140); }},
        {"sort marker", [&] { list.header()->setSortIndicatorShown(true); }},
    };
    for (const auto& c : changes) {
        header.paints = 0;
        c.change();
        QTest::qWait(50);
        EXPECT_GE(header.paints, 1) << c.name;
    }
    EXPECT_EQ(list.GetColumnText(1), QStringLiteral("Address"));
    EXPECT_EQ(list.GetColumnWidth(0), 100);
    EXPECT_EQ(list.GetColumnWidth(2), 140);
}

// The list as drawn with a pen: each cell's grid outline stroked, the view's
// background filled by Qt under everything.
class PenGridList : public CMyColorListCtrlEx {
public:
    PenGridList() { viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false); }

protected:
    void paintEvent(QPaintEvent* event) override { QTreeView::paintEvent(event); }
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        QTreeView::drawRow(painter, option, index);
        if (!m_bGrid) return;
        const int top = option.rect.y(), height = option.rect.height();
        painter->save();
        painter->setPen(QPen(Qt::white, 0));
        painter->setBrush(Qt::NoBrush);
        int columnsEnd = 0;
        for (int i = 0; i < header()->count(); ++i) {
            const int width = header()->sectionSize(i);
            if (width <= 0 || header()->isSectionHidden(i)) continue;
            const int left = header()->sectionViewportPosition(i);
            painter->drawRect(QRect(left - 1, top - 1, width, height));
            columnsEnd = std::max(columnsEnd, left + width);
        }
        const int viewEnd = viewport()->width();
        if (columnsEnd < viewEnd) {
            const QRect rest(columnsEnd, top - 1, viewEnd - columnsEnd, height + 1);
            painter->fillRect(rest, index.row() % 2 == 0 ? m_crEvenRow : m_crOddRow);
            painter->drawRect(rest.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

// The list paints its grid with filled lines and fills only what its rows
// leave bare: pixel for pixel what the pen-drawn list over a filled view shows.
TEST(CMyColorListCtrlEx, GridAndBareAreaLookAsDrawnWithAPenOverAFilledView) {
    struct Case {
        const char* name;
        bool grid;
        int rows;
        int viewWidth;
        int scrollDown, scrollRight;
        bool hideColumn;  // column 1 hidden, column 2 zero wide
        Qt::LayoutDirection direction;
    } cases[] = {
        {"few rows", true, 4, 400, 0, 0, false, Qt::LeftToRight},
        {"few rows, no grid", false, 4, 400, 0, 0, false, Qt::LeftToRight},
        {"no rows", true, 0, 400, 0, 0, false, Qt::LeftToRight},
        {"more rows than fit, scrolled", true, 60, 400, 20, 0, false, Qt::LeftToRight},
        {"columns wider than the view, scrolled sideways", true, 60, 160, 5, 37, false,
         Qt::LeftToRight},
        {"no grid, wide columns, scrolled sideways", false, 60, 160, 5, 37, false, Qt::LeftToRight},
        {"hidden and zero-wide columns", true, 6, 400, 0, 0, true, Qt::LeftToRight},
        {"right to left", true, 4, 400, 0, 0, false, Qt::RightToLeft},
        {"right to left, no grid", false, 4, 400, 0, 0, false, Qt::RightToLeft},
    };
    for (const Case& c : cases) {
        CMyColorListCtrlEx list;
        PenGridList pen;
        for (CMyColorListCtrlEx* l : {&list, static_cast<CMyColorListCtrlEx*>(&pen)}) {
            l->resize(c.viewWidth, 300);
            l->setLayoutDirection(c.direction);
            l->m_bGrid = c.grid;
            l->InsertColumn(0, QStringLiteral("No"), Qt::AlignCenter, 60);
            l->InsertColumn(1, QStringLiteral("Address"), Qt::AlignCenter, 80);
            l->InsertColumn(2, QStringLiteral("Model"), Qt::AlignCenter, 50);
            l->InsertColumn(3, QStringLiteral("Port"), Qt::AlignCenter, 70);
            if (c.hideColumn) {
                l->header()->hideSection(1);
                l->SetColumnWidth(2, 0);
            }
            for (int row = 0; row < c.rows; ++row) {
                l->InsertItem(row, QString::number(row + 1));
                l->SetItemText(row, 1, QStringLiteral("127.0.0.%1").arg(row));
            }
            if (c.rows > 2) l->SelectItem(2);
            l->show();
            l->verticalScrollBar()->setValue(c.scrollDown);
            l->horizontalScrollBar()->setValue(c.scrollRight);
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QCoreApplication::processEvents();
        EXPECT_EQ(DrawViewport(list), DrawViewport(pen)) << c.name;
    }
}

// What the list looked like while the style laid out every cell: the row's
// colour under the style's own item painting without selection.
class StyleDrawnCells : public QStyledItemDelegate {
public:
    explicit StyleDrawnCells(CMyColorListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->fillRect(option.rect, m_list->RowColour(index.row()));
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        QStyledItemDelegate::paint(painter, plain, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 22));
    }

private:
    CMyColorListCtrlEx* m_list;
};

TEST(CMyColorListCtrlEx, CellTextsLookAsTheStyleDrawsThemAndFollowTheirChanges) {
    struct Case {
        const char* name;
        int width;  // of the text column: 40 elides the longer texts
        Qt::Alignment alignment;
        Qt::LayoutDirection direction;
        bool enabled;
        int numberWidth = 40;  // of the check-box column
    } cases[] = {
        {"centred", 150, Qt::AlignCenter, Qt::LeftToRight, true},
        {"elided", 40, Qt::AlignCenter, Qt::LeftToRight, true},
        {"left", 150, Qt::AlignLeft, Qt::LeftToRight, true},
        {"right to left, elided", 40, Qt::AlignLeft, Qt::RightToLeft, true},
        {"disabled", 150, Qt::AlignCenter, Qt::LeftToRight, false},
        // A check box and a number wider than their column are cut by it.
        {"check box cut", 150, Qt::AlignCenter, Qt::LeftToRight, true, 12},
    };
    const QString texts[] = {QStringLiteral("127.0.0.1"), QStringLiteral("02:1F:57:00:00:0A"),
                             QString(), QStringLiteral("Not activated"), QStringLiteral("--")};
    for (const Case& c : cases) {
        CMyColorListCtrlEx kept, styled;
        styled.setItemDelegate(new StyleDrawnCells(&styled));
        for (CMyColorListCtrlEx* list : {&kept, &styled}) {
            list->resize(300, 200);
            list->setLayoutDirection(c.direction);
            list->InsertColumn(0, QStringLiteral("No"), Qt::AlignCenter, c.numberWidth);
            list->InsertColumn(1, QStringLiteral("Text"), c.alignment, c.width);
            for (int row = 0; row < 5; ++row) {
                list->InsertItem(row, QString::number(row + 1));
                list->SetItemText(row, 1, texts[row]);
            }
            list->SetCheck(3, true);  // a checked box beside its row's number
            list->SelectItem(1);
            list->setEnabled(c.enabled);
        }
        EXPECT_EQ(DrawViewport(kept), DrawViewport(styled)) << c.name;
        // A changed text is drawn as it is now, not as it was kept.
        for (CMyColorListCtrlEx* list : {&kept, &styled})
            list->SetItemText(0, 1, QStringLiteral("127.0.0.200"));
        QCoreApplication::processEvents();
        EXPECT_EQ(DrawViewport(kept), DrawViewport(styled)) << c.name << ", changed";
    }
}

// The sizes the list's cells ask for are the style's, also when a text
// comes again, changes, or is drawn in another font.
TEST(CMyColorListCtrlEx, CellSizesAreTheStylesThroughChangesOfTextAndFont) {
    CMyColorListCtrlEx list;
    list.InsertColumn(0, QStringLiteral("No"), Qt::AlignCenter, 40);
    list.InsertColumn(1, QStringLiteral("Text"), Qt::AlignLeft, 150);
    const QString texts[] = {QStringLiteral("127.0.0.1"), QStringLiteral("02:1F:57:00:00:0A"),
                             QString(), QStringLiteral("two\nlines"), QStringLiteral("127.0.0.1")};
    for (int row = 0; row < 5; ++row) {
        list.InsertItem(row, QString::number(row + 1));
        list.SetItemText(row, 1, texts[row]);
    }
    QStyledItemDelegate styled;
    auto expectStyled = [&](const char* when) {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.font = list.font();
        option.widget = &list;
        // The first row again at the end: the next check starts with the row
        // the list last measured, as a layout after a change does.
        for (const int row : {0, 1, 2, 3, 4, 0})
            for (int column = 0; column < list.GetColumnCount(); ++column) {
                const QModelIndex index = list.model()->index(row, column);
                for (int pass = 0; pass < 2; ++pass)  // the second answer is the kept one
                    EXPECT_EQ(list.itemDelegate()->sizeHint(option, index),
                              styled.sizeHint(option, index).expandedTo(QSize(0, 22)))
                        << when << ", row " << row << ", column " << column;
            }
    };
    expectStyled("first");
    list.SetItemText(0, 1, QStringLiteral("a much longer text than before"));
    expectStyled("changed text");
    QFont large = list.font();
    large.setPointSize(large.pointSize() * 3);
    list.setFont(large);
    expectStyled("larger font");
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(windows);
    list.setStyle(windows.get());
    expectStyled("other style");
    list.InsertColumn(1, QStringLiteral("Right"), Qt::AlignRight, 60);
    list.SetItemText(0, 1, QStringLiteral("127.0.0.1"));
    expectStyled("column inserted");

    // Filled again with another first row (a device's clock moves on from
    // one search to the next): the rows' height follows it, and the font.
    list.setStyle(nullptr);
    list.resize(400, 300);
    list.show();
    const QFont normal;
    QFont larger = normal;
    larger.setPointSize(normal.pointSize() * 2);
    const struct {
        const char16_t* first;
        const QFont& font;
    } refills[] = {
        {u"2026-12-17 19:20:00", normal}, {u"2026-12-17 19:20:01", normal},
        {u"two\nlines", normal},          {u"已登录", normal},
        {u"Zeit 19:20:02", normal},       {u"2026-12-17 19:20:03", larger},
        {u"2026-12-17 19:20:04", larger}, {u"2026-12-17 19:20:05", normal},
    };
    for (const auto& refill : refills) {
        const QString first = QString::fromUtf16(refill.first);
        list.setFont(refill.font);
        list.SetRedraw(false);
        list.DeleteAllItems();
        for (int row = 0; row < 5; ++row) {
            list.InsertItem(row, QString::number(row + 1));
            list.SetItemText(row, 1, row == 0 ? first : texts[row]);
        }
        list.SetRedraw(true);
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.font = list.font();
        option.widget = &list;
        int tallest = 0;
        for (int column = 0; column < list.GetColumnCount(); ++column)
            tallest = std::max(
                tallest, styled.sizeHint(option, list.model()->index(0, column)).height());
        EXPECT_EQ(list.visualRect(list.model()->index(4, 0)).height(), std::max(tallest, 22))
            << first.toStdString();
        expectStyled(first.toUtf8().constData());
    }
}

// Same size, and no colour channel apart by more than tolerance. A kept
// scroll-bar picture is drawn on a clear background and then laid over what
// is behind the bar, which rounds the style's half-transparent shading a few
// levels away from drawing it there directly.
bool AlikeWithin(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                return false;
        }
    return true;
}

// The list's scroll bars keep pictures of their states; each must still show
// the state it is in, drawn as a plain scroll bar would draw it.
TEST(CMyColorListCtrlEx, ScrollBarsShowTheStateTheyAreIn) {
    QWidget window;
    window.resize(700, 300);
    CMyColorListCtrlEx list(&window);
    list.setGeometry(0, 0, 400, 300);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int c = 0; c < 6; ++c)
        list.InsertColumn(c, QStringLiteral("C%1").arg(c), Qt::AlignCenter, 100);
    QScrollBar plain(Qt::Vertical, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto drawBar = [](QScrollBar* bar) {
        QImage out(bar->size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        bar->render(&out);
        return out;
    };
    auto expectLikePlain = [&](QScrollBar* bar, const char* when) {
        plain.setOrientation(bar->orientation());
        plain.setGeometry(410, 0, bar->width(), bar->height());
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setSingleStep(bar->singleStep());
        plain.setValue(bar->value());
        plain.setEnabled(bar->isEnabled());
        EXPECT_TRUE(AlikeWithin(drawBar(bar), drawBar(&plain), 8)) << when;
    };
    const QImage empty = drawBar(list.verticalScrollBar());
    // Filled, emptied, filled again (the kept picture), then scrolled.
    for (const char* when : {"filled", "emptied", "filled again", "scrolled"}) {
        const std::string step = when;
        if (step == "emptied") {
            list.DeleteAllItems();
        } else if (step == "scrolled") {
            list.verticalScrollBar()->setValue(20);
        } else {
            list.SetRedraw(false);
            for (int row = 0; row < 60; ++row) list.InsertItem(row, QString::number(row + 1));
            list.SetRedraw(true);
        }
        QCoreApplication::processEvents();
        expectLikePlain(list.verticalScrollBar(), when);
        expectLikePlain(list.horizontalScrollBar(), when);
        if (step == "emptied") {
            EXPECT_EQ(drawBar(list.verticalScrollBar()), empty);
        } else if (step == "filled again") {
            EXPECT_FALSE(AlikeWithin(drawBar(list.verticalScrollBar()), empty, 8));
        }
    }
}

}  // namespace
