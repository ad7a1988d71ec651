// Framing shared by the stand-in libraries and the device simulator.
//
// Every message, over TCP or in one UDP datagram, is a 20-byte header followed
// by its payload; all integers are little-endian:
//
//   offset 0  u32  magic "FWIR" (bytes 'F' 'W' 'I' 'R')
//   offset 4  u16  protocol version (kVersion)
//   offset 6  u16  command (Command)
//   offset 8  u32  tag: chosen by the requester, echoed in the reply; lets
//                  pushed frames (live video, upgrade progress) name their stream
//   offset 12 i32  status: 0 in requests; in replies kOk or an error
//   offset 16 u32  payload length, at most kMaxPayload
//
// A header with another magic or version, or a length above kMaxPayload, is
// malformed: the reader allocates nothing for it and the connection is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wire {

constexpr uint32_t kMagic = 0x52495746;  // "FWIR" as little-endian bytes
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 20;
constexpr uint32_t kMaxPayload = 1u << 20;
// The frames of a session's opening (Hello, Login and its reply) are small;
// both sides read them with this bound, so a peer that has not logged in
// cannot make the other hold much for it.
constexpr uint32_t kMaxLoginPayload = 4096;

// Command numbers, grouped by the library that speaks them. The gaps are the
// room later libraries take: device control codes, upgrade sessions and live
// frames each get their own block so a reader can route by the high byte.
enum class Command : uint16_t {
    // Device search (UDP).
    SearchQuery = 0x0001,
    SearchAnswer = 0x0002,

    // Device access sessions (TCP). The device speaks first with Hello.
    Hello = 0x0100,
    Login = 0x0101,
    Logout = 0x0102,
    GetConfig = 0x0103,
    SetConfig = 0x0104,
    GetInfoText = 0x0105,
    ExportConfig = 0x0106,
    ImportConfig = 0x0107,
    GetUsers = 0x0108,
    ModifyUser = 0x0109,
    Reboot = 0x010A,
    RestoreDefaults = 0x010B,

    // Reserved blocks.
    FirstControlCode = 0x0200,  // device configuration objects by control code
    FirstUpgrade = 0x0300,      // firmware upgrade sessions
    FirstLiveFrame = 0x0400,    // live video streams
};

// Reply status. A login reply carries the login error code instead.
enum Status : int32_t {
    kOk = 0,
    kRefused = -1,         // the device understood the request and declined it
    kUnknownCommand = -2,  // the device does not know the command
    kBadRequest = -3,      // the payload did not decode
};

struct Header {
    uint32_t magic = kMagic;
    uint16_t version = kVersion;
    uint16_t command = 0;
    uint32_t tag = 0;
    int32_t status = kOk;
    uint32_t length = 0;
};

struct Frame {
    Command command = Command::Hello;
    uint32_t tag = 0;
    int32_t status = kOk;
    std::vector<uint8_t> payload;
};

enum class HeaderCheck { Ok, BadMagic, BadVersion, TooLong };

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]);
HeaderCheck DecodeHeader(const uint8_t in[kHeaderSize], Header& header);

// One frame as bytes (a datagram, or the bytes written to a stream). The
// payload must not exceed kMaxPayload.
std::vector<uint8_t> EncodeFrame(const Frame& frame);
// A datagram is exactly one frame: false for anything malformed or when the
// datagram's size differs from the header's length.
bool DecodeDatagram(const uint8_t* data, size_t size, Frame& frame);

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
inline Deadline DeadlineIn(int milliseconds) {
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

enum class IoResult { Ok, Timeout, Closed, Malformed, Error };

// Blocking frame I/O on a stream socket with a deadline. The socket may be
// blocking or not; waits use poll, so any descriptor number works. A frame
// whose payload is longer than maxPayload is malformed; the payload's buffer
// grows only as its bytes arrive.
IoResult ReadFrame(int fd, Frame& frame, Deadline deadline, uint32_t maxPayload = kMaxPayload);
IoResult WriteFrame(int fd, const Frame& frame, Deadline deadline);

}  // namespace wire
