/*
 * Decides what the device menu offers and prepares the texts its commands use. BuildMenu makes the
 * entries from the record's activation, capability and camera fields, Commands flattens them to
 * numbers, and IsCommand tells a chosen number from a dismissed menu. The other functions stand
 * alone and keep no state.
 */
#include "DeviceMenuRules.h"

#include <cstdio>

#include "DeviceRecord.h"
#include "Language.h"

namespace devmenu {

std::vector<MenuEntry> BuildMenu(const DeviceRecord& device, int column, bool modelMode) {
    std::vector<MenuEntry> menu;
    // Only activation with bit 0 set and bit 1 clear fails this test, and that is the case that
    // gets the activate entry below, so the two never appear together.
    const bool activatedOrUnsupported =
        (device.activation & 3) == 3 || (device.activation & 1) == 0;
    if (activatedOrUnsupported) {
        menu.push_back({kLogin, LANGKEY("msg.Login"), {}});
        menu.push_back({kNetwork, LANGKEY("tx.NetworkModify"), {}});
        if (device.isCamera)
            menu.push_back({0,
                            LANGKEY("tx.Preview"),
                            {{kMainStream, LANGKEY("tx.Main_stream"), {}},
                             {kSubStream, LANGKEY("tx.Sub_stream"), {}}}});
        menu.push_back({kOpenWeb, LANGKEY("tx.Open_web"), {}});
        menu.push_back({kExport, LANGKEY("tx.Export"), {}});
        if (modelMode && (device.capability & 1))
            menu.push_back({kModifyModel, LANGKEY("tx.Modify_model"), {}});
        if (!device.isCamera) menu.push_back({kChannelSetting, LANGKEY("ck.ChannelSetting"), {}});
    }
    if (column != kLoginStateColumn) menu.push_back({kCopy, LANGKEY("tx.Copy"), {}});
    if ((device.activation & 3) == 1) menu.push_back({kActivate, LANGKEY("tx.ActivateDevice"), {}});
    return menu;
}

std::vector<int> Commands(const std::vector<MenuEntry>& entries) {
    std::vector<int> out;
    for (const MenuEntry& entry : entries) {
        // The preview entry has command 0 and adds nothing itself; its children give 3001 and 3002
        // in its place.
        if (entry.command) out.push_back(entry.command);
        for (int child : Commands(entry.children)) out.push_back(child);
    }
    return out;
}

bool IsCommand(int result) {
    return result >= kMainStream && result <= kActivate;
}

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t digits = 0;
        int value = 0;
        // Stopping at four digits keeps value at 9999 or less, so a long run of digits cannot
        // overflow it; the fourth digit then fails the test below.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (parts == 4) return i == text.size();
        if (i >= text.size() || text[i] != '.') return false;
        ++i;
    }
}

QString WebPageAddress(const std::string& ip, const QString& httpPortText, bool httpAnswered) {
    if (!IsDottedIPv4(ip)) return {};
    const QString scheme = httpAnswered ? QStringLiteral("http") : QStringLiteral("https");
    const QString port = httpAnswered ? httpPortText : QStringLiteral("443");
    return QStringLiteral("%1://%2:%3").arg(scheme, QString::fromLatin1(ip.c_str()), port);
}

std::string BoundedText(const char* buffer, size_t size) {
    size_t n = 0;
    while (n < size && buffer[n] != '\0') ++n;
    return std::string(buffer, n);
}

QString ExportFileName(const std::string& versionText, const std::tm& when) {
    const size_t build = versionText.find("Build:");
    QString name =
        build == std::string::npos ? QString() : QString::fromUtf8(versionText.data(), int(build));
    QString clean;
    for (const QChar c : name) {
        // A version text of "NVR/1 Build:5" is cut to "NVR/1 " and becomes "NVR1 " here.
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) continue;
        clean += c;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 202403.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return clean + u'.' + QString::fromLatin1(stamp);
}

bool WantsQrPicture(const std::string& cloudIdUtf8) {
    // The size counts UTF-8 bytes, not characters: 63 bytes pass and 64 do not.
    return !cloudIdUtf8.empty() && cloudIdUtf8 != "-- --" && cloudIdUtf8.size() <= kMaxQrTextBytes;
}

}  // namespace devmenu
