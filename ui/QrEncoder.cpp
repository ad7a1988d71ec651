/*
 * Turns a byte string into a QR symbol of level Q with mask 0 and writes it as a 16-bit bitmap.
 * EncodeData cuts the text into runs by mode, then takes the versions upward from the one asked
 * for, merging the runs anew for each, until the bits fit. The padded bits get their correction
 * codewords and are drawn into m_modules. Drawing depends on order: function patterns are marked
 * in m_function first, because placing the codewords and masking both step around the marked
 * modules. WriteQrBitmap runs the whole path and saves the result.
 */
#include "QrEncoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Level Q of the standard's block structure: correction codewords per block
// and the number of blocks, by version.
constexpr int kEccPerBlock[41] = {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24,
                                  20, 30, 24, 28, 28, 26, 30, 28, 30, 30, 30, 30, 28, 30,
                                  30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
constexpr int kBlocks[41] = {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12,
                             16, 12, 17, 16, 18, 21, 20, 23, 23, 25, 27, 29, 34, 34,
                             35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68};

// A character's position is its value in alphanumeric mode: '0' is 0, 'A' is 10 and ':' is 44.
// Reordering the string would change the encoded text.
constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// The order matters: Wider picks the larger of the first three, and the values index kModeBits and
// the width table in CountBits.
enum Mode { kNumeric = 0, kAlnum = 1, kByte = 2, kKanji = 3 };
constexpr int kModeBits[4] = {0x1, 0x2, 0x4, 0x8};

// Counts the modules left for codewords once the function patterns are taken out. Version 1 gives
// (16 + 128) * 1 + 64 = 208, or 26 codewords. Version 2 gives 384 - 25 = 359, or 44 codewords with
// 7 modules over. From version 7 on, the two version blocks of 18 modules cost another 36.
int RawModules(int version) {
    int result = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int align = version / 7 + 2;
        result -= (25 * align - 10) * align - 55;
        if (version >= 7) result -= 36;
    }
    return result;
}

// Version 1 has 26 codewords in all and one block with 13 for correction, which leaves 13 for
// data.
int DataCodewords(int version) {
    return RawModules(version) / 8 - kEccPerBlock[version] * kBlocks[version];
}

// The count field widens at versions 10 and 27, so the cost of a segment depends on the version.
int CountBits(Mode mode, int version) {
    static constexpr int kWidths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    const int group = version <= 9 ? 0 : (version <= 26 ? 1 : 2);
    return kWidths[mode][group];
}

// A trail byte of 0x7F passes here although Shift JIS has none; Runs asks only after MayUseKanji
// has ruled such texts out.
bool IsKanjiPair(unsigned char a, unsigned char b) {
    if (a >= 0x81 && a <= 0x9F) return b >= 0x40 && b <= 0xFC;
    if (a >= 0xE0 && a <= 0xEB) return b >= 0x40 && b <= 0xBF;
    return false;
}

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // These four lead bytes narrow the second byte: after 0xE0 or 0xF0 a lower one would
            // be an overlong form, after 0xED a higher one a surrogate, and after 0xF4 a higher
            // one would pass U+10FFFF.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t j = 1; j < length; ++j) {
            const auto b = static_cast<unsigned char>(text[i + j]);
            if (b < (j == 1 ? low : 0x80) || b > (j == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// True when text reads as Shift JIS from start to end: single bytes (ASCII
// and half-width katakana) and double-byte characters.
bool IsShiftJis(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || i + 1 == text.size())
            return false;
        // The trail byte is consumed with its lead, so it is not judged as a character of its own.
        // A lead byte at the very end of the text has already failed above.
        const auto b = static_cast<unsigned char>(text[++i]);
        if (b < 0x40 || b == 0x7F || b > 0xFC) return false;
    }
    return true;
}

// Kanji mode carries Shift JIS pairs, and a reader turns them into text as
// Shift JIS. UTF-8 bytes often look like such pairs (most Chinese characters
// start with one), so a text that is UTF-8 goes into byte mode whole; only a
// text that is Shift JIS and not UTF-8 gets Kanji segments.
bool MayUseKanji(const std::string& text) {
    return !IsUtf8(text) && IsShiftJis(text);
}

