/*
 * Talks to devices through KXCore: reads a channel's encoder settings for the dialog and writes
 * the dialog's choices back. Reading runs from ReadFirstDevice through ReadChannels and
 * ReadChannelSettings, which fills one CKXCodeCfg. SaveToDevices takes such a configuration and,
 * for each address, opens a connection, checks the sizes, edits the configuration in place and
 * sends a copy of it. The configuration is shared by the whole loop, so edits made for one device
 * are still in it for the next.
 */
#include "CodecSession.h"

#include <algorithm>
#include <utility>

#include "GuiThread.h"

namespace codec {

namespace {

constexpr int kTimeoutMs = 5000;
constexpr int kEditCodecMode = 32;

// Writes the shared part of a column into stream s.
void WriteStream(CKXChnCodeCfg& c, const ColumnChoice& col, int s) {
    // A negative choice leaves the value already in the settings, so a list without a selection
    // changes nothing.
    if (col.compression >= 0) c.SetCurCompression(s, col.compression);
    if (col.profile >= 0) c.SetCuriEncProfile(s, col.profile);
    if (col.audio >= 0) c.SetIsStreamAudioEnable(s, col.audio != 0);
}

void WriteRates(CKXChnCodeCfg& c, const ColumnChoice& col, int s, int* quality) {
    if (col.fps >= 0) c.SetStreamCurFPS(s, col.fps);
    if (col.brc >= 0) c.SetStreamCurBRC(s, col.brc);
    *quality = col.quality;
    if (col.bitrate >= 0) {
        c.SetStreamBitrate(s, col.bitrate);
        *quality = QualityOfBitrate(col.bitrates, col.bitrate, col.quality);
    }
    if (*quality >= 0) c.SetStreamQuality(s, *quality);
    // Written without a test, because GopToSave falls back to the current GOP when the text holds
    // no number. With range 10 to 100, the text "5" is saved as 10.
    c.SetStreamGOP(s, GopToSave(col.gopText, col.gopRange, c.GetStreamGOP(s)));
}

}  // namespace

int DeviceConnection::Open(const CKXUrl& url) {
    // Overwriting m_handle while a connection is open would lose the only reference to it.
    Close();
    KXHANDLE handle = 0;
    const int result = KXDeviceOpen(&handle, url, nullptr, nullptr);
    // Success needs both an OK result and a handle. OK with handle 0 is reported as
    // KXCORE_ERR_CONNECT, so callers need to test only the result.
    if (result != KXCORE_OK || handle == 0) {
        if (handle) KXDeviceClose(handle);
        return result != KXCORE_OK ? result : KXCORE_ERR_CONNECT;
    }
    m_handle = handle;
    return KXCORE_OK;
}

DeviceConnection::DeviceConnection(DeviceConnection&& other) noexcept
    : m_handle(std::exchange(other.m_handle, 0)) {}

DeviceConnection& DeviceConnection::operator=(DeviceConnection&& other) noexcept {
    // Without this test a self-move would close the connection the object is meant to keep.
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, 0);
    }
    return *this;
}

void DeviceConnection::Close() {
    if (m_handle) KXDeviceClose(m_handle);
    // The zero makes a second Close harmless, such as the destructor's after an explicit one.
    m_handle = 0;
}

std::vector<ChannelItem> ReadChannels(KXHANDLE handle) {
    CKXDeviceInfo info;
    std::vector<ChannelItem> channels;
    if (KXDeviceIoControl(handle, 1, nullptr, &info, kTimeoutMs) != KXCORE_OK) return channels;
    // Device calls count channels from 0 while the list shows them from 1: index 0 becomes number
    // 1.
    for (int i = 0; i < info.GetChannelCount(); ++i)
        channels.push_back({i + 1, info.IsDigitChannel(i)});
    return channels;
}

int ReadChannel(KXHANDLE handle, CKXCodeCfg& cfg, int channel) {
    cfg.RemoveAllChnCodeCfg();
    cfg.SetChannelNo(channel);
    return KXDeviceIoControl(handle, 103, nullptr, &cfg, kTimeoutMs);
}

