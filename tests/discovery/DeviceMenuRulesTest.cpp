/*
 * Checks the rules that decide what a device row's menu offers and the text helpers its commands
 * use, all as plain functions without a window. BuildMenu takes a device record, a column and a
 * mode flag and returns entries that may hold children; Commands flattens them to command numbers,
 * which are compared in order. The remaining tests feed edge values to the helpers for command
 * numbers, web addresses, fixed buffers, export names and QR pictures.
 */
#include <gtest/gtest.h>

#include "DeviceMenuRules.h"
#include "DeviceRecord.h"

using namespace devmenu;

namespace {

// One row and the flat list of commands its menu must give. The order in expected counts, since
// whole vectors are compared. The name becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct MenuCase {
    const char* name;
    int activation;
    bool camera;
    int capability;
    bool modelMode;
    int column;
    std::vector<int> expected;
};

// Only the TEST_P below uses this fixture. The plain TESTs share its name but derive from
// testing::Test, and the Kinds/ prefix keeps the two suites apart.
class DeviceMenuTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(DeviceMenuTest, OffersTheEntriesOfTheRowsKind) {
    const MenuCase& c = GetParam();
    DeviceRecord device;
    device.activation = c.activation;
    device.isCamera = c.camera ? 1 : 0;
    device.capability = c.capability;
    EXPECT_EQ(Commands(BuildMenu(device, c.column, c.modelMode)), c.expected);
}

// Activation 1 (supported, not done) leaves only copy and activate, while 0 (no support) gives the
// same full menu as 3. A click in the login state column drops kCopy. kModifyModel appears for
// capability 1 with modelMode on, and is gone with the mode off or with capability 0x8, where the
// lowest bit is clear.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeviceMenuTest,
    ::testing::Values(
        MenuCase{"ActivatedCamera",
                 3,
                 true,
                 0,
                 true,
                 1,
                 {kLogin, kNetwork, kMainStream, kSubStream, kOpenWeb, kExport, kCopy}},
        MenuCase{"Recorder",
                 3,
                 false,
                 0,
                 true,
                 1,
                 {kLogin, kNetwork, kOpenWeb, kExport, kChannelSetting, kCopy}},
        MenuCase{"NotActivated", 1, true, 1, true, 1, {kCopy, kActivate}},
        MenuCase{"NotActivatedLoginCell", 1, true, 1, true, kLoginStateColumn, {kActivate}},
        MenuCase{"NoActivationSupport",
                 0,
                 false,
                 0,
                 true,
                 2,
                 {kLogin, kNetwork, kOpenWeb, kExport, kChannelSetting, kCopy}},
        MenuCase{
            "ServiceModeOn",
            3,
            true,
            1,
            true,
            1,
            {kLogin, kNetwork, kMainStream, kSubStream, kOpenWeb, kExport, kModifyModel, kCopy}},
        MenuCase{"ServiceModeOff",
                 3,
                 true,
                 1,
                 false,
                 1,
                 {kLogin, kNetwork, kMainStream, kSubStream, kOpenWeb, kExport, kCopy}},
        MenuCase{"ModelCapabilityClear",
                 3,
                 true,
                 0x8,
                 true,
                 1,
                 {kLogin, kNetwork, kMainStream, kSubStream, kOpenWeb, kExport, kCopy}},
        MenuCase{"ActivatedLoginCell",
                 3,
                 false,
                 0,
                 true,
                 kLoginStateColumn,
                 {kLogin, kNetwork, kOpenWeb, kExport, kChannelSetting}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parent entry carries command 0, which is no command number, so Commands lists just its two
// children in its place. The ASSERTs on the sizes come first because the indexing after them would
// otherwise read past the vectors.
TEST(DeviceMenuTest, PreviewIsASubMenuWithBothStreams) {
    DeviceRecord camera;
    camera.activation = 3;
    camera.isCamera = 1;
    const std::vector<MenuEntry> menu = BuildMenu(camera, 1, false);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[2].command, 0);
    EXPECT_STREQ(menu[2].key, "tx.Preview");
    ASSERT_EQ(menu[2].children.size(), 2u);
    EXPECT_STREQ(menu[2].children[0].key, "tx.Main_stream");
    EXPECT_STREQ(menu[2].children[1].key, "tx.Sub_stream");
}

// Both ends of the range 3001 to 3010 and their outer neighbours, plus the 0 that a sub menu's
// parent carries.
TEST(DeviceMenuTest, OnlyTheTenCommandNumbersCount) {
    EXPECT_FALSE(IsCommand(0));
    EXPECT_FALSE(IsCommand(3000));
    EXPECT_TRUE(IsCommand(3001));
    EXPECT_TRUE(IsCommand(3010));
    EXPECT_FALSE(IsCommand(3011));
}

TEST(DeviceMenuTest, OnlyDottedIPv4AddressesOpenAWebPage) {
    for (const char* good : {"192.168.2.113", "0.0.0.0", "255.255.255.255", "127.0.0.1"})
        EXPECT_TRUE(IsDottedIPv4(good)) << good;
    // Near misses: wrong number of parts, a part above 255 or empty, blanks around the address,
    // and text behind it. "0001.2.3.4" is refused for its extra digits although its value would
    // fit.
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", " 1.2.3.4", "1..2.3", "1.2.3.4;x",
          "0001.2.3.4", "a.b.c.d", "1.2.3.-4", "fe80::1", "1.2.3.4/x"})
        EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
    // The given port is used for http only; with the flag false the address gets https and 443,
    // and "8080" is ignored. An address with text behind it gives an empty string.
    EXPECT_EQ(WebPageAddress("10.0.0.5", "8080", true), "http://10.0.0.5:8080");
    EXPECT_EQ(WebPageAddress("10.0.0.5", "8080", false), "https://10.0.0.5:443");
    EXPECT_EQ(WebPageAddress("10.0.0.5 & calc", "80", true), "");
}

