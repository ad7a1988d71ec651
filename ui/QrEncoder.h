// The QR code of a short text (ISO/IEC 18004, model 2) and the small 16-bit
// bitmap file the device list shows it from. Level Q and mask pattern 0
// always; the smallest version at or above the one asked for that holds the
// data. Numeric, alphanumeric, byte and Kanji (Shift JIS pairs) runs are each
// their own segment, and neighbours are merged while that saves bits. Kanji
// runs only in a text that is Shift JIS and not UTF-8: a UTF-8 text's other
// characters go into byte mode, so that a reader gets its bytes back, and a
// UTF-8 text beyond ASCII is marked as UTF-8 (ECI 26) so that a reader does
// not take those bytes for another character set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class QrEncoder {
public:
    static constexpr int kMaxSize = 177;

    // Encodes data at level Q, mask 0, at least *version (1..40), which is
    // set to the version used. False for an empty text or one that does not
    // fit version 40; the symbol is then unchanged.
    bool EncodeData(const std::string& data, int* version);

    int Version() const { return m_version; }
    // Modules per side: 4 x version + 17.
    int Size() const { return m_size; }
    // True for a dark module at column x, row y (from the top left).
    bool Dark(int x, int y) const { return m_modules[y * kMaxSize + x] != 0; }
    // True for a module of a function pattern or of the format or version
    // information (not data).
    bool Function(int x, int y) const { return m_function[y * kMaxSize + x] != 0; }

private:
    int m_version = 0;
    int m_size = 0;
    std::array<uint8_t, kMaxSize * kMaxSize> m_modules{};
    std::array<uint8_t, kMaxSize * kMaxSize> m_function{};

    void Set(int x, int y, bool dark, bool function);
    void DrawFunctionPatterns();
    void DrawFormatBits();
    void DrawVersion();
    void DrawCodewords(const uint8_t* codewords, int count);
    void ApplyMask0();
};

// The folder followed by "/QR_temp1.bmp" (one separator between them).
std::string MakeQrTempPath(const std::string& folder);

// Writes the QR picture of text to path: one pixel per module, a light
// margin of 5 pixels left, top and bottom and 6 on the right, 16 bits per
// pixel, bottom row first. version is the version asked for; width and height
// (one pixel per module at that version) are updated when a larger version
// was needed. 0 when the file was written, -1 otherwise.
int WriteQrBitmap(const char* text, const char* path, int version, int* width, int* height);
