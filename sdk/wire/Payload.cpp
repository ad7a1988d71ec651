/*
 * Builds and parses byte payloads in which numbers are little-endian and variable fields carry
 * their length in front. The writer appends to one growing vector and returns itself, so calls
 * chain in wire order. In the reader each access goes through take, the one place that checks
 * bounds and moves the offset; its failure sticks.
 */
#include "Payload.h"

#include <cstring>

namespace wire {

PayloadWriter& PayloadWriter::u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

PayloadWriter& PayloadWriter::u16(uint16_t v) {
    // Low byte first: 0x1234 is stored as 34 12.
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

PayloadWriter& PayloadWriter::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

PayloadWriter& PayloadWriter::text(const std::string& v) {
    // The cut keeps the length field true to the bytes that follow: 70000 bytes are written as
    // 65535.
    size_t size = v.size() > 0xFFFF ? 0xFFFF : v.size();
    u16(static_cast<uint16_t>(size));
    return raw(v.data(), size);
}

PayloadWriter& PayloadWriter::blob(const void* data, size_t size) {
    u32(static_cast<uint32_t>(size));
    return raw(data, size);
}

PayloadWriter& PayloadWriter::raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

const uint8_t* PayloadReader::take(size_t size) {
    // offset_ never exceeds size_, so the subtraction cannot wrap, while offset_ + size could.
    // With 10 bytes and offset 8, take(4) fails because 4 > 2.
    if (!ok_ || size > size_ - offset_) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = data_ + offset_;
    offset_ += size;
    return p;
}

uint8_t PayloadReader::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

uint16_t PayloadReader::u16() {
    const uint8_t* p = take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

uint32_t PayloadReader::u32() {
    const uint8_t* p = take(4);
    if (!p) return 0;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string PayloadReader::text() {
    uint16_t size = u16();
    // If the length itself could not be read, size is 0 and take still returns null, since ok_ is
    // already false.
    const uint8_t* p = take(size);
    return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
}

std::vector<uint8_t> PayloadReader::blob() {
    uint32_t size = u32();
    const uint8_t* p = take(size);
    return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

void PayloadReader::raw(void* out, size_t size) {
    const uint8_t* p = take(size);
    if (p)
        std::memcpy(out, p, size);
    else
        std::memset(out, 0, size);
}

}  // namespace wire
