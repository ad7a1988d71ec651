// Device search: one UDP socket, the query sent a few times, every answer laid
// out as a ProbeSearchRecord.

#include "Net.h"
#include "ProbeProtocol.h"
#include "SearchRecord.h"
#include "Settings.h"
#include "Wire.h"
#include "libprobe.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

namespace probe {

namespace {

constexpr int kRoundIntervalMs = 250;
constexpr int kMaxRounds = 5;
constexpr int kMaxSearchMs = 60000;
// A large fleet answers in a burst; a roomy receive buffer keeps it whole.
constexpr int kReceiveBufferBytes = 4 << 20;
constexpr size_t kMaxDatagram = 2048;

wire::Fd OpenSearchSocket() {
    wire::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return fd;
    int on = 1;
    int size = kReceiveBufferBytes;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in any = wire::MakeAddress(in_addr{htonl(INADDR_ANY)}, 0);
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(fd.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        fd.reset();
    }
    return fd;
}

// Receives one datagram; source gets its sender, localIp the local address it
// arrived on.
ssize_t ReceiveWithLocalAddress(int fd, uint8_t* buffer, size_t size, std::string& source,
                                std::string& localIp) {
    iovec io{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (n < 0) return n;
    source = wire::FormatIPv4(from.sin_addr);
    localIp.clear();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            localIp = wire::FormatIPv4(info.ipi_spec_dst);
        }
    }
    if (message.msg_flags & MSG_TRUNC) return -1;
    return n;
}

}  // namespace

}  // namespace probe

extern "C" PROBE_API int SDK_SearchDevices_v1_v3_MultiEth(void* records, int bufferSize, int* count,
                                                          int rounds, int timeoutMs) {
    using namespace probe;
    if (count) *count = 0;
    if (!records || !count || bufferSize < 0) return 0;
    const int capacity =
        std::min(bufferSize / PROBE_RECORD_SIZE, static_cast<int>(PROBE_MAX_RECORDS));
    rounds = std::clamp(rounds, 1, kMaxRounds);
    timeoutMs = std::clamp(timeoutMs, 1, kMaxSearchMs);

    SearchTarget target;
    if (!CurrentSearchTarget(target)) return 0;
    wire::Fd fd = OpenSearchSocket();
    if (!fd.valid()) return 0;

    wire::SearchQuery query;
    query.nonce = wire::RandomU32();
    query.customer = CustomerId();
    wire::Frame frame;
    frame.command = wire::Command::SearchQuery;
    frame.payload = wire::Encode(query);
    const std::vector<uint8_t> datagram = wire::EncodeFrame(frame);
    const sockaddr_in destination = wire::MakeAddress(target.address, target.port);
    auto sendQuery = [&] {
        return ::sendto(fd.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&destination),
                        sizeof destination) == static_cast<ssize_t>(datagram.size());
    };

    const auto start = wire::Clock::now();
    const wire::Deadline deadline = start + std::chrono::milliseconds(timeoutMs);
    const auto interval = std::chrono::milliseconds(kRoundIntervalMs);
    if (!sendQuery()) return 0;
    int sent = 1;
    // The search listens for all of its time: a busy device may answer long
    // after the rest, and a quiet spell says nothing about who is still to
    // come. Only a full buffer, or a test's quiet time, ends it sooner.
    const int quietMs = SearchQuietMs();
    const bool endsWhenQuiet = quietMs > 0;
    const auto quiet = std::chrono::milliseconds(quietMs);
    bool answered = false;
    auto lastActivity = start;

    // A device that answers several rounds is written once: same sender, same
    // MAC, same local address. One seen on two interfaces is written twice.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    uint8_t* out = static_cast<uint8_t*>(records);
    uint8_t buffer[kMaxDatagram];
    int found = 0;
    while (found < capacity) {
        auto now = wire::Clock::now();
        if (now >= deadline) break;
        if (sent < rounds && now >= start + sent * interval) {
            sendQuery();
            ++sent;
            lastActivity = now;
        }
        const bool quietEnd = endsWhenQuiet && answered && sent >= rounds;
        if (quietEnd && now - lastActivity >= quiet) break;
        wire::Deadline wake = quietEnd ? std::min(deadline, lastActivity + quiet) : deadline;
        if (sent < rounds) wake = std::min(wake, start + sent * interval);
        if (!wire::WaitReadable(fd.get(), wake)) continue;

        std::string source, localIp;
        ssize_t n;
        while (found < capacity && (n = ReceiveWithLocalAddress(fd.get(), buffer, sizeof buffer,
                                                                source, localIp)) >= 0) {
            wire::Frame answer;
            wire::SearchAnswer fields;
            if (!wire::DecodeDatagram(buffer, static_cast<size_t>(n), answer) ||
                answer.command != wire::Command::SearchAnswer ||
                !wire::Decode(answer.payload, fields) || fields.nonce != query.nonce) {
                continue;  // someone else's traffic or garbage: not an answer
            }
            answered = true;
            lastActivity = wire::Clock::now();
            if (!seen.emplace(source, fields.mac, localIp).second) continue;
            WriteSearchRecord(out + static_cast<size_t>(found) * PROBE_RECORD_SIZE, fields, localIp);
            ++found;
        }
    }
    *count = found;
    return 1;
}
