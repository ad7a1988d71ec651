// What the simulator's services share: the devices under one lock, the clock,
// the log, and the requests they make of the network side (a device reboots, a
// device moves). Internal to devicesim.
#pragma once

#include "Device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace devicesim {

struct DeviceSlot {
    Device device;      // the device as it is now
    Device factory;     // as it was made: what restoring defaults goes back to
    bool away = false;  // rebooting: no listeners, no answers
    // Changes whenever the device reboots or moves; a session started under an
    // older generation is over.
    uint64_t generation = 1;
    int sessions = 0;  // logged-in sessions of this generation
    std::time_t bootTime = 0;
    // A firmware file taken in by the web service, written until writeEnds
    // and then taken as the device's firmware; void once the device reboots
    // (its generation changes).
    struct WebUpgrade {
        bool writing = false;
        uint64_t generation = 0;
        std::chrono::steady_clock::time_point writeStarted{};
        std::string version;
        std::string releaseTime;
    } webUpgrade;
    // Digest nonces the web service handed out, newest last, each with the
    // highest nonce count it has accepted; forgotten when the device
    // reboots or moves.
    struct WebNonce {
        std::string value;
        uint32_t lastCount = 0;
    };
    std::deque<WebNonce> webNonces;
    DeviceTraffic traffic;
};

class Core {
public:
    using Clock = std::function<std::time_t()>;
    using LogSink = std::function<void(const std::string&)>;

    Core(std::vector<Device> devices, Clock clock, LogSink log);
    virtual ~Core() = default;

    // Guards slots' contents (the vector's size never changes).
    mutable std::mutex mutex;
    std::vector<DeviceSlot> slots;

    std::time_t Now() const { return clock_ ? clock_() : std::time(nullptr); }
    // "YYYY-MM-DD hh:mm:ss" in UTC: devices in the simulator keep UTC clocks.
    static std::string FormatTime(std::time_t t);

    // Outside text in a line (a user name, a web request, a model or version
    // a client sent) goes through platform::LogText first.
    void Log(const std::string& line) const;
    // A short name for log lines: the device's address and MAC.
    static std::string Name(const Device& device);

    bool Stopping() const { return stopping_.load(); }
    // Sleeps ms milliseconds; false (early) when the simulator stops.
    bool Pause(int ms);
    void BeginStop();

    // Digest authentication nonces of a device's web service. A new nonce
    // pushes out the device's oldest past a few. UseWebNonce takes an
    // answer's nonce and count: true when the device handed out the nonce
    // and the count is above every count it took with it before (a replayed
    // or reordered answer is stale), and then keeps the count.
    std::string NewWebNonce(size_t index);
    bool UseWebNonce(size_t index, const std::string& nonce, uint32_t count);

    // Called by services after they changed a device, without the lock held.
    // The device was marked away (generation changed) and reboots now.
    virtual void Reboot(size_t index) = 0;

private:
    Clock clock_;
    LogSink log_;
    std::atomic<bool> stopping_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
};

// Marks a device away and starts a new generation; the caller holds the lock.
void MarkAway(DeviceSlot& slot);

}  // namespace devicesim
