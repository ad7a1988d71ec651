// The rules of the device list's right-click menu and of the single-device
// commands it runs, without widgets: which entries a row gets, which address
// the web page opens, the proposed name of an exported configuration and
// which cloud ids get a QR picture.
#pragma once

#include <QString>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

struct DeviceRecord;

namespace devmenu {

// Command numbers of the menu entries; the result of a dismissed menu is 0.
enum Command : int {
    kMainStream = 3001,
    kSubStream = 3002,
    kOpenWeb = 3003,
    kNetwork = 3004,
    kLogin = 3005,
    kExport = 3006,
    kModifyModel = 3007,
    kCopy = 3008,
    kChannelSetting = 3009,
    kActivate = 3010,
};

// The login-state column: its cell is not offered for copying.
constexpr int kLoginStateColumn = 14;

struct MenuEntry {
    int command = 0;       // 0 for the preview sub-menu
    const char* key = "";  // the language key of its text
    std::vector<MenuEntry> children;
};

// The entries, in order, for a right click on column of a row showing device.
// A device that is activated, or does not support activation, gets the device
// commands; one that could be activated but is not gets only copy and
// activate. modelMode allows the model change (with capability bit 0).
std::vector<MenuEntry> BuildMenu(const DeviceRecord& device, int column, bool modelMode);

// The command numbers of entries, sub-menus flattened, in menu order.
std::vector<int> Commands(const std::vector<MenuEntry>& entries);

// True for a command number the menu can return.
bool IsCommand(int result);

// Four decimal numbers of 0 to 255 joined by points, nothing else (no blanks,
// no signs, at most three digits each).
bool IsDottedIPv4(const std::string& text);

// The web page of a device: "http://ip:httpPort" when its CGI answered over
// http, else "https://ip:443". Empty when ip is not a dotted IPv4 address.
QString WebPageAddress(const std::string& ip, const QString& httpPortText, bool httpAnswered);

// The text of a fixed-size buffer a library filled: up to the first zero byte,
// and never past size bytes when it has none.
std::string BoundedText(const char* buffer, size_t size);

// The proposed file name of an exported configuration: the device's name part
// of its version text (before the first "Build:"; empty without one), ".",
// and the time stamp YYYYMMDDhhmmss of when. The version text comes from the
// device, so path separators and control characters are taken out of it.
QString ExportFileName(const std::string& versionText, const std::tm& when);

// The largest cloud id that the QR picture takes, in bytes; a longer one is
// never cut, it gets no picture.
constexpr size_t kMaxQrTextBytes = 63;
// True when the cloud-id cell text gets a QR picture: not empty, not the
// "-- --" of a device without one, and not longer than kMaxQrTextBytes.
bool WantsQrPicture(const std::string& cloudIdUtf8);

}  // namespace devmenu
