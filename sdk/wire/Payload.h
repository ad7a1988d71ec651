// Little-endian payload building and bounds-checked reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

class PayloadWriter {
public:
    PayloadWriter& u8(uint8_t v);
    PayloadWriter& u16(uint16_t v);
    PayloadWriter& u32(uint32_t v);
    PayloadWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // Text with a 16-bit length; longer texts are cut at 65535 bytes.
    PayloadWriter& text(const std::string& v);
    // Bytes with a 32-bit length.
    PayloadWriter& blob(const void* data, size_t size);
    PayloadWriter& blob(const std::vector<uint8_t>& v) { return blob(v.data(), v.size()); }
    // Bytes of a size both sides know, without a length.
    PayloadWriter& raw(const void* data, size_t size);

    std::vector<uint8_t>& bytes() { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads fields in order. A read past the end, or a length that points past it,
// fails the reader: later reads return zeros and ok() stays false, so a
// decoder checks once at the end.
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit PayloadReader(const std::vector<uint8_t>& v) : PayloadReader(v.data(), v.size()) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    std::string text();
    std::vector<uint8_t> blob();
    // Copies size bytes to out (zeros when the reader fails).
    void raw(void* out, size_t size);

    bool ok() const { return ok_; }
    // True when every byte was consumed and nothing failed.
    bool done() const { return ok_ && offset_ == size_; }

private:
    const uint8_t* take(size_t size);

    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace wire
