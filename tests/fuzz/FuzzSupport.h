// What the fuzz targets share: a check that fails the run the way a sanitizer
// does (libFuzzer keeps the input, the replay test fails), a reader that takes
// fields off the front of the fuzz input, and a scratch file for parsers that
// read only from a path.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Fails the input when cond is false. Unlike assert it stays in optimised
// builds, which is what the fuzzing build is.
#define FW_FUZZ_CHECK(cond)                                                                \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// Splits the input into fields. Every read succeeds: past the end it gives
// zeros and empty texts, so a target never needs to check the input's size.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    // A text of at most maxLength bytes, its length taken from the input.
    std::string text(size_t maxLength = 255) {
        const size_t length = std::min<size_t>(u8(), maxLength);
        return bytes(length);
    }
    std::string bytes(size_t count) {
        const size_t n = std::min(count, size_ - pos_);
        std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }
    std::string rest() { return bytes(size_ - pos_); }
    size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A file in a folder of this process's own that holds the given bytes; the
// same path every call, so a long fuzzing run leaves one file behind at most.
QString ScratchFile(const char* name, const QByteArray& bytes);

}  // namespace fuzz
