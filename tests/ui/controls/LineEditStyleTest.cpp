// The line edit panel: drawn from kept pictures where the painter moves by
// whole pixels, it looks as the application's style draws it directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>

#include "LineEditStyle.h"
#include "PixelDifference.h"

namespace {

QImage Background() {
    QImage image(260, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(180, 186, 192));
    return image;
}

TEST(LineEditStyle, KeptPicturesLookAsDrawnDirectly) {
    using S = QStyle::StateFlag;
    const QStyle::State enabled = S::State_Enabled | S::State_Sunken;
    struct Case {
        const char* name;
        QStyle::State state;
        QRect area;
        QTransform transform;
    } cases[] = {
        {"enabled", enabled, {3, 4, 180, 30}, {}},
        {"focused", enabled | S::State_HasFocus, {3, 4, 180, 30}, {}},
        {"disabled", S::State_Sunken, {3, 4, 180, 30}, {}},
        {"read only", enabled | S::State_ReadOnly, {3, 4, 154, 28}, {}},
        {"moved by whole pixels", enabled, {3, 4, 180, 30}, QTransform::fromTranslate(17, 5)},
        // Drawn directly: kept pictures would be resampled.
        {"scaled", enabled, {3, 4, 150, 30}, QTransform::fromScale(1.5, 1.5)},
        {"moved by half a pixel", enabled, {3, 4, 180, 30}, QTransform::fromTranslate(0.5, 0.5)},
    };
    QLineEdit edit;
    edit.setStyle(LineEditStyle::Instance());
    QStyle* base = QApplication::style();
    for (const Case& c : cases) {
        QStyleOptionFrame option;
        option.initFrom(&edit);
        option.rect = c.area;
        option.state = c.state;
        option.lineWidth = 1;
        QImage direct = Background();
        {
            QPainter painter(&direct);
            painter.setTransform(c.transform);
            base->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &edit);
        }
        // Twice: the first draw keeps the picture, the second uses it.
        for (int pass = 0; pass < 2; ++pass) {
            QImage styled = Background();
            QPainter painter(&styled);
            painter.setTransform(c.transform);
            edit.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &edit);
            painter.end();
            // Blending a kept picture rounds once more than drawing directly.
            EXPECT_LE(LargestChannelDifference(styled, direct), 2) << c.name << ", pass " << pass;
            EXPECT_NE(styled, Background()) << c.name;
        }
    }
}

}  // namespace
