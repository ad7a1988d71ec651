/*
 * Holds the state behind the services: the device slots, a sleep that a stop can interrupt, and
 * the web nonces. The nonce calls lock the mutex themselves, so they must not be called with it
 * held, while MarkAway expects the caller to hold it. Pause and BeginStop use a separate mutex, so
 * a sleeping service does not hold up the devices.
 */
#include "Core.h"

#include "Crypto.h"
#include "LogText.h"
#include "ProbeProtocol.h"

#include <algorithm>
#include <cstdio>

namespace devicesim {

namespace {
// Per device: enough for the clients that ask one device at the same time.
constexpr size_t kKeptNonces = 16;
}

Core::Core(std::vector<Device> devices, Clock clock, LogSink log)
    : clock_(std::move(clock)), log_(std::move(log)) {
    const std::time_t now = Now();
    slots.reserve(devices.size());
    for (auto& device : devices) {
        DeviceSlot slot;
        // Copied before the move below empties device.
        slot.factory = device;
        slot.device = std::move(device);
        slot.bootTime = now;
        slots.push_back(std::move(slot));
    }
}

std::string Core::FormatTime(std::time_t t) {
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

void Core::Log(const std::string& line) const {
    if (log_) log_(line);
}

std::string Core::Name(const Device& device) {
    // Both come from a fleet file or a client's request: logged as any outside text.
    return platform::LogText(device.ip) + " (" + platform::LogText(device.mac) + ")";
}

bool Core::Pause(int ms) {
    if (ms <= 0) return !Stopping();
    std::unique_lock<std::mutex> lock(pauseMutex_);
    // The predicate covers spurious wake-ups and a stop that came before the wait.
    pauseWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping(); });
    return !Stopping();
}

void Core::BeginStop() {
    {
        // Without this lock a stop could fall between Pause's check and its sleep, and the wake-up
        // would be lost.
        std::lock_guard<std::mutex> lock(pauseMutex_);
        stopping_ = true;
    }
    pauseWake_.notify_all();
}

std::string Core::NewWebNonce(size_t index) {
    const wire::Nonce bytes = wire::RandomNonce();
    const std::string nonce = wire::crypto::LowerHex(bytes.data(), bytes.size());
    std::lock_guard<std::mutex> lock(mutex);
    std::deque<DeviceSlot::WebNonce>& nonces = slots[index].webNonces;
    nonces.push_back(DeviceSlot::WebNonce{nonce, 0});
    // The 17th nonce drops the oldest, whose later answers UseWebNonce then turns down.
    if (nonces.size() > kKeptNonces) nonces.pop_front();
    return nonce;
}

bool Core::UseWebNonce(size_t index, const std::string& nonce, uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex);
    for (DeviceSlot::WebNonce& kept : slots[index].webNonces) {
        if (kept.value != nonce) continue;
        // Counts may skip but not fall: after 1 and 5, a 3 is refused. As lastCount starts at 0,
        // so is a count of 0.
        if (count <= kept.lastCount) return false;
        kept.lastCount = count;
        return true;
    }
    return false;
}

void MarkAway(DeviceSlot& slot) {
    slot.away = true;
    slot.generation++;
    slot.sessions = 0;
    slot.webNonces.clear();
}

}  // namespace devicesim
