// Payloads of KXCore's upgrade sessions (command block 0x03xx). libkxcore and
// the device simulator encode and decode through these functions, so a field
// order lives in one place.
//
// An upgrade session is a connection of its own that starts as every KXCore
// connection does (Hello, Login). Then, one request at a time, each answered
// by a reply of the same command and tag:
//
//   UpgradeOpen, empty both ways: the device takes an upgrade session, or
//     refuses it (kRefused).
//   UpgradeBegin, UpgradeBeginRequest -> UpgradeReport: the device takes a
//     file of that many bytes, or refuses (kRefused: it declines upgrades,
//     another upgrade runs, or the size cannot be a firmware file). Once
//     taken, the session belongs to this upgrade until it ends; only the
//     requests below (and Logout) are answered.
//   UpgradeData, UpgradeDataRequest -> UpgradeReport: the next piece of the
//     file, at the offset where the previous one ended. kRefused: the device
//     found the file wrong already (its header), and the upgrade has failed.
//   UpgradeCommit, empty -> UpgradeReport: every byte was sent. kRefused: the
//     file failed the device's check; otherwise the device writes it
//     (phase flashing).
//   UpgradeQuery, empty -> UpgradeReport: where the upgrade stands.
//   UpgradeAttach, empty both ways: an observer follows the upgrade; a device
//     may refuse (kRefused).
//
// The upgrade ends with the session: a device that reported phase finished
// reboots with the new version and drops the connection; one that failed
// closes it; a client that leaves (Logout, or the connection ends) abandons a
// transfer, while a device that is already writing the file finishes it.
#pragma once

#include "Wire.h"

#include <cstdint>
#include <vector>

namespace wire {

enum class UpgradeCommand : uint16_t {
    Open = 0x0300,
    Begin = 0x0301,
    Data = 0x0302,
    Commit = 0x0303,
    Query = 0x0304,
    Attach = 0x0305,
};

inline Command ToCommand(UpgradeCommand c) {
    return static_cast<Command>(static_cast<uint16_t>(c));
}
inline bool Is(const Frame& frame, UpgradeCommand c) {
    return frame.command == ToCommand(c);
}

// The largest piece of a file in one UpgradeData; devices refuse larger ones.
constexpr uint32_t kMaxUpgradeChunk = 256 * 1024;

// Where an upgrade stands. The numbers are those KXUpgradeGetStatus gives.
enum class UpgradePhase : uint8_t { Failed = 0, Finished = 1, Receiving = 2, Flashing = 3 };

struct UpgradeReport {
    UpgradePhase phase = UpgradePhase::Receiving;
    int32_t progress = 0;  // percent, -1 when the device cannot tell
};

struct UpgradeBeginRequest {
    uint32_t fileSize = 0;
};

struct UpgradeDataRequest {
    uint32_t offset = 0;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> Encode(const UpgradeReport& v);
std::vector<uint8_t> Encode(const UpgradeBeginRequest& v);
std::vector<uint8_t> Encode(const UpgradeDataRequest& v);

// Each decoder takes the whole payload: trailing bytes, an unknown phase, a
// progress outside -1..100 or a piece above kMaxUpgradeChunk are errors.
bool Decode(const std::vector<uint8_t>& payload, UpgradeReport& v);
bool Decode(const std::vector<uint8_t>& payload, UpgradeBeginRequest& v);
bool Decode(const std::vector<uint8_t>& payload, UpgradeDataRequest& v);

}  // namespace wire
