/*
 * Runs each accepted descriptor on a thread of its own and cleans up lazily. A thread only marks
 * its entry finished; a later Start, or JoinAll at the end, joins it and closes the descriptor.
 * The shutdown calls merely end the streams so that those threads return.
 */
#include "Connections.h"

#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace devicesim {

Connections::~Connections() {
    ShutdownAll();
    JoinAll();
}

void Connections::ReapFinishedLocked() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            ::close((*it)->fd);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void Connections::Start(int fd, size_t device, Serve serve) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reaping first keeps finished connections from counting towards kMaxOpen.
    ReapFinishedLocked();
    if (entries_.size() >= kMaxOpen) {
        ::close(fd);
        return;
    }
    auto entry = std::make_unique<Entry>();
    Entry* raw = entry.get();
    raw->fd = fd;
    raw->device = device;
    try {
        raw->thread = std::thread([raw, serve = std::move(serve)] {
            serve(raw->fd);
            ::shutdown(raw->fd, SHUT_RDWR);
            // Set last, as the reaper joins and closes the descriptor once it sees this.
            raw->finished = true;
        });
    } catch (const std::system_error&) {
        ::close(fd);  // out of threads: the peer sees the connection end
        return;
    }
    entries_.push_back(std::move(entry));
}

void Connections::ShutdownDevice(size_t device) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : entries_)
        if (entry->device == device) ::shutdown(entry->fd, SHUT_RDWR);
}

void Connections::ShutdownAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : entries_) ::shutdown(entry->fd, SHUT_RDWR);
}

void Connections::JoinAll() {
    std::list<std::unique_ptr<Entry>> entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but joined without it, so a serving thread that calls in here
        // meanwhile can still get the lock.
        entries.swap(entries_);
    }
    for (auto& entry : entries) {
        entry->thread.join();
        ::close(entry->fd);
    }
}

}  // namespace devicesim
