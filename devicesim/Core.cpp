#include "Core.h"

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

std::string Core::LogText(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    const size_t shown = std::min(text.size(), kMaxLoggedText);
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    if (shown < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string Core::Name(const Device& device) {
    return device.ip + " (" + device.mac + ")";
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
