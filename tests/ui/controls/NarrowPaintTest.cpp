#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <cstdlib>
#include <functional>
#include <vector>

#include "CMyColorListCtrlEx.h"
#include "NarrowPaint.h"

namespace {

int ThreadCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).count()) - 2;
}

QImage Blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Pictures of one size that differ in no more than a few pixels, and there by
// little.
bool Alike(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q) continue;
            ++differing;
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24 || std::abs(qAlpha(p) - qAlpha(q)) > 24)
                return false;
        }
    return differing <= 4;
}

// The option a scroll bar of bar's orientation, range, value and size is
// drawn with, the whole of it shown.
QStyleOptionSlider ScrollBarOption(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = 1;
    option.subControls = QStyle::SC_All;
    option.rect = QRect(QPoint(0, 0), bar.size());
    return option;
}

}  // namespace

// The list's first paint (columns wider than a strip, the vertical bar shown
// as on the device list page) starts no thread: the raster engine's pool is
// started by the first large fill, so this holds only in a process of its own,
// which is how each test runs.
TEST(NarrowPaint, ListFirstPaintStartsNoThread) {
    CMyColorListCtrlEx list;
    list.resize(1000, 640);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.InsertColumn(0, QStringLiteral("No"), Qt::AlignCenter, 60);
    list.InsertColumn(1, QStringLiteral("Address"), Qt::AlignCenter, 200);
    list.InsertColumn(2, QStringLiteral("Model"), Qt::AlignCenter, 400);
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    const QPixmap first = list.grab();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(ThreadCount(), before);
}

// A scroll bar drawn in strips has the pixels of one drawn whole, along
// either orientation and at lengths that do and do not divide into strips (a
// line whose end the raster engine rounds anew may differ in a pixel or two).
TEST(NarrowPaint, StripsGiveTheWholePicture) {
    struct Case {
        Qt::Orientation orientation;
        int length;
    } cases[] = {
        {Qt::Vertical, 537}, {Qt::Vertical, 20}, {Qt::Horizontal, 480}, {Qt::Horizontal, 25}};
    for (const Case& c : cases) {
        QScrollBar bar(c.orientation);
        bar.setRange(0, 300);
        bar.setPageStep(40);
        bar.setValue(120);
        bar.resize(c.orientation == Qt::Vertical ? QSize(16, c.length) : QSize(c.length, 16));
        const QStyleOptionSlider option = ScrollBarOption(bar);
        QImage whole = Blank(bar.size()), strips = Blank(bar.size());
        {
            QPainter p(&whole);
            bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar);
        }
        {
            QPainter p(&strips);
            narrowpaint::PaintInStrips(p, option.rect, c.orientation, [&](QPainter& strip) {
                bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &strip, &bar);
            });
        }
        EXPECT_TRUE(Alike(strips, whole)) << c.orientation << " " << c.length;
    }
}

// A header section drawn narrow and stretched has the pixels of the
// application style's own section, for every position and state.
TEST(NarrowPaint, HeaderSectionMatchesTheStyle) {
    QHeaderView header(Qt::Horizontal);
    const QStyleOptionHeader::SectionPosition positions[] = {
        QStyleOptionHeader::Beginning, QStyleOptionHeader::Middle, QStyleOptionHeader::End,
        QStyleOptionHeader::OnlyOneSection};
    const QStyle::State states[] = {
        QStyle::State_Enabled | QStyle::State_Raised, QStyle::State_Enabled | QStyle::State_Sunken,
        QStyle::State_Enabled | QStyle::State_MouseOver, QStyle::State_None};
    for (const int width : {narrowpaint::kNarrowSection + 1, 97, 413}) {
        for (const auto position : positions) {
            for (const QStyle::State state : states) {
                QStyleOptionHeaderV2 option;
                option.initFrom(&header);
                option.state = state;
                option.orientation = Qt::Horizontal;
                option.position = position;
                option.rect = QRect(3, 2, width, 26);
                QImage expected = Blank({width + 6, 30}), drawn = Blank({width + 6, 30});
                {
                    QPainter p(&expected);
                    QApplication::style()->drawControl(QStyle::CE_HeaderSection, &option, &p,
                                                       &header);
                }
                {
                    QPainter p(&drawn);
                    NarrowHeaderStyle::Instance()->drawControl(QStyle::CE_HeaderSection, &option,
                                                               &p, &header);
                }
                EXPECT_EQ(drawn, expected) << width << " " << position << " " << int(state);
            }
        }
    }
}

