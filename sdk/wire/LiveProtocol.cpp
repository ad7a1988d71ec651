/*
 * Turns live stream requests and frames into byte payloads and back, with integers in
 * little-endian order whatever the host uses. Each Decode mirrors the field order of its Encode,
 * so the two must change together.
 */
#include "LiveProtocol.h"

namespace wire {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t Get32(const uint8_t* p) {
    // Widening each byte first keeps the shift by 24 out of signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

std::vector<uint8_t> Encode(const LiveOpenRequest& request) {
    std::vector<uint8_t> out;
    Put32(out, static_cast<uint32_t>(request.channel));
    Put32(out, static_cast<uint32_t>(request.stream));
    return out;
}

bool Decode(const std::vector<uint8_t>& payload, LiveOpenRequest& request) {
    // Exactly two 32-bit fields; shorter or longer payloads are refused.
    if (payload.size() != 8) return false;
    request.channel = static_cast<int32_t>(Get32(payload.data()));
    request.stream = static_cast<int32_t>(Get32(payload.data() + 4));
    return true;
}

std::vector<uint8_t> Encode(const LiveFrameData& frame) {
    std::vector<uint8_t> out;
    // Five bytes precede the data: one for the codec, two each for width and height.
    out.reserve(5 + frame.data.size());
    out.push_back(static_cast<uint8_t>(frame.codec));
    Put16(out, frame.width);
    Put16(out, frame.height);
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    return out;
}

bool Decode(const std::vector<uint8_t>& payload, LiveFrameData& frame) {
    // A frame without data carries no picture; handed to a decoder it would
    // read as the end of the stream.
    if (payload.size() <= 5 || payload[0] > 1) return false;
    // The check above admits only 0 and 1, so the cast yields a named codec.
    frame.codec = static_cast<LiveCodec>(payload[0]);
    frame.width = Get16(payload.data() + 1);
    frame.height = Get16(payload.data() + 3);
    frame.data.assign(payload.begin() + 5, payload.end());
    return true;
}

}  // namespace wire
