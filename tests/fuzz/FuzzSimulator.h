// The simulator's shared device state for fuzz targets that drive one of its
// connection handlers directly: the default fleet, no listeners, no threads of
// its own. A reboot a handler asks for brings the device straight back.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Core.h"
#include "Fleet.h"

namespace fuzz {

class FuzzCore : public devicesim::Core {
public:
    FuzzCore() : Core(devicesim::DefaultFleet(), [] { return std::time_t(1700000000); }, nullptr) {
        // Late answers test the program's patience, not the parsers: they
        // would only slow every input down.
        for (auto& slot : slots) {
            for (devicesim::Device* d : {&slot.device, &slot.factory}) {
                d->faults.slowMs = 0;
                d->control.faults.slowMs = 0;
            }
        }
    }

    void Reboot(size_t index) override {
        std::lock_guard<std::mutex> lock(mutex);
        slots[index].away = false;
        slots[index].sessions = 0;
    }

    // Back to the fleet as made, so one input's changes do not steer the next.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& slot : slots) {
            slot.device = slot.factory;
            slot.away = false;
            slot.sessions = 0;
        }
    }

    size_t IndexOf(const std::string& mac) const {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].device.mac == mac) return i;
        return 0;
    }
};

// Runs serve on one end of a stream socket pair while client talks on the
// other; the handler sees the client's bytes as a connection's.
template <typename Serve, typename Client>
void OverSocketPair(Serve serve, Client client) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    std::thread server([&] {
        serve(fds[0]);
        ::shutdown(fds[0], SHUT_RDWR);
    });
    client(fds[1]);
    server.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

// Writes all of bytes; false when the peer is gone.
inline bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads until the peer closes, so the handler never blocks on a full buffer.
inline void Drain(int fd) {
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

}  // namespace fuzz
