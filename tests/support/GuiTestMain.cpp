// main() of the window tests: one QApplication for the whole test program.
#include <QApplication>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "ThreadSanitizerSetup.h"

int main(int argc, char** argv) {
    SetUpTestEnvironment();
    QApplication app(argc, argv);
    platform::SetUpThreadSanitizer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
