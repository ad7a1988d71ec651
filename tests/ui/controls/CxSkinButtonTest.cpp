/*
 * Checks CxSkinButton by rendering it into an image and reading pixels back, and by sending it
 * mouse and enter events. Skins are either one plain colour, where a single pixel tells which
 * state's image was used, or a pattern of columns, where a pixel tells which part of the skin it
 * came from. The shortened caption and the tooltip that goes with it are worked out while
 * painting, so the tests of these draw the button before they ask for them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <vector>

#include "CxSkinButton.h"
#include "SkinStretch.h"

namespace {

// A skin whose every column has its own colour, the same from top to bottom,
// so a drawn pixel tells which source column it came from.
QImage ColumnPattern(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Red is twice the column number, so it alone tells columns apart: column 78 has red 156. This
    // holds up to a width of 128; beyond that x * 2 no longer fits a channel.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) image.setPixel(x, y, qRgb(x * 2, 255 - x * 2, 40 + x));
    return image;
}

QImage Solid(QColor colour, QSize size = {88, 32}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Runs the button's paint at once, shown or not, so what the button keeps from its last paint is
// up to date when this returns.
QImage Draw(CxSkinButton& button) {
    QImage out(button.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    button.render(&out);
    return out;
}

TEST(CxSkinButton, SkinIsCopiedAtItsSizeAndKeepsTenPixelSidesWhenWidened) {
    const QImage skin = ColumnPattern(88, 32);
    struct Case {
        QSize button;
    } cases[] = {{{88, 32}}, {{120, 40}}, {{300, 28}}, {{88, 60}}};
    for (const Case& c : cases) {
        CxSkinButton button;
        button.resize(c.button);
        button.SetSkinImages(skin, skin, skin, skin);
        const QImage drawn = Draw(button);
        if (c.button == skin.size()) {
            EXPECT_EQ(drawn.convertToFormat(skin.format()), skin);
            continue;
        }
        const int w = c.button.width();
        for (int y = 0; y < c.button.height(); ++y) {
            // The skin is 88 wide, so its right side starts at column 78: on a button 120 wide,
            // column 110 must show skin column 78. Row 0 stands for every row because the pattern
            // does not change from top to bottom. How the middle is stretched is left open.
            for (int x = 0; x < 10; ++x) {
                ASSERT_EQ(drawn.pixel(x, y), skin.pixel(x, 0)) << w << " left " << x << "," << y;
                ASSERT_EQ(drawn.pixel(w - 10 + x, y), skin.pixel(78 + x, 0))
                    << w << " right " << x << "," << y;
            }
        }
    }
}

TEST(CxSkinButton, ImageTooNarrowForSidesIsStretchedWhole) {
    // Two sides of ten pixels need 20 columns and this image has 12, so it cannot be split into
    // sides and a middle.
    const QImage skin = Solid(Qt::red, {12, 12});
    const QImage out = skins::StretchSkin(skin, {30, 16});
    ASSERT_EQ(out.size(), QSize(30, 16));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(29, 15), QColor(Qt::red));
    // Here the target is the narrow one: 15 columns cannot hold both sides of the 88 pixel skin,
    // yet the result must have the size asked for.
    EXPECT_EQ(skins::StretchSkin(Solid(Qt::red), {15, 30}).size(), QSize(15, 30));
}

TEST(CxSkinButton, DrawsTheImageOfItsStateOrOfItsForcedState) {
    const QColor normal(10, 10, 10), down(20, 20, 20), over(30, 30, 30), disabled(40, 40, 40);
    const QColor face = QApplication::palette().color(QPalette::Button);
    struct Case {
        const char* name;
        // 0 leaves the choice to the button's real state. Other values outrank it: 1 gives the
        // down image even while hovering, and 5 the disabled image on an enabled button.
        int forced;
        bool enabled;
        bool pressed;
        bool hover;
        bool withDisabledImage;
        QColor expected;
    } cases[] = {
        {"normal", 0, true, false, false, true, normal},
        {"hover", 0, true, false, true, true, over},
        {"pressed", 0, true, true, true, true, down},
        {"disabled", 0, false, false, false, true, disabled},
        {"disabled, no image: button face", 0, false, false, false, false, face},
        {"forced 1 while hovering", 1, true, false, true, true, down},
        {"forced 2", 2, true, false, false, true, over},
        {"forced 5", 5, true, false, false, true, disabled},
    };
    for (const Case& c : cases) {
        CxSkinButton button;
        button.resize(88, 32);
        button.SetSkinImages(Solid(normal), Solid(down), Solid(over),
                             c.withDisabledImage ? Solid(disabled) : QImage());
        button.m_nForcedState = c.forced;
        button.setEnabled(c.enabled);
        button.show();
        if (c.hover) {
            // Sent straight to the button, so the case does not depend on where the real pointer
            // is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&button, &enter);
        }
        // The pressed case hovers as well, which shows that the down image wins over the hover
        // image.
        if (c.pressed) button.setDown(true);
        EXPECT_EQ(Draw(button).pixelColor(1, 1), c.expected) << c.name;
    }
}

TEST(CxSkinButton, PressMoveOutAndReleaseGivesNoClick) {
    QWidget window;
    window.resize(300, 100);
    CxSkinButton button(&window);
    button.setGeometry(10, 10, 88, 32);
    button.SetSkinImages(Solid(Qt::white), Solid(Qt::blue), Solid(Qt::cyan), QImage());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(&button, &QPushButton::clicked);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_TRUE(button.IsTracking());
    EXPECT_EQ(Draw(button).pixelColor(1, 1), QColor(Qt::blue));
    // The point is in the button's own coordinates and lies outside its 88 by 32 pixels. Leaving
    // must raise the button before the release, and it shows the normal white, not the hover cyan.
    QTest::mouseMove(&button, QPoint(200, 60));
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(Draw(button).pixelColor(1, 1), QColor(Qt::white));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 60));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button.IsTracking());

    // An ordinary click afterwards must still count, so the abandoned press has left nothing
    // behind that blocks the next one.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(CxSkinButton, CaptionTooWideIsShortenedAndBecomesTheTooltip) {
    CxSkinButton button;
    button.resize(88, 32);
    button.SetText(QStringLiteral("OK"));
    Draw(button);
    EXPECT_EQ(button.DrawnCaption(), QStringLiteral("OK"));
    EXPECT_FALSE(button.HasToolTip());

    const QString longCaption = QStringLiteral("Restore the default settings of every device");
    button.SetText(longCaption);
    Draw(button);
    const QString drawn = button.DrawnCaption();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    // The ellipsis is one character, so without it the drawn text must be an unchanged beginning
    // of the caption.
    EXPECT_TRUE(longCaption.startsWith(drawn.chopped(1)));
    EXPECT_LE(QFontMetrics(button.font()).horizontalAdvance(drawn), 88 - 4);
    EXPECT_TRUE(button.HasToolTip());
    EXPECT_EQ(button.ToolTipText(), longCaption);
}

// The tooltip shows the whole caption only while the caption does not fit;
// once it fits again, the button's own tooltip (or none) comes back, never an
// earlier caption (the text of the language shown before).
TEST(CxSkinButton, TooltipFollowsTheCaptionOnlyWhileItDoesNotFit) {
    const QString longCaption = QStringLiteral("Restore the default settings of every device");
    const QString otherLong = QStringLiteral("Wiederherstellen der Standardeinstellungen aller Geräte");
    struct Step {
        QString caption;
        const char* ownTip;  // set before the paint when not null
        // Whether any tooltip is expected after the paint, be it the button's own or the whole
        // caption.
        bool tip;
        QString expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"no own tooltip",
         {{longCaption, nullptr, true, longCaption},
          {QStringLiteral("OK"), nullptr, false, QString()},
          {otherLong, nullptr, true, otherLong}}},
        {"own tooltip",
         {{QStringLiteral("OK"), "Apply", true, QStringLiteral("Apply")},
          {longCaption, nullptr, true, longCaption},
          {QStringLiteral("All"), nullptr, true, QStringLiteral("Apply")}}},
        {"own tooltip given while the caption overflows",
         {{longCaption, nullptr, true, longCaption},
          {longCaption, "Apply", true, longCaption},
          {QStringLiteral("OK"), nullptr, true, QStringLiteral("Apply")}}},
        {"language switch between two long captions",
         {{longCaption, nullptr, true, longCaption}, {otherLong, nullptr, true, otherLong}}},
    };
    for (const Case& c : cases) {
        CxSkinButton button;
        button.resize(88, 32);
        // One button goes through all steps of a case, because the point is what earlier steps
        // leave behind. A null ownTip does not clear the tooltip, it just sets none: "Apply" from
        // the first step of "own tooltip" gives way to the long caption in the second and must be
        // back in the third.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            button.SetText(step.caption);
            if (step.ownTip) button.SetToolTipText(QString::fromUtf8(step.ownTip));
            Draw(button);
            EXPECT_EQ(button.HasToolTip(), step.tip) << c.name << " step " << i;
            EXPECT_EQ(button.ToolTipText(), step.expected) << c.name << " step " << i;
        }
    }
}

// A button keeps what its paint works out (the skin fitted to its size, the
// shortened caption) between paints; each input those depend on must still
// show at the next paint exactly as a new button with that input draws it.
TEST(CxSkinButton, EveryChangeOfAnInputShowsAtTheNextPaint) {
    const QImage normal = ColumnPattern(88, 32);
    // Mirrored left to right, so its column 0 holds what column 87 of the normal skin does and the
    // two differ at the sides.
    const QImage disabled = ColumnPattern(88, 32).mirrored(true, false);
    const QImage other = ColumnPattern(60, 20).mirrored(false, true);
    struct Inputs {
        QSize size{120, 40};
        bool enabled = true;
        int forced = 0;
        QImage skin;
        QString caption = QStringLiteral("Search the devices again");
        QFont font{QStringLiteral("DejaVu Sans")};
        bool ownFont = true;
    };
    // m_pFont is given the address of in.font, not a copy. The Inputs must therefore outlive the
    // button's paints, which is why the loop below declares it before both buttons.
    const auto apply = [&](CxSkinButton& button, Inputs& in) {
        button.resize(in.size);
        button.setEnabled(in.enabled);
        button.m_nForcedState = in.forced;
        button.SetSkinImages(in.skin, in.skin, in.skin, disabled);
        button.SetText(in.caption);
        button.m_pFont = in.ownFont ? &in.font : nullptr;
    };
    struct Case {
        const char* name;
        // Makes the change on the live button and records it in Inputs too. Both are needed: the
        // new button is set up from Inputs, and a change missing there would compare two buttons
        // with different inputs.
        std::function<void(CxSkinButton&, Inputs&)> change;
    } cases[] = {
        {"wider", [](CxSkinButton& b, Inputs& in) { b.resize(in.size = {200, 40}); }},
        {"taller", [](CxSkinButton& b, Inputs& in) { b.resize(in.size = {120, 50}); }},
        {"narrower: caption shortened", [](CxSkinButton& b, Inputs& in) { b.resize(in.size = {70, 40}); }},
        {"disabled", [](CxSkinButton& b, Inputs& in) { b.setEnabled(in.enabled = false); }},
        {"forced state", [](CxSkinButton& b, Inputs& in) { b.m_nForcedState = in.forced = 3; }},
        {"new skin",
         [&](CxSkinButton& b, Inputs& in) {
             in.skin = other;
             b.SetSkinImages(other, other, other, disabled);
         }},
        {"caption", [](CxSkinButton& b, Inputs& in) { b.SetText(in.caption = QStringLiteral("All")); }},
        {"font changed where it lies",
         [](CxSkinButton& b, Inputs& in) {
             // The pointer in m_pFont stays the same and only the font behind it changes, from 12
             // to 22 pixels. A caption kept for the pointer alone would be out of date here.
             in.font.setPixelSize(22);
             b.update();
         }},
        {"own font dropped",
         [](CxSkinButton& b, Inputs& in) {
             in.ownFont = false;
             b.m_pFont = nullptr;
         }},
        {"widget font",
         [](CxSkinButton& b, Inputs& in) {
             QFont f(QStringLiteral("DejaVu Sans"));
             f.setPixelSize(18);
             b.setFont(f);
             in.ownFont = false;
             b.m_pFont = nullptr;
         }},
    };
    for (const Case& c : cases) {
        Inputs in;
        in.skin = normal;
        in.font.setPixelSize(12);
        CxSkinButton reused;
        apply(reused, in);
        Draw(reused);
        // Draws enabled, disabled and enabled again, so the button has already painted both skins
        // at this size before the change. A fresh button would have nothing old to show by
        // mistake.
        reused.setEnabled(false);
        Draw(reused);
        reused.setEnabled(in.enabled);
        Draw(reused);

        c.change(reused, in);
        const QImage after = Draw(reused);
        CxSkinButton fresh;
        // Inputs has no field for the widget's font, so it is carried over here. Without this the
        // "widget font" case would compare two buttons with different fonts.
        if (reused.font() != fresh.font()) fresh.setFont(reused.font());
        apply(fresh, in);
        EXPECT_EQ(after, Draw(fresh)) << c.name;
        EXPECT_EQ(reused.DrawnCaption(), fresh.DrawnCaption()) << c.name;
        EXPECT_EQ(reused.HasToolTip(), fresh.HasToolTip()) << c.name;
        EXPECT_EQ(reused.ToolTipText(), fresh.ToolTipText()) << c.name;
    }
}

}  // namespace

namespace {

TEST(CxSkinButton, TooltipCarriesTheButtonsFontWithoutChangingEveryTooltip) {
    // Read before any tooltip appears and compared again while one is shown. QToolTip::setFont
    // would change the tooltips of the whole application, so the button's font has to travel in
    // the markup of its own text.
    const QFont shared = QToolTip::font();
    QWidget window;
    window.resize(200, 60);
    CxSkinButton styled(&window);
    styled.setGeometry(10, 10, 60, 30);
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(30);
    styled.m_pFont = &big;
    styled.SetToolTipText(QStringLiteral("Find <all>"));
    CxSkinButton plain(&window);
    plain.setGeometry(100, 10, 60, 30);
    plain.SetToolTipText(QStringLiteral("All"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseMove(&styled, QPoint(30, 15));
    QTest::mouseMove(&styled, QPoint(31, 15));
    // A tooltip appears only after the pointer has rested for a while, hence the wait of up to
    // three seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), styled.ToolTipMarkup());
    EXPECT_TRUE(styled.ToolTipMarkup().contains(QStringLiteral("font-size:30px")));
    // Once the text is markup, its angle brackets must be escaped, or "all" would be read as a tag
    // and vanish from the tooltip. The button without a font of its own gets its text back
    // unchanged.
    EXPECT_TRUE(styled.ToolTipMarkup().contains(QStringLiteral("Find &lt;all&gt;")));
    EXPECT_EQ(QToolTip::font(), shared);
    EXPECT_EQ(plain.ToolTipMarkup(), QStringLiteral("All"));
    // The tooltip is shared by the application, so it is hidden here and not left to outlast the
    // buttons.
    QToolTip::hideText();
}

}  // namespace