int CanEditCodec(KXHANDLE handle, int channel) {
    CKXDeviceInfo info;
    if (KXDeviceIoControl(handle, 1, nullptr, &info, kTimeoutMs) != KXCORE_OK) return 0;
    if (info.IsUvr() && !info.IsDigitChannel(channel)) return 1;
    CKXFishEyeChnShow ask;
    ask.SetChannel(channel);
    ask.SetMode(kEditCodecMode);
    // The same object carries the question and receives the answer. A failed call counts as not
    // editable.
    if (KXDeviceIoControl(handle, 185, &ask, &ask, kTimeoutMs) != KXCORE_OK) return 0;
    return ask.GetResult();
}

ChannelRead ReadChannelSettings(KXHANDLE handle, int channel) {
    ChannelRead read;
    read.result = ReadChannel(handle, read.cfg, channel);
    read.hasChannel = read.result == KXCORE_OK && read.cfg.GetValid() == 1 &&
                      read.cfg.GetChnCodeCfg(channel) != nullptr;
    if (read.hasChannel) read.editable = CanEditCodec(handle, channel) != 0;
    return read;
}

FirstDevice ReadFirstDevice(const CKXUrl& url, int rememberedChannel) {
    FirstDevice first;
    first.opened = first.connection.Open(url);
    if (first.opened != KXCORE_OK) return first;
    first.channels = ReadChannels(first.connection.Handle());
    const int count = static_cast<int>(first.channels.size());
    // Kept within the list: with 16 channels a remembered 20 gives 15, and -1 gives 0. Without
    // channels, channel 0 is still read below.
    first.channel = count > 0 ? std::min(std::max(0, rememberedChannel), count - 1) : 0;
    first.read = ReadChannelSettings(first.connection.Handle(), first.channel);
    return first;
}

SaveResult SaveToDevices(CKXCodeCfg& cfg, const std::vector<CKXUrl>& devices,
                         const SaveRequest& request, const std::function<bool()>& confirmReboot,
                         const std::function<void(bool)>& busy) {
    SaveHooks hooks;
    hooks.confirmReboot = confirmReboot;
    hooks.busy = busy;
    return SaveToDevices(cfg, devices, request, hooks);
}

