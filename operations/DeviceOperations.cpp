/*
 * Carries out single operations on a device: some over an existing libprobe login, the password
 * rule and firmware upgrades over KXCore connections opened here. The libprobe functions borrow
 * the login handle and leave it open. Port and password changes read the device's own bytes, patch
 * fixed offsets and send the records back, so the other fields keep their values.
 * StartUpgradeSession hands its session to the caller, who ends it with EndUpgradeSession.
 */
#include "DeviceOperations.h"

#include <cstring>
#include <memory>
#include <vector>

#include "BatchRules.h"
#include "libprobe.h"

namespace batch {

namespace {
// A device on the same network answers within this when it serves the session.
constexpr int kAliveTimeoutMs = 2000;
constexpr int kNetworkRecord = 81;
constexpr int kNetworkRecordSize = 772;
// Byte offsets into the network record. Each port takes four bytes, so HTTP fills 68 to 71 and TCP
// 72 to 75.
constexpr int kHttpPortOffset = 68;
constexpr int kTcpPortOffset = 72;
constexpr int kRtspRecord = 155;
constexpr int kRtspRecordSize = 260;
// Offsets within one user entry: the name has the 96 bytes from 8 to 103, and the password follows
// at 104.
constexpr size_t kUserNameOffset = 8;
constexpr size_t kPasswordOffset = 104;

// Copies the bytes in host order, which works at any alignment. The caller must keep offset + 4
// within the buffer.
void PutInt32(std::vector<unsigned char>& buffer, size_t offset, int32_t value) {
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}
}  // namespace

bool RestoreDefaults(int loginHandle) {
    return ProbeRestoreDefaults(loginHandle, PROBE_DEFAULTS_KEEP_NETWORK, 5000) == 1;
}

bool Reboot(int loginHandle) {
    return ProbeReboot(loginHandle) == 1;
}

PortWriteResult WritePorts(int loginHandle, const PortChange& ports) {
    PortWriteResult result;
    std::vector<unsigned char> network(kNetworkRecordSize, 0);
    std::vector<unsigned char> rtsp(kRtspRecordSize, 0);
    int length = 0;
    // The records are sent back whole, so both must first hold the device's bytes; a buffer still
    // at zero would overwrite every other setting in its record.
    if (ProbeGetConfig(loginHandle, kNetworkRecord, -1, network.data(), kNetworkRecordSize, &length,
                       -1, 0, 0) != 1)
        return result;
    if (ProbeGetConfig(loginHandle, kRtspRecord, -1, rtsp.data(), kRtspRecordSize, &length, -1, 0,
                       0) != 1)
        return result;
    result.readOk = true;
    PutInt32(network, kHttpPortOffset, ports.httpPort);
    PutInt32(network, kTcpPortOffset, ports.tcpPort);
    // Only the first two bytes change; the other 258 go back as read.
    std::memcpy(rtsp.data(), &ports.rtspPort, sizeof ports.rtspPort);
    result.networkWritten = ProbeSetConfig(loginHandle, kNetworkRecord, -1, network.data(),
                                           kNetworkRecordSize, -1) == 1;
    // Tried even when the network record was refused, which is why the result has a flag for each.
    result.rtspWritten =
        ProbeSetConfig(loginHandle, kRtspRecord, -1, rtsp.data(), kRtspRecordSize, -1) == 1;
    return result;
}

int ChangeUserPassword(int loginHandle, const std::string& user, const std::string& oldPassword,
                       const std::string& newPassword) {
    // Must come before the copies below, which take each password's full length into a fixed
    // field.
    if (!FitsPasswordField(oldPassword) || !FitsPasswordField(newPassword)) return -1;
    // Too big for the stack: taken per device and released on every path.
    std::vector<unsigned char> table(PROBE_USER_TABLE_SIZE, 0);
    if (ProbeGetUsers(loginHandle, table.data(), 30000) != 1) return -1;
    for (int i = 0; i < PROBE_USER_COUNT; ++i) {
        const unsigned char* entry =
            table.data() + PROBE_USER_TABLE_FIRST + size_t(i) * PROBE_USER_ENTRY_SIZE;
        const char* name = reinterpret_cast<const char*>(entry + kUserNameOffset);
        // A name that fills its field has no terminating zero, so the search stops after 96 bytes.
        const size_t nameLength = strnlen(name, kPasswordOffset - kUserNameOffset);
        // Comparing lengths first keeps "admin" from matching "admin2".
        if (nameLength != user.size() || std::memcmp(name, user.data(), nameLength) != 0) continue;
        std::vector<unsigned char> oldEntry(entry, entry + PROBE_USER_ENTRY_SIZE);
        std::vector<unsigned char> newEntry(entry, entry + PROBE_USER_ENTRY_SIZE);
        // Clearing the whole field first leaves no tail of a longer text behind a shorter
        // password. Both entries start from the device's own, so they differ only in the password.
        std::memset(oldEntry.data() + kPasswordOffset, 0, kUserPasswordField);
        std::memset(newEntry.data() + kPasswordOffset, 0, kUserPasswordField);
        std::memcpy(oldEntry.data() + kPasswordOffset, oldPassword.data(), oldPassword.size());
        std::memcpy(newEntry.data() + kPasswordOffset, newPassword.data(), newPassword.size());
        return ProbeModifyUser(loginHandle, PROBE_USER_OP_CHANGE_PASSWORD, newEntry.data(),
                               oldEntry.data(), 1000) == 1
                   ? 1
                   : -1;
    }
    return -1;
}

bool ImportConfig(int loginHandle, const std::string& path) {
    // Any result other than 0 counts as success here, unlike the calls above that require 1.
    return ProbeImportConfig(loginHandle, path.c_str(), 0, 0, 0, 0, 1) != 0;
}

bool SessionAlive(int loginHandle) {
    // The shortest question a device answers on a session.
    char version[64] = {};
    int length = 0;
    // Handle 0 gives false without a call. A device that does not answer in time also counts as
    // gone.
    return loginHandle != 0 && ProbeGetInfoText(loginHandle, PROBE_INFO_VERSION, version,
                                                sizeof version, &length, kAliveTimeoutMs) == 1;
}

}  // namespace batch

