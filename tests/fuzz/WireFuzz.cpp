// sdk/wire, the format every stand-in library and the simulator share: frame
// headers, datagrams, the stream reader, every payload decoder, and firmware
// file headers and the streaming firmware check.
//
// Input: one byte picks the payload type, then the bytes. Every payload that
// decodes must encode to bytes that decode to the same encoding again, so the
// two sides can never disagree on a field order.
#include <sys/socket.h>
#include <unistd.h>

#include "CoreProtocol.h"
#include "FirmwareFile.h"
#include "FuzzSupport.h"
#include "LiveProtocol.h"
#include "ProbeProtocol.h"
#include "UpgradeProtocol.h"
#include "Wire.h"

namespace {

template <typename T>
void RoundTrip(const std::vector<uint8_t>& payload) {
    T value{};
    if (!wire::Decode(payload, value)) return;
    const std::vector<uint8_t> encoded = wire::Encode(value);
    T again{};
    FW_FUZZ_CHECK(wire::Decode(encoded, again));
    FW_FUZZ_CHECK(wire::Encode(again) == encoded);
}

void Payload(uint8_t type, const std::vector<uint8_t>& p) {
    switch (type % 23) {
        case 0: return RoundTrip<wire::SearchQuery>(p);
        case 1: return RoundTrip<wire::SearchAnswer>(p);
        case 2: return RoundTrip<wire::Hello>(p);
        case 3: return RoundTrip<wire::LoginRequest>(p);
        case 4: return RoundTrip<wire::LoginReply>(p);
        case 5: return RoundTrip<wire::ConfigRequest>(p);
        case 6: return RoundTrip<wire::ModifyUserRequest>(p);
        case 7: return RoundTrip<wire::ImportRequest>(p);
        case 8: return RoundTrip<wire::DeviceInfo>(p);
        case 9: return RoundTrip<wire::Ability>(p);
        case 10: return RoundTrip<wire::ChannelTable>(p);
        case 11: return RoundTrip<std::vector<wire::FoundCamera>>(p);
        case 12: return RoundTrip<wire::ChannelRequest>(p);
        case 13: return RoundTrip<std::vector<wire::ChannelStateEntry>>(p);
        case 14: return RoundTrip<wire::ChannelCodec>(p);
        case 15: return RoundTrip<wire::PasswordRuleInfo>(p);
        case 16: return RoundTrip<wire::FishEyeRequest>(p);
        case 17: return RoundTrip<wire::FishEyeAnswer>(p);
        case 18: return RoundTrip<wire::LiveOpenRequest>(p);
        case 19: return RoundTrip<wire::LiveFrameData>(p);
        case 20: return RoundTrip<wire::UpgradeReport>(p);
        case 21: return RoundTrip<wire::UpgradeBeginRequest>(p);
        default: return RoundTrip<wire::UpgradeDataRequest>(p);
    }
}

// The bytes as a TCP stream: frames are read until the stream ends or one is
// malformed; every frame read re-encodes to the bytes it came from.
void Stream(const uint8_t* data, size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    int room = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    // Inputs stay far below the buffer, so the write never blocks.
    if (size > 0 && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) std::abort();
    ::shutdown(fds[1], SHUT_WR);
    size_t offset = 0;
    wire::Frame frame;
    while (wire::ReadFrame(fds[0], frame, wire::DeadlineIn(1000)) == wire::IoResult::Ok) {
        const std::vector<uint8_t> bytes = wire::EncodeFrame(frame);
        FW_FUZZ_CHECK(offset + bytes.size() <= size);
        FW_FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), data + offset));
        offset += bytes.size();
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

void Firmware(const uint8_t* data, size_t size) {
    wire::FirmwareHeader header;
    if (wire::DecodeFirmwareHeader(data, size, header)) {
        uint8_t out[wire::kFirmwareHeaderSize];
        FW_FUZZ_CHECK(wire::EncodeFirmwareHeader(header, out));
    }
    // Fed in two pieces, as a transfer delivers it.
    wire::FirmwareReceiver receiver(header.model);
    receiver.Feed(data, size / 2);
    receiver.Feed(data + size / 2, size - size / 2);
    wire::FirmwareCheckText(receiver.Finish());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t type = data[0];
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    Payload(type, std::vector<uint8_t>(body, body + bodySize));

    wire::Frame frame;
    if (wire::DecodeDatagram(body, bodySize, frame)) {
        FW_FUZZ_CHECK(wire::EncodeFrame(frame) == std::vector<uint8_t>(body, body + bodySize));
        Payload(type, frame.payload);
    }
    if (bodySize >= wire::kHeaderSize) {
        wire::Header header;
        if (wire::DecodeHeader(body, header) == wire::HeaderCheck::Ok) {
            uint8_t again[wire::kHeaderSize];
            wire::EncodeHeader(header, again);
            FW_FUZZ_CHECK(std::equal(again, again + wire::kHeaderSize, body));
        }
    }
    Stream(body, bodySize);
    Firmware(body, bodySize);
    return 0;
}
