// The item check box: drawn from kept pictures where the painter moves by
// whole pixels, it looks as drawn directly.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "CheckBoxStyle.h"
#include "PixelDifference.h"

namespace {

QImage Background() {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(180, 186, 192));
    return image;
}

TEST(CheckBoxStyle, KeptPicturesLookAsDrawnDirectly) {
    using S = QStyle::StateFlag;
    struct Case {
        const char* name;
        QStyle::State state;
        QRect area;
        QTransform transform;
    } cases[] = {
        {"off", S::State_Enabled | S::State_Off, {3, 4, 20, 22}, {}},
        {"on", S::State_Enabled | S::State_On, {3, 4, 20, 22}, {}},
        {"partial", S::State_Enabled | S::State_NoChange, {3, 4, 20, 22}, {}},
        {"disabled on", S::State_On, {3, 4, 20, 22}, {}},
        {"small cell", S::State_Enabled | S::State_On, {0, 0, 9, 8}, {}},
        {"moved by whole pixels", S::State_Enabled | S::State_On, {3, 4, 20, 22},
         QTransform::fromTranslate(17, 5)},
        // Drawn directly: kept pictures would be resampled.
        {"scaled", S::State_Enabled | S::State_On, {3, 4, 20, 22}, QTransform::fromScale(1.5, 1.5)},
        {"moved by half a pixel", S::State_Enabled | S::State_On, {3, 4, 20, 22},
         QTransform::fromTranslate(0.5, 0.5)},
    };
    QStyle* style = CheckBoxStyle::Instance();
    for (const Case& c : cases) {
        QStyleOptionViewItem option;
        option.rect = c.area;
        option.state = c.state;
        QImage direct = Background();
        {
            QPainter painter(&direct);
            painter.setTransform(c.transform);
            CheckBoxStyle::DrawItemCheck(&painter, c.area, c.state);
        }
        // Twice: the first draw keeps the picture, the second uses it.
        for (int pass = 0; pass < 2; ++pass) {
            QImage styled = Background();
            QPainter painter(&styled);
            painter.setTransform(c.transform);
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter);
            painter.end();
            // Blending a kept picture rounds once more than drawing directly.
            EXPECT_LE(LargestChannelDifference(styled, direct), 2) << c.name << ", pass " << pass;
            EXPECT_NE(styled, Background()) << c.name;
        }
    }
}

}  // namespace
