// The batch page's decisions, without widgets: the tree's check-box rules,
// the password checks of the password page and of the device's password rule,
// the port page's check, the upgrade address, and the counters of an upgrade
// batch with their one-summary rule.
//
// BatchCounters is shared by the upgrade worker and the GUI thread's timers:
// every change and every completion test happens under its lock, and the
// batch is reported complete to exactly one caller.
#pragma once

#include <QString>
#include <mutex>
#include <string>
#include <vector>

namespace batch {

// A click on a check box, seen before the box toggles: clicked is -1 for the
// root, else the child's index. Writes the states the other boxes take (the
// clicked box toggles by itself afterwards).
void ApplyCheckBoxClick(bool* root, std::vector<bool>* children, int clicked);

// The characters a device password may hold: ASCII letters, digits and
// "_-!?@#$%^&*+=;<>/:,.|". Returns the index of the first other byte of
// utf8, or -1 when every byte is allowed.
int FirstIllegalPasswordByte(const std::string& utf8);

// The user entry's password field holds 95 bytes and its terminator.
constexpr size_t kUserPasswordField = 96;
bool FitsPasswordField(const std::string& utf8);

// Why the password page refuses a request; None sends it.
enum class PasswordRefusal { None, Mismatch, Empty, TooLong };
PasswordRefusal CheckPasswordRequest(const std::string& oldPassword, const std::string& newPassword,
                                     const std::string& confirmation);

// A device's password rule: when check is set the password needs at least
// minLength characters and characters of at least classes of the four kinds
// (digit, lower-case, upper-case, other).
struct PasswordRule {
    bool check = true;
    int minLength = 8;
    int classes = 4;
};
bool PasswordPassesRule(const QString& password, const PasswordRule& rule);
// The hint template with "PT" as the class count and "PL" as the length.
QString RuleHint(QString hintTemplate, const PasswordRule& rule);

// The path fields keep 256 UTF-8 bytes without trailing blanks; a path the
// field would change is refused, never handed on cut.
constexpr int kPathFieldBytes = 256;
bool PathFitsField(const QString& path);

// A firmware or configuration file is handed to a worker that reads it
// whole: anything but a regular file that this user may read (a pipe, a
// device, a folder) could hold the worker for ever, so it is refused first.
// The check itself never opens the file.
bool IsReadableRegularFile(const std::string& path);

// The three ports of the port page must differ.
bool PortsDistinct(int httpPort, int tcpPort, int rtspPort);

// The address of a device's upgrade session (UTF-8): "trox" on the TCP port,
// "http" on the HTTP port for the one model that takes its firmware over
// http; every "@" of the user and the password doubled.
std::string UpgradeAddress(const std::string& model, const std::string& user,
                           const std::string& password, const std::string& ip, int tcpPort,
                           int httpPort);

// The succeeded and failed counts of an upgrade batch against its total.
class BatchCounters {
public:
    // A new batch of total devices; any earlier batch is forgotten.
    void Start(int total);
    // Count one device; true when this call completed the batch (every
    // device counted), which happens for exactly one call per batch.
    bool AddSucceeded();
    bool AddFailed();
    // The worker's test after its loop: true when the batch is complete and
    // nobody has claimed the summary yet (it is claimed by this call).
    bool ClaimIfComplete();
    int Total() const;
    int Succeeded() const;
    int Failed() const;

private:
    bool ClaimLocked();

    mutable std::mutex m_csCounters;
    int m_nTotal = 0;
    int m_nSucceeded = 0;
    int m_nFailed = 0;
    bool m_bSummaryClaimed = false;
};

}  // namespace batch
