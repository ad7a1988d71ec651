#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <vector>

#include "QrEncoder.h"
#include "Tool.h"

namespace {

// The codewords of a symbol, read back in placement order with the mask
// taken off.
std::vector<int> ReadCodewords(const QrEncoder& qr, int count) {
    std::vector<int> out;
    int bits = 0, value = 0;
    const int n = qr.Size();
    for (int right = n - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        for (int vert = 0; vert < n; ++vert)
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                const bool upward = ((right + 1) & 2) == 0;
                const int y = upward ? n - 1 - vert : vert;
                if (qr.Function(x, y) || int(out.size()) >= count) continue;
                value = (value << 1) | int(qr.Dark(x, y) != ((x + y) % 2 == 0));
                if (++bits == 8) {
                    out.push_back(value);
                    bits = value = 0;
                }
            }
    }
    return out;
}

// The 15 format bits next to the top-left finder, unmasked.
int FormatBits(const QrEncoder& qr) {
    int bits = 0;
    for (int i = 0; i <= 5; ++i) bits |= int(qr.Dark(8, i)) << i;
    bits |= int(qr.Dark(8, 7)) << 6;
    bits |= int(qr.Dark(8, 8)) << 7;
    bits |= int(qr.Dark(7, 8)) << 8;
    for (int i = 9; i < 15; ++i) bits |= int(qr.Dark(14 - i, 8)) << i;
    return bits ^ 0x5412;
}

TEST(QrEncoder, KnownCodewordsOfAVersionOneSymbol) {
    // Alphanumeric "HELLO WORLD" at 1-Q: the standard's worked data and
    // correction codewords.
    QrEncoder qr;
    int version = 1;
    ASSERT_TRUE(qr.EncodeData("HELLO WORLD", &version));
    EXPECT_EQ(version, 1);
    const std::vector<int> expected = {32,  91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17,  236,
                                       168, 72, 22, 82,  217, 54,  156, 0,  46, 15, 180, 122, 16};
    EXPECT_EQ(ReadCodewords(qr, 26), expected);
    EXPECT_EQ(FormatBits(qr) >> 10, (3 << 3) | 0);  // level Q, mask pattern 0
}

struct SizeCase {
    std::string text;
    int version;
};

class QrVersionTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(QrVersionTest, TakesTheSmallestVersionFromFourThatHoldsTheText) {
    QrEncoder qr;
    int version = 4;
    ASSERT_TRUE(qr.EncodeData(GetParam().text, &version));
    EXPECT_EQ(version, GetParam().version);
    EXPECT_EQ(qr.Size(), 4 * version + 17);
    EXPECT_EQ(FormatBits(qr) >> 10, (3 << 3) | 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QrVersionTest,
    ::testing::Values(SizeCase{"abc", 4}, SizeCase{std::string(46, 'a'), 4},
                      SizeCase{std::string(47, 'a'), 5},
                      // numeric: 111 digits fill version 4, alphanumeric 67 characters
                      SizeCase{std::string(111, '7'), 4}, SizeCase{std::string(112, '7'), 5},
                      SizeCase{std::string(67, 'Q'), 4}, SizeCase{std::string(68, 'Q'), 5},
                      // a long digit run in a byte text gets its own segment
                      SizeCase{std::string(20, 'a') + std::string(45, '1'), 4},
                      SizeCase{std::string(127, 'z'), 9}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(QrEncoder, Utf8GoesIntoByteModeMarkedAsUtf8AndOnlyShiftJisIntoKanjiMode) {
    const struct {
        const char* text;
        std::vector<int> first;  // the first codewords
    } cases[] = {
        // "中" in UTF-8: ECI 26 (0111 00011010), byte mode (0100), 3 bytes,
        // E4 B8 AD; the old reading took E4 B8 for a Kanji pair
        {"\xE4\xB8\xAD", {0x71, 0xA4, 0x03, 0xE4, 0xB8, 0xAD}},
        // "カ" in Shift JIS: Kanji mode (1000), one character, 0x834A as 13 bits
        {"\x83\x4A", {0x80, 0x10, 0xC5, 0x00}},
        // ASCII needs no ECI: byte mode, 3 bytes
        {"abc", {0x40, 0x36, 0x16, 0x26}},
    };
    for (const auto& c : cases) {
        QrEncoder qr;
        int version = 1;  // one block: the codewords are placed in their order
        ASSERT_TRUE(qr.EncodeData(c.text, &version));
        ASSERT_EQ(version, 1);
        const std::vector<int> codewords = ReadCodewords(qr, int(c.first.size()));
        EXPECT_EQ(codewords, c.first) << c.text;
    }
}

TEST(QrEncoder, RefusesEmptyTextAndTextBeyondVersionForty) {
    QrEncoder qr;
    int version = 4;
    EXPECT_FALSE(qr.EncodeData("", &version));
    EXPECT_FALSE(qr.EncodeData(std::string(1700, 'a'), &version));
    EXPECT_EQ(version, 4);
    EXPECT_TRUE(qr.EncodeData(std::string(1600, 'a'), &version));  // 40-Q holds 1663 bytes
    EXPECT_EQ(version, 40);
}

uint32_t Le32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

class QrBitmapTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::string Folder() { return folder.path().toStdString(); }
    QByteArray Read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The pixel at column x, row y from the top of the picture.
    static uint16_t Pixel(const QByteArray& b, int x, int y) {
        const int w = int(Le32(b, 18)), h = int(Le32(b, 22));
        const int at = 54 + ((h - 1 - y) * w + x) * 2;
        return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
    }
};

TEST_F(QrBitmapTest, VersionFourFileLayout) {
    std::string path;
    ASSERT_TRUE(Tool::MakeQrBitmap("FWC0A7Q3M9K2L8P1", Folder(), path));
    EXPECT_EQ(path, Folder() + "/QR_temp1.bmp");
    const QByteArray b = Read(path);
    ASSERT_EQ(b.size(), 3838);
    const unsigned char header[54] = {'B', 'M', 0xFE, 0x0E, 0, 0,  0, 0, 0,    0,    54, 0, 0,
                                      0,   40,  0,    0,    0, 44, 0, 0, 0,    43,   0,  0, 0,
                                      1,   0,   16,   0,    0, 0,  0, 0, 0xC8, 0x0E, 0};
    EXPECT_EQ(std::memcmp(b.constData(), header, 38), 0);
    for (int i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;

    QrEncoder qr;
    int version = 4;
    ASSERT_TRUE(qr.EncodeData("FWC0A7Q3M9K2L8P1", &version));
    // Every pixel: the margin light, each module where it belongs, upright.
    for (int y = 0; y < 43; ++y)
        for (int x = 0; x < 44; ++x) {
            const bool inside = x >= 5 && x < 38 && y >= 5 && y < 38;
            const bool dark = inside && qr.Dark(x - 5, y - 5);
            ASSERT_EQ(Pixel(b, x, y), dark ? 0x0821 : 0xFFFF) << x << "," << y;
        }
    // The three finder patterns' corners: top-left, top-right, bottom-left.
    EXPECT_EQ(Pixel(b, 5, 5), 0x0821);
    EXPECT_EQ(Pixel(b, 37, 5), 0x0821);
    EXPECT_EQ(Pixel(b, 5, 37), 0x0821);
    EXPECT_EQ(Pixel(b, 37, 37) == 0x0821, qr.Dark(32, 32));
}

TEST_F(QrBitmapTest, FortySevenLettersMakeTheVersionFivePicture) {
    std::string path;
    ASSERT_TRUE(Tool::MakeQrBitmap(std::string(46, 'a'), Folder(), path));
    EXPECT_EQ(Le32(Read(path), 18), 44u);
    ASSERT_TRUE(
        Tool::MakeQrBitmap(std::string(47, 'a'), Folder(), path));  // overwrites the same file
    const QByteArray b = Read(path);
    EXPECT_EQ(Le32(b, 18), 48u);
    EXPECT_EQ(Le32(b, 22), 47u);
    EXPECT_EQ(b.size(), 54 + 48 * 47 * 2);
}

TEST_F(QrBitmapTest, AFailureIsReportedNotHiddenBehindTheLastPicture) {
    std::string path;
    ASSERT_TRUE(Tool::MakeQrBitmap("first", Folder(), path));
    EXPECT_FALSE(Tool::MakeQrBitmap("", Folder(), path));
    EXPECT_FALSE(Tool::MakeQrBitmap(std::string(128, 'a'), Folder(), path));
    EXPECT_FALSE(Tool::MakeQrBitmap("x", Folder() + "/missing/folder", path));
    int width = 33, height = 33;
    EXPECT_EQ(WriteQrBitmap(nullptr, path.c_str(), 4, &width, &height), -1);
    EXPECT_EQ(WriteQrBitmap("x", nullptr, 4, &width, &height), -1);
}

}  // namespace