// A reader has to guess the character set of byte-mode data, and many bytes
// of UTF-8 text read as Shift JIS too. A UTF-8 text beyond ASCII therefore
// starts with the ECI designator of UTF-8 (26), which readers follow; ASCII
// reads the same in every set and needs none.
bool NeedsUtf8Eci(const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && IsUtf8(text);
}
constexpr int kEciMode = 0x7;
constexpr int kEciUtf8 = 26;
constexpr int kEciBits = 4 + 8;  // mode indicator and a one-byte designator

// The segments of a text lie end to end in order, which lets Merge join two neighbours by adding
// their lengths.
struct Segment {
    Mode mode;
    size_t begin;
    size_t length;  // bytes of the text
};

// The count field holds pairs in Kanji mode and bytes in byte mode, so a UTF-8 character of three
// bytes counts as three.
int Characters(const Segment& s) {
    return s.mode == kKanji ? int(s.length / 2) : int(s.length);
}

// Must agree bit for bit with what AppendSegment writes, since EncodeData chooses the version by
// this sum. Eight digits take 10 * 2 + 7 = 27 bits; five alphanumeric characters take 11 * 2 + 6 =
// 28.
int DataBits(Mode mode, int characters) {
    switch (mode) {
        case kNumeric:
            return 10 * (characters / 3) + (characters % 3 == 1 ? 4 : characters % 3 == 2 ? 7 : 0);
        case kAlnum:
            return 11 * (characters / 2) + 6 * (characters % 2);
        case kByte:
            return 8 * characters;
        case kKanji:
            return 13 * characters;
    }
    return 0;
}

int SegmentBits(const Segment& s, int version) {
    return 4 + CountBits(s.mode, version) + DataBits(s.mode, Characters(s));
}

// The mode that can carry both: numeric fits in alphanumeric, everything in
// bytes, and Kanji only with Kanji.
Mode Wider(Mode a, Mode b) {
    if (a == b) return a;
    if (a == kKanji || b == kKanji) return kByte;
    return std::max(a, b);
}

std::vector<Segment> Runs(const std::string& text) {
    std::vector<Segment> runs;
    // Decided once for the whole text, so that no part of a UTF-8 text can end up in Kanji mode.
    const bool kanji = MayUseKanji(text);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        Mode mode;
        size_t length = 1;
        if (kanji && i + 1 < text.size() &&
            IsKanjiPair(c, static_cast<unsigned char>(text[i + 1]))) {
            mode = kKanji;
            length = 2;
        } else if (c >= '0' && c <= '9') {
            mode = kNumeric;
        } else if (c != 0 && std::strchr(kAlphanumeric, c)) {
            // A zero byte is kept out of this branch because strchr would find it as the string's
            // terminator; it goes into byte mode.
            mode = kAlnum;
        } else {
            mode = kByte;
        }
        if (!runs.empty() && runs.back().mode == mode)
            runs.back().length += length;
        else
            runs.push_back({mode, i, length});
        i += length;
    }
    return runs;
}

// Merges neighbours while one merge saves bits; never longer than the runs.
std::vector<Segment> Merge(std::vector<Segment> segments, int version) {
    // Each merge removes a segment and starts again from the left, so the loop ends. In version 1,
    // "A" and "1" cost 19 + 18 = 37 bits apart and 24 together, so they merge. An "a" before ten
    // digits costs 20 + 48 = 68 apart and 100 as bytes, so they stay apart.
    bool merged = true;
    while (merged && segments.size() > 1) {
        merged = false;
        for (size_t i = 0; i + 1 < segments.size(); ++i) {
            const Segment& a = segments[i];
            const Segment& b = segments[i + 1];
            const Segment both{Wider(a.mode, b.mode), a.begin, a.length + b.length};
            if (SegmentBits(both, version) < SegmentBits(a, version) + SegmentBits(b, version)) {
                segments[i] = both;
                segments.erase(segments.begin() + long(i) + 1);
                merged = true;
                break;
            }
        }
    }
    return segments;
}