#include "KXCore.h"

namespace batch {

namespace {
int IgnoreProgress(CKXObject*, int, int) {
    return 0;
}
}  // namespace

PasswordRule ReadPasswordRule(const std::string& user, const std::string& password,
                              const std::string& ip, int tcpPort) {
    CKXAbilityFunctionOption ability;
    CKXPasswordRule deviceRule;
    KXHANDLE connection = 0;
    if (!user.empty()) {
        std::string address = "trox://" + CKXUrl::DoubleAts(user);
        if (!password.empty()) address += ":" + CKXUrl::DoubleAts(password);
        address += "@" + ip + ":" + std::to_string(tcpPort) + "/mode=real&idc=1&ids=1";
        const CKXUrl url(address.c_str());
        KXDeviceOpen(&connection, url, nullptr, nullptr);
        // The handle, not the result of the open, decides whether to ask, and the close at the end
        // follows the same test.
        if (connection) KXDeviceIoControl(connection, 49, nullptr, &ability, 5000);
    }
    // Keeps its defaults unless the device reports a rule of its own; then all three fields are
    // replaced together.
    PasswordRule rule;  // the built-in rule
    if (ability.IsSupportFunctionOpt(KXFUNCTION_OPT_PASSWORD_RULE)) {
        if (connection) KXDeviceIoControl(connection, 180, nullptr, &deviceRule, 5000);
        rule.check = deviceRule.IsValid();
        rule.minLength = deviceRule.GetMinLength();
        rule.classes = deviceRule.GetClassCount();
    }
    if (connection) KXDeviceClose(connection);
    return rule;
}

int StartUpgradeSession(const std::string& address, const std::string& key, const std::string& path,
                        CKXObject* observer) {
    const char* k = key.c_str();
    const CKXUrl url(address.c_str());
    KXHANDLE probe = 0;
    const int opened = KXDeviceOpen(&probe, url, k, k);
    // Closed before the result is tested, so the probe connection is gone on both paths before the
    // upgrade session opens.
    KXDeviceClose(probe);
    if (opened != KXCORE_OK) return 0;
    KXHANDLE session = 0;
    if (KXUpgradeOpen(&session, address.c_str(), k, k, k) != KXCORE_OK) {
        KXUpgradeClose(session);
        return 0;
    }
    // Attach is skipped when the start fails. From here a failure needs a stop as well as a close,
    // hence EndUpgradeSession instead of the plain close above.
    if (KXUpgradeStart(session, path.c_str()) != KXCORE_OK ||
        KXUpgradeAttach(session, observer, IgnoreProgress) != KXCORE_OK) {
        EndUpgradeSession(session);
        return 0;
    }
    return session;
}

void EndUpgradeSession(int session) {
    // Stopping needs the session handle, so it comes before the close that gives it up.
    KXUpgradeStop(session);
    KXUpgradeClose(session);
}

}  // namespace batch
