/*
 * Holds the decisions of the batch operations as plain functions, without widgets. The check-box,
 * password, path, port and address functions keep no state: their result depends on the arguments
 * alone, except for the file test, which asks the file system. BatchCounters is the one stateful
 * part: Start sets the total, each finished device adds to one of two counts, and the last step of
 * each addition tests under the same lock whether the batch is complete.
 */
#include "BatchRules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "KXUrl.h"

namespace batch {

// stat follows symbolic links, so a link to a readable regular file passes. The type is tested
// before access, and a failed stat ends the chain before info is looked at.
bool IsReadableRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

void ApplyCheckBoxClick(bool* root, std::vector<bool>* children, int clicked) {
    if (clicked < 0) {
        // A root without children keeps its state, since there is nothing to pass the click on to.
        if (children->empty()) return;
        const bool newState = !*root;
        for (size_t i = 0; i < children->size(); ++i) (*children)[i] = newState;
        return;
    }
    if (clicked >= static_cast<int>(children->size())) return;
    // The child still holds its state from before the click: checked here means it is about to be
    // cleared, so the root cannot stay checked.
    if ((*children)[clicked]) {
        *root = false;
        return;
    }
    // The clicked child is about to become checked, so only its siblings decide. With children 1,
    // 0, 1 and a click on index 1, the root becomes checked.
    bool othersChecked = true;
    for (size_t i = 0; i < children->size(); ++i)
        if (static_cast<int>(i) != clicked && !(*children)[i]) othersChecked = false;
    *root = othersChecked;
}

int FirstIllegalPasswordByte(const std::string& utf8) {
    static const char kPunctuation[] = "_-!?@#$%^&*+=;<>/:,.|";
    for (size_t i = 0; i < utf8.size(); ++i) {
        // As unsigned values the bytes of a non-ASCII character are 128 or more and fail each
        // test. The zero byte needs its own test, because strchr would find the terminator of the
        // list.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z') ||
                        (c != 0 && std::strchr(kPunctuation, c) != nullptr);
        if (!ok) return static_cast<int>(i);
    }
    return -1;
}

bool FitsPasswordField(const std::string& utf8) {
    // Strictly less, to leave room for the terminator: 95 bytes fit, 96 do not.
    return utf8.size() < kUserPasswordField;
}

PasswordRefusal CheckPasswordRequest(const std::string& oldPassword, const std::string& newPassword,
                                     const std::string& confirmation) {
    if (newPassword != confirmation) return PasswordRefusal::Mismatch;
    // A device left without a password is open to anyone on the network.
    if (newPassword.empty()) return PasswordRefusal::Empty;
    // The user entry's field would cut the text: the device would get a
    // password nobody typed.
    if (!FitsPasswordField(oldPassword) || !FitsPasswordField(newPassword))
        return PasswordRefusal::TooLong;
    return PasswordRefusal::None;
}

bool PasswordPassesRule(const QString& password, const PasswordRule& rule) {
    if (!rule.check) return true;
    if (password.size() < rule.minLength) return false;
    bool digit = false, lower = false, upper = false, other = false;
    for (const QChar c : password) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (u >= 'a' && u <= 'z')
            lower = true;
        else if (u >= 'A' && u <= 'Z')
            upper = true;
        else
            other = true;
    }
    // The flags add up as 0 or 1: "abc123" has two kinds and fails a rule that asks for three.
    return digit + lower + upper + other >= rule.classes;
}

QString RuleHint(QString hintTemplate, const PasswordRule& rule) {
    hintTemplate.replace(QStringLiteral("PT"), QString::number(rule.classes));
    hintTemplate.replace(QStringLiteral("PL"), QString::number(rule.minLength));
    return hintTemplate;
}

bool PathFitsField(const QString& path) {
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters just fit.
    if (path.toUtf8().size() > kPathFieldBytes) return false;
    return path.isEmpty() || !path.back().isSpace();
}

bool PortsDistinct(int httpPort, int tcpPort, int rtspPort) {
    return httpPort != tcpPort && httpPort != rtspPort && tcpPort != rtspPort;
}

std::string UpgradeAddress(const std::string& model, const std::string& user,
                           const std::string& password, const std::string& ip, int tcpPort,
                           int httpPort) {
    const bool overHttp = model == "IPC5R206";
    std::string address = overHttp ? "http://" : "trox://";
    address += CKXUrl::DoubleAts(user);
    if (!password.empty()) address += ":" + CKXUrl::DoubleAts(password);
    address += "@" + ip + ":" + std::to_string(overHttp ? httpPort : tcpPort) + "/";
    return address;
}

void BatchCounters::Start(int total) {
    std::lock_guard<std::mutex> lock(m_csCounters);
    m_nTotal = total;
    m_nSucceeded = 0;
    m_nFailed = 0;
    m_bSummaryClaimed = false;
}

// The caller must hold m_csCounters; locking it again here would deadlock, as std::mutex is not
// recursive. A total of 0 is never claimed.
bool BatchCounters::ClaimLocked() {
    if (m_bSummaryClaimed || m_nTotal <= 0 || m_nSucceeded + m_nFailed != m_nTotal) return false;
    m_bSummaryClaimed = true;
    return true;
}

bool BatchCounters::AddSucceeded() {
    std::lock_guard<std::mutex> lock(m_csCounters);
    ++m_nSucceeded;
    return ClaimLocked();
}

bool BatchCounters::AddFailed() {
    std::lock_guard<std::mutex> lock(m_csCounters);
    ++m_nFailed;
    return ClaimLocked();
}

bool BatchCounters::ClaimIfComplete() {
    std::lock_guard<std::mutex> lock(m_csCounters);
    return ClaimLocked();
}

int BatchCounters::Total() const {
    std::lock_guard<std::mutex> lock(m_csCounters);
    return m_nTotal;
}
int BatchCounters::Succeeded() const {
    std::lock_guard<std::mutex> lock(m_csCounters);
    return m_nSucceeded;
}
int BatchCounters::Failed() const {
    std::lock_guard<std::mutex> lock(m_csCounters);
    return m_nFailed;
}

}  // namespace batch
