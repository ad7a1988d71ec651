// The stream settings dialog's talk with the devices through KXCore, without
// widgets: a connection that is closed when it goes, the channel list and
// encoder settings of the first device, whether they may be edited, and the
// save that writes the dialog's choices into the first device's settings and
// sends them to every device of the list.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "CodecRules.h"
#include "KXCore.h"

namespace codec {

// One KXCore device connection; closed by Close, by a new Open and when the
// object goes, so no handle outlives its use.
class DeviceConnection {
public:
    DeviceConnection() = default;
    ~DeviceConnection() { Close(); }
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;
    // A connection opened on a worker is handed back to the window by moving.
    DeviceConnection(DeviceConnection&& other) noexcept;
    DeviceConnection& operator=(DeviceConnection&& other) noexcept;

    // KXCore's result: 0 connected. A failed open leaves no handle.
    int Open(const CKXUrl& url);
    void Close();
    KXHANDLE Handle() const { return m_handle; }

private:
    KXHANDLE m_handle = 0;
};

// A channel of the channel list: its number from 1, and whether it is an IP
// channel (shown with the "menu.Network" text).
struct ChannelItem {
    int number = 0;
    bool ipChannel = false;
};
// The channels of the device (local, then IP channels); empty when the
// device facts cannot be read.
std::vector<ChannelItem> ReadChannels(KXHANDLE handle);

// Reads channel's encoder settings into cfg (emptied first); KXCore's result.
int ReadChannel(KXHANDLE handle, CKXCodeCfg& cfg, int channel);

// 1 when the channel's encoder settings may be edited, else 0: a recorder's
// own input always, otherwise as the device answers control code 185.
int CanEditCodec(KXHANDLE handle, int channel);

// What a read of one channel gave: KXCore's result, the settings as read
// (emptied on a failure), and whether they may be edited, which is asked
// only when the read gave that channel's settings.
struct ChannelRead {
    int result = KXCORE_ERR_PARAM;
    CKXCodeCfg cfg;
    bool hasChannel = false;
    bool editable = false;
};
// Reads channel's settings and, when the device gave them, whether they may
// be edited: every device call a change of channel makes, in one go, so that
// a window can make them off its thread.
ChannelRead ReadChannelSettings(KXHANDLE handle, int channel);

// The first device of a list as the dialog opens it: its connection, its
// channels, and the channel the dialog then shows (the one remembered when
// there is one, else the last; 0 without channels) as read.
struct FirstDevice {
    int opened = KXCORE_ERR_CONNECT;  // KXCore's result of the open
    DeviceConnection connection;
    std::vector<ChannelItem> channels;
    int channel = 0;
    ChannelRead read;  // only when opened
};
FirstDevice ReadFirstDevice(const CKXUrl& url, int rememberedChannel);

// What one column of the dialog has selected; -1 (or no size) where its list
// has no selection.
struct ColumnChoice {
    int stream = 0;
    int compression = -1;
    int profile = -1;
    int audio = -1;  // 0 or 1
    int video = -1;  // 0 or 1; the left column's is not written
    bool hasSize = false;
    CKXSize size;
    int fps = -1;
    int brc = -1;
    int bitrate = -1;
    int quality = -1;
    std::vector<int> bitrates;  // the six entries of the column's bit-rate list
    QString gopText;
    GopRange gopRange;
};

struct SaveRequest {
    int channel = -1;  // -1: no channel selected
    ColumnChoice left;
    bool hasRight = false;
    ColumnChoice right;
    bool plusVisible = false;
    bool plusChecked = false;
};

struct SaveResult {
    int succeeded = 0;
    int failed = 0;
    // No channel was selected: the save stopped at the first device.
    bool stopped = false;
    // The window closed during a device call: nothing after it was done.
    bool abandoned = false;
    // The qualities that the columns' quality lists now show (their bit rate
    // decides them), -1 when unchanged.
    int leftQuality = -1;
    int rightQuality = -1;
};

// What a save asks of its window, on the caller's thread; each may be empty.
struct SaveHooks {
    // A device must restart to take the new sizes: false declines that for
    // this device.
    std::function<bool()> confirmReboot;
    // true before a device's settings are written, false after.
    std::function<void(bool)> busy;
    // The counts so far, after each device.
    std::function<void(const SaveResult&)> counted;
    // Makes one device call (an open, a write, a goodbye), which may take
    // seconds, and says whether the save may go on after it: false when the
    // window closed meanwhile, and then the save returns at once, touching
    // neither the settings nor any hook again. The call touches only what
    // the save handed it. Without this hook calls run directly.
    std::function<bool(const std::function<void()>&)> deviceCall;
};

// Writes the choices into cfg's channel (read from the first device) and
// sends that channel to every address in order. A device that cannot be
// opened, whose main size has no entry, whose reboot the user declines or
// whose write fails counts as failed; the others are still written.
SaveResult SaveToDevices(CKXCodeCfg& cfg, const std::vector<CKXUrl>& devices,
                         const SaveRequest& request, const SaveHooks& hooks);
// The same without counts or device-call hook.
SaveResult SaveToDevices(CKXCodeCfg& cfg, const std::vector<CKXUrl>& devices,
                         const SaveRequest& request, const std::function<bool()>& confirmReboot,
                         const std::function<void(bool)>& busy);

}  // namespace codec
