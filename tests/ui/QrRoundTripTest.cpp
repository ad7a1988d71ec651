// The QR pictures the device list shows, read back by an independent
// decoder (zbar), as a phone would: the picture file the encoder writes,
// enlarged to a few pixels a module with a quiet zone around it, must give
// back exactly the text it was made of.
#include <gtest/gtest.h>
#include <zbar.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "QrEncoder.h"

namespace {

using namespace zbar;  // zbar.h declares its C interface in this namespace for C++

uint32_t Le32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// A grey picture (one byte a pixel, 0 dark, 255 light).
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The 16-bit picture file, each pixel scale x scale, inside a light border
// of border pixels.
Grey Enlarged(const QByteArray& file, int scale, int border) {
    const int w = int(Le32(file, 18)), h = int(Le32(file, 22));
    Grey out;
    out.width = w * scale + 2 * border;
    out.height = h * scale + 2 * border;
    out.pixels.assign(size_t(out.width) * size_t(out.height), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int at = 54 + ((h - 1 - y) * w + x) * 2;  // bottom row first
            const uint16_t pixel = uint16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
            if (pixel == 0xFFFF) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    out.pixels[size_t(border + y * scale + dy) * size_t(out.width) +
                               size_t(border + x * scale + dx)] = 0;
        }
    return out;
}

// The text of the one QR symbol zbar finds in the picture, as zbar hands it
// to an application (UTF-8); nullopt when it finds none.
std::optional<std::string> Scan(const Grey& picture) {
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(picture.width), unsigned(picture.height));
    zbar_image_set_data(image, picture.pixels.data(), picture.pixels.size(), nullptr);
    std::optional<std::string> text;
    if (zbar_scan_image(scanner, image) > 0) {
        const zbar_symbol_t* symbol = zbar_image_first_symbol(image);
        if (symbol && zbar_symbol_get_type(symbol) == ZBAR_QRCODE)
            text.emplace(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return text;
}

class QrRoundTrip : public ::testing::Test {
protected:
    // Writes the picture of text as the device list does (version 4 asked
    // for, one pixel a module) and reads it back; version gets the version
    // the encoder chose.
    std::optional<std::string> WriteAndScan(const std::string& text, int* version) {
        const std::string path = folder.filePath("QR_temp1.bmp").toStdString();
        int width = 33, height = 33;
        if (WriteQrBitmap(text.c_str(), path.c_str(), 4, &width, &height) != 0) return std::nullopt;
        *version = (width - 17) / 4;  // one pixel a module
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return Scan(Enlarged(file.readAll(), 4, 16));
    }
    QTemporaryDir folder;
};

// A cloud-id-like text of n characters: letters of both cases, digits and
// dashes, so that runs of several modes meet and merge.
std::string CloudId(size_t n) {
    static const char kChars[] = "FWc7a-19Q0d2kZ84-mX3p6Lr5";
    std::string id;
    for (size_t i = 0; i < n; ++i) id += kChars[(i * 7 + i / 5) % (sizeof kChars - 1)];
    return id;
}

TEST_F(QrRoundTrip, AsciiIdsAtEachVersionFromFourToTen) {
    // For each version the longest id that still fits it: every codeword of
    // the symbol carries data.
    size_t length = 1;
    for (int wanted = 4; wanted <= 10; ++wanted) {
        QrEncoder qr;
        int version = 4;
        while (true) {
            version = 4;
            ASSERT_TRUE(qr.EncodeData(CloudId(length + 1), &version));
            if (version > wanted) break;
            ++length;
        }
        const std::string id = CloudId(length);
        int used = 0;
        const std::optional<std::string> scanned = WriteAndScan(id, &used);
        EXPECT_EQ(used, wanted) << id;
        ASSERT_TRUE(scanned.has_value()) << "version " << wanted << ": " << id;
        EXPECT_EQ(*scanned, id) << "version " << wanted;
    }
}

TEST_F(QrRoundTrip, NonAsciiUtf8IdsComeBackAsTheSameCharacters) {
    for (const char* id : {u8"云台摄像机-前门01", u8"仓库二号录像机", u8"Kamera-Größe-ÄÖÜ"}) {
        int version = 0;
        const std::optional<std::string> scanned = WriteAndScan(id, &version);
        ASSERT_TRUE(scanned.has_value()) << id;
        EXPECT_EQ(*scanned, id);
    }
}

TEST_F(QrRoundTrip, ShiftJisTextStillUsesKanjiMode) {
    // "カメラ" in Shift JIS is three Kanji-mode characters; the reader turns
    // them into the same characters in UTF-8.
    const std::string sjis = "\x83\x4A\x83\x81\x83\x89";
    int version = 0;
    const std::optional<std::string> scanned = WriteAndScan(sjis, &version);
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(*scanned, u8"カメラ");
}

}  // namespace
