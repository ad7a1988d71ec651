// Live video streams (command block 0x04xx) on a logged-in device session.
//
// The client sends LiveOpen with the channel and stream; the device answers
// with status kOk (or a refusal) and from then on sends LiveFrame frames with
// tag 0, each carrying one encoded access unit (Annex B), until the client
// closes the connection. The session carries nothing else afterwards. A
// LiveFrame without data does not decode (Decode gives false).
#pragma once

#include <cstdint>
#include <vector>

namespace wire {

constexpr uint16_t kLiveOpen = 0x0400;
constexpr uint16_t kLiveFrame = 0x0401;

enum class LiveCodec : uint8_t { H264 = 0, H265 = 1 };

struct LiveOpenRequest {
    int32_t channel = 0;
    int32_t stream = 1;  // 1 main, 2 sub
};

struct LiveFrameData {
    LiveCodec codec = LiveCodec::H264;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> Encode(const LiveOpenRequest& request);
bool Decode(const std::vector<uint8_t>& payload, LiveOpenRequest& request);
std::vector<uint8_t> Encode(const LiveFrameData& frame);
bool Decode(const std::vector<uint8_t>& payload, LiveFrameData& frame);

}  // namespace wire