// Collects bits with the highest of each value first. Bytes drops an incomplete last byte, so the
// caller has to fill up to a byte boundary beforehand.
class BitBuffer {
public:
    void Append(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) m_bits.push_back(((value >> i) & 1) != 0);
    }
    size_t Size() const { return m_bits.size(); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(m_bits.size() / 8, 0);
        for (size_t i = 0; i < out.size() * 8; ++i)
            if (m_bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> m_bits;
};

void AppendSegment(BitBuffer& bits, const Segment& s, const std::string& text, int version) {
    bits.Append(uint32_t(kModeBits[s.mode]), 4);
    bits.Append(uint32_t(Characters(s)), CountBits(s.mode, version));
    const char* p = text.data() + s.begin;
    switch (s.mode) {
        case kNumeric:
            for (size_t i = 0; i < s.length; i += 3) {
                const size_t n = std::min<size_t>(3, s.length - i);
                uint32_t value = 0;
                // Up to three digits become one number: "12345" is written as 123 in 10 bits and
                // 45 in 7.
                for (size_t j = 0; j < n; ++j) value = value * 10 + uint32_t(p[i + j] - '0');
                bits.Append(value, n == 3 ? 10 : n == 2 ? 7 : 4);
            }
            break;
        case kAlnum:
            for (size_t i = 0; i < s.length; i += 2) {
                const auto first = uint32_t(std::strchr(kAlphanumeric, p[i]) - kAlphanumeric);
                if (i + 1 < s.length) {
                    const auto second =
                        uint32_t(std::strchr(kAlphanumeric, p[i + 1]) - kAlphanumeric);
                    // The largest pair is 44 * 45 + 44 = 2024, which fits in 11 bits. "AC" gives
                    // 10 * 45 + 12 = 462.
                    bits.Append(first * 45 + second, 11);
                } else {
                    bits.Append(first, 6);
                }
            }
            break;
        case kByte:
            for (size_t i = 0; i < s.length; ++i) bits.Append(static_cast<unsigned char>(p[i]), 8);
            break;
        case kKanji:
            for (size_t i = 0; i < s.length; i += 2) {
                uint32_t code = (uint32_t(static_cast<unsigned char>(p[i])) << 8) |
                                static_cast<unsigned char>(p[i + 1]);
                // Closes the gap between the two lead byte ranges, so that the packed value fits
                // 13 bits. The highest pair, 0xEBBF, becomes 0x2A7F and then 42 * 192 + 127 =
                // 8191, the largest such value.
                code -= code <= 0x9FFC ? 0x8140 : 0xC140;
                bits.Append((code >> 8) * 0xC0 + (code & 0xFF), 13);
            }
            break;
    }
}

// Multiplies in the field of 256 elements reduced by 0x11D, taking the bits of y from the top.
// Whenever the doubling carries out of the byte, the reduction brings it back: 0x80 times 2 is
// 0x100 ^ 0x11D = 0x1D.
uint8_t Multiply(uint8_t x, uint8_t y) {
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return uint8_t(z);
}

// Builds the product of (x - 2^i) for i below degree, highest power first and without the leading
// 1. Degree 2 goes from {0, 1} through {1, 1} to {3, 2}, meaning x^2 + 3x + 2. The degree must be
// at least 1.
std::vector<uint8_t> Divisor(int degree) {
    std::vector<uint8_t> result(size_t(degree), 0);
    result.back() = 1;
    uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (size_t j = 0; j < result.size(); ++j) {
            result[j] = Multiply(result[j], root);
            if (j + 1 < result.size()) result[j] ^= result[j + 1];
        }
        root = Multiply(root, 0x02);
    }
    return result;
}