TEST(DeviceMenuTest, AFullBufferWithoutTerminatorIsReadToItsSizeOnly) {
    // All eight bytes are letters, so a read that waits for a NUL would run past the array. In the
    // second buffer the NUL at index 2 ends the text before the size does.
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(BoundedText(buffer, sizeof buffer), "abcdefgh");
    char shorter[8] = {'a', 'b', 0, 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(BoundedText(shorter, sizeof shorter), "ab");
}

TEST(DeviceMenuTest, ExportNameIsTheNamePartAndTheTimeStamp) {
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so month 11 is December and the stamp
    // reads 20261207090503, with one-digit values padded to two.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    struct {
        std::string version;
        const char* expected;
    } cases[] = {
        {"V5.1.2 Build:20260101", "V5.1.2 .20261207090503"},  // the blank before "Build:" stays
        {"V5.1.2", ".20261207090503"},                        // no "Build:": no name part
        {"Build:20260101", ".20261207090503"},
        {"../../etc/x\\y Build:1", "....etcxy .20261207090503"},  // no way out of the chosen folder
        {"a\tb\nc\x01 Build:1", "abc .20261207090503"},
        {"V1 Build:2 Build:3", "V1 .20261207090503"},
        {"相机 Build:1", "相机 .20261207090503"},
    };
    // The name part is what stands before the first "Build:", so "V1 Build:2 Build:3" gives "V1 ".
    // Slashes, backslashes and control characters are dropped while dots stay, which turns
    // "../../etc/x\y " into "....etcxy ". The expected text is decoded as UTF-8 because of the
    // Chinese case.
    for (const auto& c : cases)
        EXPECT_EQ(ExportFileName(c.version, when), QString::fromUtf8(c.expected)) << c.version;
}

// 63 characters is the longest id accepted; one of 64 gets no picture rather than a cut one. The
// "-- --" shown for a missing text counts as no id.
TEST(DeviceMenuTest, QrPictureOnlyForAWholeCloudIdThatFits) {
    EXPECT_FALSE(WantsQrPicture(""));
    EXPECT_FALSE(WantsQrPicture("-- --"));
    EXPECT_TRUE(WantsQrPicture("ABC123"));
    EXPECT_TRUE(WantsQrPicture(std::string(63, 'a')));
    EXPECT_FALSE(WantsQrPicture(std::string(64, 'a')));
}

}  // namespace
