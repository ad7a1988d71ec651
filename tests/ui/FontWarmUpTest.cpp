// The font list read on a thread of its own while the GUI thread measures
// text: in a program of its own, so that the font database starts empty.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include "FontWarmUp.h"

TEST(FontWarmUp, GuiThreadMeasuresWhileTheListIsRead) {
    int measured = 0;
    {
        FontDatabaseWarmUp warmUp;
        // At once, so that both threads ask for the font database together.
        measured = QFontMetrics(QFont()).height();
    }
    EXPECT_GT(measured, 0);
    EXPECT_EQ(QFontMetrics(QFont()).height(), measured);
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}