// Long division with result as a shift register: each data byte cancels the leading term, and what
// remains at the end is the block's correction codewords. Since the divisor's leading 1 is left
// out, the register shifts before the divisor is added.
std::vector<uint8_t> Remainder(const uint8_t* data, int length,
                               const std::vector<uint8_t>& divisor) {
    std::vector<uint8_t> result(divisor.size(), 0);
    for (int i = 0; i < length; ++i) {
        const uint8_t factor = data[i] ^ result[0];
        result.erase(result.begin());
        result.push_back(0);
        for (size_t j = 0; j < result.size(); ++j) result[j] ^= Multiply(divisor[j], factor);
    }
    return result;
}

// Splits data into the version's blocks, adds each block's correction
// codewords and interleaves both as the standard lays them out.
std::vector<uint8_t> AddEccAndInterleave(const std::vector<uint8_t>& data, int version) {
    // The data must be exactly DataCodewords(version) long, which the padding in EncodeData
    // ensures. Version 5 has 134 codewords in 4 blocks: 134 % 4 = 2, so two blocks are short with
    // 33 - 18 = 15 data codewords and two have 16, together 62.
    const int blocks = kBlocks[version];
    const int eccLength = kEccPerBlock[version];
    const int raw = RawModules(version) / 8;
    const int shortBlocks = blocks - raw % blocks;
    const int shortLength = raw / blocks;  // data and correction of a short block
    const std::vector<uint8_t> divisor = Divisor(eccLength);
    std::vector<std::vector<uint8_t>> dataBlocks, eccBlocks;
    size_t at = 0;
    for (int i = 0; i < blocks; ++i) {
        const int length = shortLength - eccLength + (i < shortBlocks ? 0 : 1);
        dataBlocks.emplace_back(data.begin() + long(at), data.begin() + long(at) + length);
        eccBlocks.push_back(Remainder(dataBlocks.back().data(), length, divisor));
        at += size_t(length);
    }
    std::vector<uint8_t> out;
    // The bound is inclusive because the longer blocks have one more codeword; the size test skips
    // the short blocks in that last round.
    for (size_t i = 0; i <= size_t(shortLength - eccLength); ++i)
        for (const auto& block : dataBlocks)
            if (i < block.size()) out.push_back(block[i]);
    for (int i = 0; i < eccLength; ++i)
        for (const auto& block : eccBlocks) out.push_back(block[size_t(i)]);
    return out;
}

std::vector<int> AlignmentPositions(int version) {
    if (version == 1) return {};
    const int count = version / 7 + 2;
    const int size = version * 4 + 17;
    // The division comes before the doubling to keep the step even. Version 7 gives 35 / 4 * 2 =
    // 16 and the positions 6, 22, 38. Version 32 is an exception: the formula would give 28.
    const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    std::vector<int> result(size_t(count), 0);
    result[0] = 6;
    for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step) result[size_t(i)] = pos;
    return result;
}

}  // namespace

// Rows are kMaxSize apart whatever the symbol's size, so each access to these arrays must use the
// same stride. The coordinates are not checked. A function mark is never cleared here, only by
// EncodeData before it draws.
void QrEncoder::Set(int x, int y, bool dark, bool function) {
    m_modules[y * kMaxSize + x] = dark ? 1 : 0;
    if (function) m_function[y * kMaxSize + x] = 1;
}

