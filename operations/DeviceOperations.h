// What one batch does to one logged-in device, through libprobe, without
// widgets. Each takes the device's login handle; none touches a record or
// the tree: the batch page applies the outcome on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

namespace batch {

// Restores the defaults (network settings kept): true when the device
// accepted; it then drops its sessions and resets.
bool RestoreDefaults(int loginHandle);

// Reboots: true when the device accepted.
bool Reboot(int loginHandle);

// New ports for records 81 (HTTP and TCP) and 155 (RTSP).
struct PortChange {
    int httpPort = 0;
    int tcpPort = 0;
    uint16_t rtspPort = 0;
};
struct PortWriteResult {
    bool readOk = false;          // both records were read
    bool networkWritten = false;  // record 81 (HTTP and TCP ports)
    bool rtspWritten = false;     // record 155
};
// Reads both records, puts the new ports in and writes both back. Nothing is
// written unless both could be read.
PortWriteResult WritePorts(int loginHandle, const PortChange& ports);

// Changes user's password from oldPassword to newPassword (UTF-8, each
// shorter than the entry's 96-byte field; longer texts are refused, never
// cut). 1 when the device accepted, -1 otherwise (no table, no such user, a
// text too long, or the device's refusal).
int ChangeUserPassword(int loginHandle, const std::string& user, const std::string& oldPassword,
                       const std::string& newPassword);

// Loads the configuration file at path (the device reboots after it): true
// when the device took it.
bool ImportConfig(int loginHandle, const std::string& path);

// Whether the device still serves the session. After a failed call it tells
// a refusal (the session goes on) from a session that is gone: any failure on
// its stream (a cut, a time-out, the device restarting) ends it for good.
bool SessionAlive(int loginHandle);

}  // namespace batch

#include "BatchRules.h"

class CKXObject;

namespace batch {

// The rule a device sets for its passwords, read over a KXCore connection
// with the record's login credentials (UTF-8). A device that does not offer
// a rule of its own gets the built-in one (8 characters, 4 kinds); a device
// whose rule is switched off gets none (check false). No connection is made
// with an empty user name.
PasswordRule ReadPasswordRule(const std::string& user, const std::string& password,
                              const std::string& ip, int tcpPort);

// Opens, starts and attaches an upgrade session for firmware at path on the
// device at address (UTF-8, see UpgradeAddress), with key the device's
// password key (empty: none). The device is probed first. Returns the
// session, or 0 when any step failed (every handle is then released).
int StartUpgradeSession(const std::string& address, const std::string& key, const std::string& path,
                        CKXObject* observer);

// Stops and releases a session.
void EndUpgradeSession(int session);

}  // namespace batch
