#include "Core.h"

#include "LogText.h"
#include "ProbeProtocol.h"

#include <algorithm>
#include <cstdio>

namespace devicesim {

namespace {
constexpr size_t kKeptNonces = 256;
}

Core::Core(std::vector<Device> devices, Clock clock, LogSink log)
    : clock_(std::move(clock)), log_(std::move(log)) {
    const std::time_t now = Now();
    slots.reserve(devices.size());
    for (auto& device : devices) {
        DeviceSlot slot;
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
    pauseWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping(); });
    return !Stopping();
}

void Core::BeginStop() {
    {
        std::lock_guard<std::mutex> lock(pauseMutex_);
        stopping_ = true;
    }
    pauseWake_.notify_all();
}

std::string Core::NewWebNonce() {
    wire::Nonce bytes = wire::RandomNonce();
    std::string nonce;
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        nonce += hex;
    }
    std::lock_guard<std::mutex> lock(mutex);
    nonces_.push_back(nonce);
    if (nonces_.size() > kKeptNonces) nonces_.pop_front();
    return nonce;
}

bool Core::IsWebNonce(const std::string& nonce) const {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(nonces_.begin(), nonces_.end(), nonce) != nonces_.end();
}

void MarkAway(DeviceSlot& slot) {
    slot.away = true;
    slot.generation++;
    slot.sessions = 0;
}

}  // namespace devicesim