namespace {

// The picture PaintInStrips makes of paint on an area of size, with edges or
// without, and how many times it called paint.
struct Strips {
    QImage picture;
    int paints = 0;
};
Strips PaintStrips(QSize size, Qt::Orientation orientation,
                   const std::function<void(QPainter&)>& paint,
                   const std::vector<int>& edges = {}) {
    Strips result{Blank(size)};
    QPainter p(&result.picture);
    narrowpaint::PaintInStrips(
        p, QRect(QPoint(0, 0), size), orientation,
        [&](QPainter& strip) {
            ++result.paints;
            paint(strip);
        },
        edges);
    return result;
}

}  // namespace

// Between the ends of a scroll bar's parts the strips are copied, not painted
// again, and the bar comes out pixel for pixel as when every strip is painted:
// slider over the whole groove, in the middle, at either end, along either
// orientation, right to left, and a bar too short for any strip to be copied.
TEST(NarrowPaint, ScrollBarStripsCopiedBetweenItsEdgesKeepEveryPixel) {
    struct Case {
        Qt::Orientation orientation;
        int length, maximum, value;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    } cases[] = {{Qt::Vertical, 537, 0, 0},
                 {Qt::Vertical, 537, 300, 120},
                 {Qt::Vertical, 537, 300, 0},
                 {Qt::Vertical, 537, 300, 300},
                 {Qt::Horizontal, 1180, 900, 0},
                 {Qt::Horizontal, 1180, 900, 451},
                 {Qt::Horizontal, 1180, 900, 120, Qt::RightToLeft},
                 {Qt::Vertical, 40, 300, 120}};
    for (const Case& c : cases) {
        QScrollBar bar(c.orientation);
        bar.setRange(0, c.maximum);
        bar.setPageStep(40);
        bar.setValue(c.value);
        bar.setLayoutDirection(c.direction);
        const QSize size =
            c.orientation == Qt::Vertical ? QSize(16, c.length) : QSize(c.length, 16);
        bar.resize(size);
        const QStyleOptionSlider option = ScrollBarOption(bar);
        const auto paint = [&](QPainter& strip) {
            bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &strip, &bar);
        };
        const Strips every = PaintStrips(size, c.orientation, paint);
        const Strips copied = PaintStrips(size, c.orientation, paint,
                                          narrowpaint::ScrollBarEdges(*bar.style(), option, &bar));
        EXPECT_EQ(copied.picture, every.picture) << c.length << " " << c.value;
        if (c.length > 400) {
            EXPECT_LT(copied.paints, every.paints) << c.length << " " << c.value;
        }
    }
}

// Strips that differ from the one before them are all painted, even between
// edges: a gradient along the strip, and a pattern that repeats only every
// other strip. A plain fill is painted twice per stretch and copied after.
TEST(NarrowPaint, OnlyStripsAlikeWithTheOneBeforeAreCopied) {
    const QSize size(16, 600);
    const int step = narrowpaint::StripLength(16);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> paint;
        bool copies;
    } cases[] = {
        {"gradient",
         [&](QPainter& p) {
             QLinearGradient along(0, 0, 0, size.height());
             along.setColorAt(0, Qt::black);
             along.setColorAt(1, Qt::white);
             p.fillRect(QRect(QPoint(0, 0), size), along);
         },
         false},
        {"every other strip",
         [&](QPainter& p) {
             for (int y = 0; y < size.height(); y += 2 * step)
                 p.fillRect(QRect(0, y, size.width(), step), Qt::red);
         },
         false},
        {"plain", [&](QPainter& p) { p.fillRect(QRect(QPoint(0, 0), size), Qt::blue); }, true},
    };
    for (const Case& c : cases) {
        const Strips every = PaintStrips(size, Qt::Vertical, c.paint);
        const Strips copied = PaintStrips(size, Qt::Vertical, c.paint, {300});
        EXPECT_EQ(copied.picture, every.picture) << c.name;
        if (c.copies) {
            EXPECT_LT(copied.paints, every.paints) << c.name;
        } else {
            EXPECT_EQ(copied.paints, every.paints) << c.name;
        }
    }
}
