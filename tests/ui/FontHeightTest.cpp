// Font heights from the configuration: 0 keeps the size, negative is the
// character height, positive the cell height.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "FontHeight.h"

TEST(FontHeight, ZeroKeepsNegativeIsCharacterPositiveIsCell) {
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPixelSize(13);
    EXPECT_EQ(FontOfLogicalHeight(base, 0), base);
    EXPECT_EQ(FontOfLogicalHeight(base, -20).pixelSize(), 20);
    EXPECT_EQ(FontOfLogicalHeight(base, -1).pixelSize(), 1);
    for (int cell : {12, 20, 34, 60}) {
        const QFont font = FontOfLogicalHeight(base, cell);
        // The em is smaller than the cell that holds it with its leading.
        EXPECT_LT(font.pixelSize(), cell) << cell;
        EXPECT_NEAR(QFontMetrics(font).height(), cell, 1) << cell;
    }
    EXPECT_GE(FontOfLogicalHeight(base, 1).pixelSize(), 1);
}

TEST(FontHeight, MissingFamilyIsAskedForAsTheFaceItFallsBackTo) {
    const QString installed = QFontInfo(QFont()).family();
    EXPECT_EQ(FontOfFamilyOrDefault(installed).family(), installed);
    const QString missing = QStringLiteral("Fleetwarden No Such Family");
    const QFont font = FontOfFamilyOrDefault(missing);
    EXPECT_NE(font.family(), missing);
    EXPECT_EQ(font.family(), QFontInfo(QFont(missing)).family());
}