SaveResult SaveToDevices(CKXCodeCfg& cfg, const std::vector<CKXUrl>& devices,
                         const SaveRequest& request, const SaveHooks& hooks) {
    SaveResult result;
    const ColumnChoice& left = request.left;
    const ColumnChoice& right = request.right;
    const int u = left.stream == KX_STREAM_ALARM ? KX_STREAM_ALARM : KX_STREAM_MAIN;
    // Has a value even without a right column; NeedsReboot then gets a null size along with it.
    const int r = right.stream == KX_STREAM_SUB ? KX_STREAM_SUB : KX_STREAM_THIRD;
    // The calls get copies only; what they give back lands in this frame,
    // which outlives them.
    auto deviceCall = [&hooks](const std::function<void()>& call) {
        if (hooks.deviceCall) return hooks.deviceCall(call);
        call();
        return true;
    };
    // Closing here leaves handle 0, so the connection's destructor has no device call left to make
    // on the caller's thread.
    auto abandon = [&result](DeviceConnection& connection) {
        // The window has closed, or is gone: its hook makes no more calls,
        // and the goodbye to the device, which waits for its answer, still
        // waits off the GUI thread.
        if (connection.Handle()) platform::WaitOffGuiThread([&connection] { connection.Close(); });
        result.abandoned = true;
        return result;
    };
    auto counted = [&hooks, &result] {
        if (hooks.counted) hooks.counted(result);
    };
    for (const CKXUrl& url : devices) {
        DeviceConnection connection;
        int opened = KXCORE_ERR_CONNECT;
        if (!deviceCall([&connection, &opened, url] { opened = connection.Open(url); }))
            return abandon(connection);
        if (opened != KXCORE_OK) {
            ++result.failed;
            counted();
            continue;
        }
        // Tested only after a successful open, so addresses that fail to open before this one are
        // counted too. With three devices and the first one reachable, the save ends with failed
        // at 1.
        if (request.channel < 0) {
            ++result.failed;
            result.stopped = true;
            if (!deviceCall([&connection] { connection.Close(); })) return abandon(connection);
            counted();
            return result;
        }
        cfg.SetChannelNo(request.channel);
        CKXChnCodeCfg* c = cfg.GetChnCodeCfg(request.channel);
        if (hooks.busy) hooks.busy(true);
        // The left size is looked up in the main stream's list even when the left column shows the
        // alarm stream. A non-null entry also proves that c is not null, which the code below
        // relies on.
        const CKXResolutionInfo* mainEntry =
            c && left.hasSize ? c->GetMainstreamSupportResolutionTypeByRetype(left.size) : nullptr;
        bool ok = mainEntry != nullptr;
        const CKXResolutionInfo* subEntry = nullptr;
        if (ok) {
            const CKXOtherStreamResolutionType* offered =
                request.hasRight && right.hasSize
                    ? c->GetOtherstreamSupportResolutionTypeByMainReType(r, left.size)
                    : nullptr;
            // Null both when there is no right size to check and when the size is not offered; the
            // next test tells the two apart.
            subEntry = offered ? offered->FindStreamSupportReType(right.size) : nullptr;
            // A right size the device does not offer under the new left size
            // would only be refused: nothing is sent to this device.
            if (request.hasRight && right.hasSize && !subEntry) ok = false;
            // So would an alarm-stream size the device does not offer beside
            // the main stream's size: no restart is asked for, nothing sent.
            const CKXSize* mainNow = c->GetCurReType(KX_STREAM_MAIN);
            // Applies only to a save of the alarm stream beside an existing main size. When no
            // list is found for that main size, the save is not refused.
            const CKXOtherStreamResolutionType* alarmOffered =
                u == KX_STREAM_ALARM && mainNow
                    ? c->GetOtherstreamSupportResolutionTypeByMainReType(KX_STREAM_ALARM, *mainNow)
                    : nullptr;
            if (alarmOffered && !alarmOffered->FindStreamSupportReType(left.size)) ok = false;
        }
        if (ok) {
            const CKXSize* rightSize = request.hasRight && right.hasSize ? &right.size : nullptr;
            // Without a confirmReboot hook a needed restart counts as declined.
            if (NeedsReboot(*c, u, left.size, r, rightSize) &&
                !(hooks.confirmReboot && hooks.confirmReboot()))
                ok = false;
        }
        // The stream settings in cfg are changed only from here on, so a device refused above
        // leaves them as they were.
        if (ok) {
            int quality = -1;
            WriteStream(*c, left, u);
            c->SetCurReType(u, mainEntry);
            WriteRates(*c, left, u, &quality);
            result.leftQuality = quality;
            // The alarm stream follows the main stream in compression, profile, audio and size,
            // but keeps its own frame rate, bit rate, quality and GOP.
            if (u == KX_STREAM_MAIN && c->GetIsSupportOtherStream(KX_STREAM_ALARM)) {
                WriteStream(*c, left, KX_STREAM_ALARM);
                c->SetCurReType(KX_STREAM_ALARM, mainEntry);
            }
            if (request.plusVisible) c->SetIsStreamH246PlusEnable(u, request.plusChecked);
            if (request.hasRight) {
                WriteStream(*c, right, r);
                if (right.video >= 0) c->SetIsStreamVideoEnable(r, right.video != 0);
                if (subEntry) c->SetCurReType(r, subEntry);
                WriteRates(*c, right, r, &quality);
                result.rightQuality = quality;
            }
            // The write gets its own copy of cfg, taken after all edits, so a call running on
            // another thread does not touch the caller's object. The error value stands until the
            // call has stored its result.
            int written = KXCORE_ERR_CONNECT;
            // The goodbye waits for the device too: it goes with the write.
            if (!deviceCall([&connection, copy = cfg, &written]() mutable {
                    written =
                        KXDeviceIoControl(connection.Handle(), 104, &copy, nullptr, kTimeoutMs);
                    connection.Close();
                }))
                return abandon(connection);
            ok = written == KXCORE_OK;
        } else if (!deviceCall([&connection] { connection.Close(); })) {
            return abandon(connection);
        }
        // Reached once for each device that got past the open, whether it was refused, declined or
        // written.
        ok ? ++result.succeeded : ++result.failed;
        if (hooks.busy) hooks.busy(false);
        counted();
    }
    return result;
}

}  // namespace codec
