/*
 * Moves frames, a fixed header followed by a payload, over stream sockets and in datagrams.
 * ReadFrame and WriteFrame rest on ReadExactly and WriteAll, which try the socket first and wait
 * in poll only when it would block, until the caller's deadline. Lengths are checked before
 * payload bytes are read or sent. After a failed or partial transfer the stream position is no
 * longer at a frame boundary, so the connection cannot carry further frames.
 */
#include "Wire.h"

#include "Bytes.h"
#include "Net.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wire {

namespace {

IoResult ReadExactly(int fd, uint8_t* out, size_t size, Deadline deadline) {
    size_t done = 0;
    while (done < size) {
        // MSG_DONTWAIT keeps the deadline in force even on a blocking socket, such as ConnectTcp
        // returns. Bytes already buffered are taken even when the deadline has passed.
        ssize_t n = ::recv(fd, out + done, size - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // Zero means the peer closed its side, even when part of the data has already arrived.
        if (n == 0) return IoResult::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
        }
        if (!WaitReadable(fd, deadline)) return IoResult::Timeout;
    }
    return IoResult::Ok;
}

IoResult WriteAll(int fd, const uint8_t* data, size_t size, Deadline deadline) {
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // could end the process.
        ssize_t n = ::send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable(fd, deadline)) return IoResult::Timeout;
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return IoResult::Closed;
        return IoResult::Error;
    }
    return IoResult::Ok;
}

Header HeaderOf(const Frame& frame) {
    Header header;
    header.command = static_cast<uint16_t>(frame.command);
    header.tag = frame.tag;
    header.status = frame.status;
    header.length = static_cast<uint32_t>(frame.payload.size());
    return header;
}

}  // namespace

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]) {
    // The fields lie back to back without padding, at offsets 0, 4, 6, 8, 12 and 16, and
    // DecodeHeader reads the same ones.
    PutU32(out, header.magic);
    PutU16(out + 4, header.version);
    PutU16(out + 6, header.command);
    PutU32(out + 8, header.tag);
    PutU32(out + 12, static_cast<uint32_t>(header.status));
    PutU32(out + 16, header.length);
}

HeaderCheck DecodeHeader(const uint8_t in[kHeaderSize], Header& header) {
    header.magic = GetU32(in);
    header.version = GetU16(in + 4);
    header.command = GetU16(in + 6);
    header.tag = GetU32(in + 8);
    header.status = static_cast<int32_t>(GetU32(in + 12));
    header.length = GetU32(in + 16);
    // The fields are filled in even when a check fails, so only an Ok result makes them usable.
    if (header.magic != kMagic) return HeaderCheck::BadMagic;
    if (header.version != kVersion) return HeaderCheck::BadVersion;
    if (header.length > kMaxPayload) return HeaderCheck::TooLong;
    return HeaderCheck::Ok;
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
    std::vector<uint8_t> bytes(kHeaderSize + frame.payload.size());
    EncodeHeader(HeaderOf(frame), bytes.data());
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!frame.payload.empty())
        std::memcpy(bytes.data() + kHeaderSize, frame.payload.data(), frame.payload.size());
    return bytes;
}

bool DecodeDatagram(const uint8_t* data, size_t size, Frame& frame) {
    // Must come before the subtraction below, which would wrap to a huge value for a shorter
    // datagram.
    if (size < kHeaderSize) return false;
    Header header;
    if (DecodeHeader(data, header) != HeaderCheck::Ok) return false;
    // A datagram holds exactly one frame, so missing and surplus bytes are both refused.
    if (header.length != size - kHeaderSize) return false;
    frame.command = static_cast<Command>(header.command);
    frame.tag = header.tag;
    frame.status = header.status;
    frame.payload.assign(data + kHeaderSize, data + size);
    return true;
}

IoResult ReadFrame(int fd, Frame& frame, Deadline deadline, uint32_t maxPayload) {
    uint8_t raw[kHeaderSize];
    IoResult result = ReadExactly(fd, raw, kHeaderSize, deadline);
    if (result != IoResult::Ok) return result;
    Header header;
    if (DecodeHeader(raw, header) != HeaderCheck::Ok) return IoResult::Malformed;
    frame.command = static_cast<Command>(header.command);
    frame.tag = header.tag;
    frame.status = header.status;
    // maxPayload lets a caller set a tighter limit than kMaxPayload, as LogIn does. The payload
    // stays unread in the stream, so the caller has to give up the connection.
    if (header.length > maxPayload) return IoResult::Malformed;
    // The buffer grows with the bytes that arrive: a header alone, from a
    // peer that then says nothing, costs no more than the header.
    frame.payload.clear();
    uint8_t chunk[16 * 1024];
    while (frame.payload.size() < header.length) {
        // A length of 40000 is read as 16384, 16384 and 7232 bytes.
        const size_t want = std::min(sizeof chunk, header.length - frame.payload.size());
        result = ReadExactly(fd, chunk, want, deadline);
        if (result != IoResult::Ok) {
            // Drops the partial payload so that a failed read does not pass for a shorter frame;
            // command, tag and status keep the new header's values.
            frame.payload.clear();
            frame.payload.shrink_to_fit();
            return result;
        }
        frame.payload.insert(frame.payload.end(), chunk, chunk + want);
    }
    return IoResult::Ok;
}

IoResult WriteFrame(int fd, const Frame& frame, Deadline deadline) {
    // The same limit DecodeHeader applies, checked before anything is sent; it also keeps the size
    // within the header's 32-bit length.
    if (frame.payload.size() > kMaxPayload) return IoResult::Malformed;
    std::vector<uint8_t> bytes = EncodeFrame(frame);
    return WriteAll(fd, bytes.data(), bytes.size(), deadline);
}

}  // namespace wire
