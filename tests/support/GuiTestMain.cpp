// main() of the window tests: one QApplication for the whole test program.
#include <QApplication>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "TextDirectionStyle.h"
#include "ThreadSanitizerSetup.h"

int main(int argc, char** argv) {
    SetUpTestEnvironment();
    QApplication app(argc, argv);
    TextDirectionStyle::Install();  // as the program's main() does
    platform::SetUpThreadSanitizer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
