// One simulated device: what it is, how it is reached, what it holds, and the
// faults it shows. A plain value; the simulator keeps every device under its
// lock and hands out copies.
#pragma once

#include "CoreState.h"
#include "FirmwareState.h"
#include "ProvisioningHost.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace devicesim {

using SteadyTime = std::chrono::steady_clock::time_point;

// Faults that let tests reach the failure paths of the program.
struct DeviceFaults {
    bool silent = false;          // answers nothing: search, sessions, web, provisioning
    int slowMs = 0;               // every answer this many milliseconds late
    int loginError = 0;           // every login fails with this code (0: off)
    std::set<int> refuseRecords;  // configuration records refused, on get and set
    // Commands refused: "reboot", "defaults", "export", "import", "users", "modifyUser".
    std::set<std::string> refuseCommands;
    bool otherMac = false;      // answers carry another MAC than the device's own
    bool otherValues = false;   // accepts writes but reads back, and confirms, its old values
    bool modelUnconfirmed = false;  // the model record reads back with flags bit 0 clear
    int dropAfterRequests = 0;  // closes a session after this many requests (0: never)
    // Live streams send nothing while set, their connections held open; they go
    // on where they stopped once it is cleared (tests clear it through
    // Simulator::UpdateDevice).
    bool livePaused = false;
    // Provisioning only.
    bool refuseNetworkConfig = false;
    int moveDelayMs = 0;  // a short network configuration moves the device this much later
    int activeDeviceResult = 0;
};

struct PasswordRule {
    bool enabled = false;
    int minLength = 8;
    int classes = 3;  // of digits, lower case, upper case, others
};

struct DeviceUser {
    std::string name;
    std::string password;
    uint32_t group = 0;  // 0 administrators, 1 users
    // The device's own bytes of the user's table entry; the name and password
    // fields in it are kept zero and filled from the members above.
    std::vector<uint8_t> entry;
    int failures = 0;  // consecutive wrong passwords
    SteadyTime lockedUntil{};
};

enum class DeviceClass { Camera = 0, Recorder = 1 };

struct Device {
    // Identity.
    std::string mac;  // "00:1A:2B:3C:4D:5E"
    DeviceClass deviceClass = DeviceClass::Camera;
    std::string deviceType;
    std::string model;
    std::string cloudId;
    std::string version;
    std::string releaseTime;
    std::string customerCode;
    std::string serial;
    uint8_t channels = 1;
    uint8_t capability = 0;  // bit 0 model may change, bit 3 full network configuration

    // Network.
    std::string ip;
    std::string subnetMask;
    std::string gateway;
    std::string dns1;
    std::string dns2;
    uint8_t dhcpMode = 2;  // 1 on, 2 off
    uint16_t tcpPort = 0;
    uint16_t httpPort = 0;
    uint16_t rtspPort = 0;
    int32_t onvifPort = 0;  // 0: none

    // Ports written through the configuration records take effect at the next boot.
    uint16_t nextTcpPort = 0;
    uint16_t nextHttpPort = 0;
    uint16_t nextRtspPort = 0;

    // Security.
    int32_t activation = 0;  // bit 0 supported, bit 1 activated
    PasswordRule passwordRule;
    uint8_t sdkFlag = 0;  // recovery methods offered: bit 0 questions, bit 1 mail
    std::array<SecurityAnswer, 3> securityAnswers{};
    std::string recoveryMail;
    std::vector<DeviceUser> users;
    int lockAfterFailures = 5;
    int lockMs = 30000;
    int maxSessions = 16;

    // Web CGI.
    std::string passwordKey;               // empty: the device gives none
    std::string keyPath = "/rmlcgi";       // where it gives it
    std::array<std::string, 4> bandwidth;  // recorders: in, out, in limit, out limit

    // Configuration the device keeps: its own bytes of records 81 and 155 (the
    // port fields in them are filled from the members), and named settings
    // that travel in exported configuration files.
    std::vector<uint8_t> portsRecord;
    std::vector<uint8_t> rtspRecord;
    std::map<std::string, std::string> settings;

    int rebootMs = 3000;
    DeviceFaults faults;

    // KXCore: control-code state and faults, and upgrade state and faults.
    CoreState control;
    FirmwareState firmware;
};

bool IsActivated(const Device& device);
bool IsActivationSupported(const Device& device);
// Whether password meets the device's password rule (always, when it has none).
bool MeetsPasswordRule(const Device& device, const std::string& password);
DeviceUser* FindUser(Device& device, const std::string& name);

// Fills the device's own record bytes, user entries and settings that a fleet
// did not give, from its identity; run once when a device is made.
void CompleteDevice(Device& device);
// The settings of a device fresh from the factory.
std::map<std::string, std::string> DefaultSettings(const Device& device);

// Another MAC text for the "other MAC" fault: the last pair flipped.
std::string OtherMac(const std::string& mac);

// What a device has been asked over the network since the simulator started,
// for tests and benchmarks that count a client's traffic. Kept across
// reboots.
struct DeviceTraffic {
    uint64_t webConnections = 0;    // TCP connections accepted on the HTTP port
    uint64_t webRequests = 0;       // HTTP requests read on them
    uint64_t webChallenges = 0;     // 401 answers carrying a digest challenge
    uint64_t probeConnections = 0;  // TCP connections accepted on the TCP port
};

}  // namespace devicesim
