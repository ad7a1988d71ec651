// The device simulator: plays a fleet of devices on loopback, each on its own
// 127.x address with its TCP (libprobe sessions) and HTTP (web CGI) ports,
// answers libprobe's searches from each device's own address, and, when asked,
// the UDP provisioning protocol on port 5000. Devices hold their state in
// memory and change it: a new address moves the device's listeners, a reboot
// takes it away for its reboot time and brings it back with the ports written
// meanwhile, a new password is the one the next login needs.
//
// Tests start it in-process; the fleetsim daemon wraps it for scripts/run.
// Every method is thread-safe.
#pragma once

#include "Device.h"
#include "ProvisioningHost.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devicesim {

struct SimulatorOptions {
    // UDP port of libprobe's search; 0 picks a free one (see SearchPort).
    uint16_t searchPort = 35600;
    // Moves every 127.a.b.c address of the fleet to 127.block.b.c, so that
    // simulators of parallel tests do not meet.
    std::optional<int> addressBlock;
    // Picks a block by itself, trying others while an address is taken.
    bool pickFreeAddressBlock = false;
    // Answer the UDP provisioning protocol on port 5000 (replies to 5001).
    // The ports are fixed and shared: tests that turn this on hold the CTest
    // resource lock udp_provisioning_ports.
    bool provisioning = false;
    // Reboot time of every device in milliseconds, in place of the fleet's.
    std::optional<int> rebootMs;
    // The devices' clock; the system clock when empty.
    std::function<std::time_t()> clock;
    // Receives a line for everything the simulator plays; never a password,
    // key, answer or mail address.
    std::function<void(const std::string&)> log;
};

class Simulator : public ProvisioningHost {
public:
    // Search answers wait in one queue until their device's time to answer
    // (its slowness, and the spread of a large fleet's answers). Past this
    // many, a new answer is dropped, as a device whose send queue is full
    // drops datagrams: a flood of queries at slow devices must not turn into
    // a flood of memory. A search of the largest fleet (5000) fits.
    static constexpr size_t kMaxPendingSearchAnswers = 8192;

    explicit Simulator(std::vector<Device> devices, SimulatorOptions options = {});
    ~Simulator() override;

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds every socket and starts serving. False, with a reason, when a
    // socket cannot be bound; nothing runs then.
    bool Start(std::string* error = nullptr);
    void Stop();

    uint16_t SearchPort() const;
    // Search answers waiting to go out.
    size_t PendingSearchAnswers() const;

    // Snapshots.
    std::vector<Device> Devices() const;
    std::optional<Device> FindDevice(const std::string& mac) const;
    bool IsAway(const std::string& mac) const;
    // What the device was asked over the network so far; none for an
    // unknown MAC.
    std::optional<DeviceTraffic> TrafficOf(const std::string& mac) const;
    // Waits until the device is back from a reboot; false on time-out.
    bool WaitUntilBack(const std::string& mac, int timeoutMs) const;

    // Changes a device in place (tests set faults, users, settings through it).
    // A change of its address or ports moves its listeners and ends its
    // sessions. False for an unknown MAC.
    bool UpdateDevice(const std::string& mac, const std::function<void(Device&)>& change);

    // ProvisioningHost.
    std::vector<ProvisioningView> ProvisioningDevices() const override;
    std::optional<ProvisioningView> FindProvisioningDevice(const std::string& mac) const override;
    bool CheckAdminPassword(const std::string& mac, const std::string& user,
                            const std::string& password) const override;
    bool ApplyNetworkChange(const std::string& mac, const NetworkChange& change) override;
    ActivationOutcome ActivateDevice(const std::string& mac,
                                     const std::string& adminPassword) override;
    bool SetSecurityQuestions(const std::string& mac,
                              const std::array<SecurityAnswer, 3>& answers) override;
    bool SetRecoveryMail(const std::string& mac, const std::string& mail) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devicesim
