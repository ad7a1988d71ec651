#pragma once

// What the UDP provisioning responder needs from the simulator's device model.
// The responder never holds device state of its own: it asks the host for a
// snapshot of a device, decides the answer from the datagram and the snapshot,
// and asks the host to change the device. Every method may be called from the
// responder's thread while other threads use the model, so an implementation
// takes its own lock in each call; a snapshot is a copy and stays valid after
// the call returns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devicesim {

// Faults a device can show on the UDP side, so tests reach the program's
// failure paths.
struct UdpFaults {
    // Ignores every datagram: no answer and no change.
    bool silent = false;
    // Answers this many milliseconds late (changes still take effect at once).
    int delayMs = 0;
    // Confirms a full network configuration with other values than it was sent
    // (as if DHCP had given it another address) and keeps its old settings.
    bool echoOtherValues = false;
    // Answers carry other MAC bytes than the device's own.
    bool answerOtherMac = false;
    // Refuses every full network configuration (result byte 0).
    bool refuseNetworkConfig = false;
    // Takes a short network configuration (which has no answer) but moves
    // only this many milliseconds later, as a device that restarts its
    // network; until then it answers from its old address.
    int moveDelayMs = 0;
    // When 1 to 18: every activation, security-question or mail request is
    // answered with this result and changes nothing.
    int activeDeviceResult = 0;
};

// One device as the UDP side sees it.
struct ProvisioningView {
    // MAC text as the device reports it in searches: two hexadecimal digits at
    // positions 0, 3, 6, 9, 12 and 15 ("00:1A:2B:3C:4D:5E"). The key of every
    // call below.
    std::string mac;
    // Dotted IPv4 texts.
    std::string ip;
    std::string subnetMask;
    std::string gateway;
    std::string dns1;
    std::string dns2;
    uint16_t tcpPort = 0;
    uint16_t httpPort = 0;
    // 1 DHCP on, 2 DHCP off.
    uint8_t dhcpMode = 2;
    // Bit 3: takes the full network configuration with name servers, DHCP mode
    // and device password.
    uint8_t capability = 0;
    // Bit 0: activation supported, bit 1: activated.
    int32_t activation = 0;
    // Recovery methods offered after activation: bit 0 security questions,
    // bit 1 recovery mail.
    uint8_t sdkFlag = 0;
    UdpFaults faults;
};

// A new network configuration. Fields left empty keep their present value.
struct NetworkChange {
    std::string ip;
    std::string gateway;
    std::string subnetMask;
    std::optional<std::string> dns1;
    std::optional<std::string> dns2;
    std::optional<uint8_t> dhcpMode;
};

struct SecurityAnswer {
    int32_t questionId = 0;  // 1 to 15
    std::string answer;      // bytes as received
};

enum class ActivationOutcome {
    Activated,
    AlreadyActivated,
    Refused,
};

class ProvisioningHost {
public:
    virtual ~ProvisioningHost() = default;

    // Snapshot of every device the host plays.
    virtual std::vector<ProvisioningView> ProvisioningDevices() const = 0;

    // The device whose MAC text is mac (exact text), if any.
    virtual std::optional<ProvisioningView> FindProvisioningDevice(
        const std::string& mac) const = 0;

    // True when user and password are the device's administrator credentials.
    // The host compares; the secret stays inside it.
    virtual bool CheckAdminPassword(const std::string& mac, const std::string& user,
                                    const std::string& password) const = 0;

    // Gives the device new network settings; the host moves the device's
    // listeners to the new address. False when the device is unknown or the
    // host cannot apply the change.
    virtual bool ApplyNetworkChange(const std::string& mac, const NetworkChange& change) = 0;

    // Activates the device with its first administrator password, in one step
    // under the host's lock (a device that is already activated keeps its
    // password and gives AlreadyActivated).
    virtual ActivationOutcome ActivateDevice(const std::string& mac,
                                             const std::string& adminPassword) = 0;

    // Stores the three security questions and answers. False when refused.
    virtual bool SetSecurityQuestions(const std::string& mac,
                                      const std::array<SecurityAnswer, 3>& answers) = 0;

    // Stores the recovery mail address. False when refused.
    virtual bool SetRecoveryMail(const std::string& mac, const std::string& mail) = 0;
};

}  // namespace devicesim