// The version passed in is the smallest one to try, held to 1 .. 40; null starts at 1. It receives
// the version used. For empty data, or data too long for version 40, the result is false and both
// the version and the symbol stay as they were.
bool QrEncoder::EncodeData(const std::string& data, int* version) {
    if (data.empty()) return false;
    const int first = std::clamp(version ? *version : 1, 1, 40);
    const std::vector<Segment> runs = Runs(data);
    const bool eci = NeedsUtf8Eci(data);
    for (int v = first; v <= 40; ++v) {
        const std::vector<Segment> segments = Merge(runs, v);
        size_t total = eci ? kEciBits : 0;
        for (const Segment& s : segments) total += size_t(SegmentBits(s, v));
        const size_t capacity = size_t(DataCodewords(v)) * 8;
        if (total > capacity) continue;

        BitBuffer bits;
        if (eci) {
            bits.Append(kEciMode, 4);
            bits.Append(kEciUtf8, 8);
        }
        for (const Segment& s : segments) AppendSegment(bits, s, data, v);
        // Up to four zero bits end the data, fewer when the capacity is nearly used up. The
        // capacity is a whole number of bytes, so filling the last byte cannot pass it. "12" in
        // version 1 takes 21 bits, then 25, then 32, and nine pad bytes complete the 104.
        bits.Append(0, int(std::min<size_t>(4, capacity - bits.Size())));
        bits.Append(0, int((8 - bits.Size() % 8) % 8));
        for (uint32_t pad = 0xEC; bits.Size() < capacity; pad ^= 0xEC ^ 0x11) bits.Append(pad, 8);

        m_version = v;
        m_size = v * 4 + 17;
        m_modules.fill(0);
        m_function.fill(0);
        // Needs m_version and m_size set and both arrays cleared, and must run before
        // DrawCodewords and ApplyMask0, which read the marks it leaves.
        DrawFunctionPatterns();
        const std::vector<uint8_t> codewords = AddEccAndInterleave(bits.Bytes(), v);
        DrawCodewords(codewords.data(), int(codewords.size()));
        ApplyMask0();
        DrawFormatBits();
        if (version) *version = v;
        return true;
    }
    return false;
}

void QrEncoder::DrawFunctionPatterns() {
    for (int i = 0; i < m_size; ++i) {
        Set(6, i, i % 2 == 0, true);
        Set(i, 6, i % 2 == 0, true);
    }
    // The finder patterns go over the ends of the timing lines drawn above. Distance 2 is the
    // light ring; distance 4 is the light separator, which is clipped where it would leave the
    // symbol.
    const int centres[3][2] = {{3, 3}, {m_size - 4, 3}, {3, m_size - 4}};
    for (const auto& c : centres)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = c[0] + dx, y = c[1] + dy;
                if (x < 0 || x >= m_size || y < 0 || y >= m_size) continue;
                const int dist = std::max(std::abs(dx), std::abs(dy));
                Set(x, y, dist != 2 && dist != 4, true);
            }
    const std::vector<int> align = AlignmentPositions(m_version);
    const size_t n = align.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            // These three corners already hold finder patterns. Version 1 has no positions, so
            // neither loop runs.
            if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    Set(align[i] + dx, align[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1,
                        true);
        }
    DrawFormatBits();  // reserves the format areas; drawn again after the mask
    DrawVersion();
}

void QrEncoder::DrawFormatBits() {
    const int data = (3 << 3) | 0;  // level Q, mask pattern 0
    int rem = data;
    // Appends a ten-bit remainder to the five data bits. For 24 it is 0x14D, so the bits are
    // 0x614D ^ 0x5412 = 0x355F; they are the same for every symbol while level and mask are fixed.
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    const int bits = ((data << 10) | rem) ^ 0x5412;
    auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i) Set(8, i, bit(i), true);
    // The first copy bends round the top left finder and jumps over row 6 and column 6, which
    // belong to the timing lines. The second copy is split between the other two finders.
    Set(8, 7, bit(6), true);
    Set(8, 8, bit(7), true);
    Set(7, 8, bit(8), true);
    for (int i = 9; i < 15; ++i) Set(14 - i, 8, bit(i), true);
    for (int i = 0; i < 8; ++i) Set(m_size - 1 - i, 8, bit(i), true);
    for (int i = 8; i < 15; ++i) Set(8, m_size - 15 + i, bit(i), true);
    Set(8, m_size - 8, true, true);
}

void QrEncoder::DrawVersion() {
    if (m_version < 7) return;
    int rem = m_version;
    // Twelve check bits follow the six of the version: version 7 gives 0x7C94. The 18 bits are
    // drawn twice, mirrored across the diagonal, beside the top right and bottom left finders.
    for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    const long bits = (long(m_version) << 12) | rem;
    for (int i = 0; i < 18; ++i) {
        const bool dark = ((bits >> i) & 1) != 0;
        const int a = m_size - 11 + i % 3, b = i / 3;
        Set(a, b, dark, true);
        Set(b, a, dark, true);
    }
}

void QrEncoder::DrawCodewords(const uint8_t* codewords, int count) {
    int i = 0;
    for (int right = m_size - 1; right >= 1; right -= 2) {
        // Column 6 is a timing line, so the strips of two columns move one to the left from here
        // on. The direction below still alternates: the strip at 8 runs upward and the one at 5
        // downward.
        if (right == 6) right = 5;
        for (int vert = 0; vert < m_size; ++vert)
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                const bool upward = ((right + 1) & 2) == 0;
                const int y = upward ? m_size - 1 - vert : vert;
                // Modules left over after the last codeword stay light, as cleared by EncodeData,
                // until the mask is applied; version 2 has seven of them.
                if (m_function[y * kMaxSize + x] || i >= count * 8) continue;
                Set(x, y, ((codewords[i >> 3] >> (7 - (i & 7))) & 1) != 0, false);
                ++i;
            }
    }
}

// Flipping is its own inverse, so this must run exactly once for each symbol.
void QrEncoder::ApplyMask0() {
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x)
            if (!m_function[y * kMaxSize + x] && (x + y) % 2 == 0) m_modules[y * kMaxSize + x] ^= 1;
}

// An empty folder also gets the slash, giving "/QR_temp1.bmp".
std::string MakeQrTempPath(const std::string& folder) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + "QR_temp1.bmp";
}

namespace {

// Writes the low byte first, as bitmap files expect: 0x0821 becomes 0x21, 0x08.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

// Returns 0 once the file is written and closed, else -1. The text is read up to its first zero
// byte. Width and height are changed only when a larger version than the one asked for was needed.
int WriteQrBitmap(const char* text, const char* path, int version, int* width, int* height) {
    if (!text || !path || !width || !height) return -1;
    QrEncoder qr;
    const int asked = version;
    if (!qr.EncodeData(text, &version)) {
        std::printf("<pnlog> qr.EncodeData failed\n");
        return -1;
    }
    if (version > asked) {
        // Keeps the whole pixels per module and applies them to the larger side. Going from
        // version 1 to 2, a width of 210 is 10 pixels a module and becomes 25 * 10 = 250.
        const int oldSide = 4 * asked + 17, newSide = 4 * version + 17;
        *width = newSide * (*width / oldSide);
        *height = newSide * (*height / oldSide);
    }
    const int n = qr.Size();
    // The symbol gets a light border of five modules, plus one extra column on the right. That
    // makes W = 4 * version + 28, a multiple of 4, so rows of two-byte pixels end on the four-byte
    // boundary a bitmap needs without padding. A changed margin must keep W even.
    const int W = n + 11, H = n + 10;
    const uint32_t imageSize = uint32_t(W * H * 2);
    std::vector<uint8_t> file;
    file.reserve(54 + imageSize);
    // A file header of 14 bytes and an information header of 40 make up the 54 bytes before the
    // pixels.
    file.push_back('B');
    file.push_back('M');
    Put32(file, 54 + imageSize);
    Put32(file, 0);
    Put32(file, 54);
    Put32(file, 40);
    Put32(file, uint32_t(W));
    Put32(file, uint32_t(H));
    Put16(file, 1);
    Put16(file, 16);
    Put32(file, 0);
    Put32(file, imageSize);
    for (int i = 0; i < 4; ++i) Put32(file, 0);
    for (int row = H - 1; row >= 0; --row)  // bottom row first
        for (int column = 0; column < W; ++column) {
            const int x = column - 5, y = row - 5;
            const bool dark = x >= 0 && x < n && y >= 0 && y < n && qr.Dark(x, y);
            Put16(file, dark ? 0x0821 : 0xFFFF);
        }
    FILE* out = std::fopen(path, "wb");
    if (!out) return -1;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Closing writes out what is still buffered and can fail even after a full fwrite, so both
    // results count. The file is closed either way.
    const bool closed = std::fclose(out) == 0;
    return written && closed ? 0 : -1;
}
