/*
 * Runs control codes on one recorder connection and keeps the answers in member objects. ReadInfo,
 * ReadTable, WriteTable and ReadCameras go through Control, which has EnsureConnection replace an
 * ended connection first and notes in m_bConnectionEnded when a call has ended it. Entry,
 * Protocols and Slots only look at m_table, so they show what the last successful ReadTable left
 * there. The two static reads work on the handles passed in and bypass this recovery.
 */
#include "RecorderChannels.h"

#include <cstring>

#include "CodePage.h"
#include "DeviceRecord.h"

RecorderChannels::~RecorderChannels() {
    if (m_hDevice) KXDeviceClose(m_hDevice);
    if (m_hCgi) KXCGIConfigDelete(m_hCgi);
}

void RecorderChannels::CloseDevice() {
    if (m_hDevice) KXDeviceClose(m_hDevice);
    // With the handle at 0, EnsureConnection gives KXCORE_ERR_PARAM instead of reopening from the
    // stored address, so only Open brings the connection back.
    m_hDevice = 0;
    m_bConnectionEnded = false;
    m_bReopenFailed = false;
}

int RecorderChannels::Open(const DeviceRecord& record) {
    m_strUrl = channels::DeviceUrl(record.userName, record.password, record.ip, record.tcpPort);
    const CKXUrl address(m_strUrl.c_str());
    KXHANDLE handle = 0;
    const int result = KXDeviceOpen(&handle, address, nullptr, nullptr);
    if (result != KXCORE_OK) {
        // A failed open may still have set the handle, and it reaches no member, so it is closed
        // here.
        if (handle) KXDeviceClose(handle);
        return result;
    }
    m_hDevice = handle;
    m_bConnectionEnded = false;
    m_bReopenFailed = false;
    return KXCORE_OK;
}

void RecorderChannels::AbortCgi() {
    if (m_hCgi) KXCGIConfigAbort(m_hCgi);
}

int RecorderChannels::EnsureConnection() {
    if (!m_hDevice) return KXCORE_ERR_PARAM;
    if (!m_bConnectionEnded) return KXCORE_OK;
    KXHANDLE handle = 0;
    const int result = KXDeviceOpen(&handle, CKXUrl(m_strUrl.c_str()), nullptr, nullptr);
    if (result != KXCORE_OK) {
        if (handle) KXDeviceClose(handle);
        m_bReopenFailed = true;
        return result;
    }
    // The old handle is given up only once the new one is open. After a failed reopen m_hDevice
    // therefore stays set, IsOpen stays true and the next call tries again.
    KXDeviceClose(m_hDevice);
    m_hDevice = handle;
    m_bConnectionEnded = false;
    m_bReopenFailed = false;
    return KXCORE_OK;
}

int RecorderChannels::Control(int code, void* in, void* out) {
    if (const int open = EnsureConnection(); open != KXCORE_OK) return open;
    int result = KXDeviceIoControl(m_hDevice, code, in, out, kTimeoutMs);
    // Only a broken connection gets a second try. A time-out returns after its single wait and
    // marks the connection, so the next call opens a new one.
    if (result == KXCORE_ERR_CONNECT) {
        // The connection may have ended under another caller of the handle
        // (a timer's read that timed out): a new one and a second try. Every
        // call here is a read or a write of the whole table, so a second try
        // changes nothing a first one may have done.
        m_bConnectionEnded = true;
        if (const int open = EnsureConnection(); open != KXCORE_OK) return open;
        result = KXDeviceIoControl(m_hDevice, code, in, out, kTimeoutMs);
    }
    // KXCore ends a connection for good after a time-out or a broken stream.
    if (result == KXCORE_ERR_TIMEOUT || result == KXCORE_ERR_CONNECT) m_bConnectionEnded = true;
    return result;
}

int RecorderChannels::ReadInfo() {
    return Control(1, nullptr, &m_info);
}

void RecorderChannels::EnsureCgi(const DeviceRecord& record) {
    // An existing client is kept even if record has changed since it was made.
    if (m_hCgi) return;
    const std::string url =
        channels::CgiUrl(record.userName, record.password, record.ip, record.httpPort);
    KXCGI_HANDLE handle = nullptr;
    if (KXCGIConfigCreate(&handle, url.c_str()) == 0) m_hCgi = handle;
}

int RecorderChannels::ReadTable() {
    return Control(83, nullptr, &m_table);
}

int RecorderChannels::WriteTable() {
    // Sends the whole table in memory, so edits made through Entry reach the recorder only with
    // this call.
    return Control(84, &m_table, nullptr);
}

CKXSingleChnSetting* RecorderChannels::Entry(int channel) {
    return m_table.GetSingleChnSetting(channel);
}

std::vector<channels::ProtocolEntry> RecorderChannels::Protocols() {
    std::vector<channels::ProtocolEntry> list;
    for (int i = 0; i < m_table.GetProtocolCount(); ++i) {
        const CKXTypeNameMap* p = m_table.GetProtocol(i);
        if (!p) break;
        // Skipping RTSP shifts the later positions: if it is second of three in the table, the
        // third protocol comes second in the list. Identify a protocol by its type, not by its
        // list index.
        if (p->GetType() == channels::kProtocolRtsp) continue;
        list.push_back({platform::FromAnsi(p->GetName().c_str()), p->GetType()});
    }
    return list;
}

std::vector<channels::ChannelSlot> RecorderChannels::Slots(int count) {
    std::vector<channels::ChannelSlot> channelList;
    for (int ch = 0; ch < count; ++ch) {
        channels::ChannelSlot slot;
        slot.channel = ch;
        // A channel without an entry still gets its slot, so the position in the list equals the
        // channel number.
        if (const CKXSingleChnSetting* e = Entry(ch)) {
            slot.present = true;
            if (e->GetIP()) slot.address = platform::FromAnsi(e->GetIP());
        }
        channelList.push_back(slot);
    }
    return channelList;
}

int RecorderChannels::ReadCameras(std::vector<channels::FoundCamera>* cameras) {
    // Cleared before the read, so a failure leaves an empty list and not the cameras of an earlier
    // search.
    cameras->clear();
    const int result = Control(85, nullptr, &m_found);
    if (result != KXCORE_OK) return result;
    for (int i = 0; i < m_found.GetCount(); ++i) {
        const CKXIPCInfo* info = m_found.GetIPCInfo(i);
        if (!info) break;
        channels::FoundCamera c;
        c.hostName = platform::FromAnsi(info->GetHostName().c_str());
        c.address = platform::FromAnsi(info->GetAddress().c_str());
        c.port = info->GetPort();
        c.protocol = info->GetProtocol();
        c.netInterface = info->GetNetInterface();
        c.fishEye = info->GetFishEyeMode();
        cameras->push_back(std::move(c));
    }
    return KXCORE_OK;
}

int RecorderChannels::ReadChannelState(KXHANDLE handle, int channel) {
    if (!handle) return 0;
    CKXChannelsState states;
    // The object that receives the answer also carries the question, so the channel must be set
    // before the call.
    states.SetChannel(channel);
    // A time-out here is not recorded in m_bConnectionEnded, as this runs without the object. The
    // next Control call meets KXCORE_ERR_CONNECT and reopens then.
    if (KXDeviceIoControl(handle, 90, nullptr, &states, kTimeoutMs) != KXCORE_OK) return 0;
    const CKXChannelState* state = states.GetChnstate(channel);
    return state ? state->GetState() : 0;
}

bool RecorderChannels::ReadBandwidth(KXCGI_HANDLE cgi, QString* incoming, QString* outgoing) {
    if (!cgi) return false;
    // Four fixed-width texts lie back to back; with 16 bytes each, text(2) starts at byte 32.
    char texts[4 * KXCGI_BANDWIDTH_TEXT_SIZE] = {};
    if (KXCGIConfigGetBandwidth(cgi, texts) != 0) return false;
    // A text that fills its 16 bytes has no terminator: read no further.
    auto text = [&](int i) {
        const char* start = texts + i * KXCGI_BANDWIDTH_TEXT_SIZE;
        return platform::FromAnsi(std::string(start, strnlen(start, KXCGI_BANDWIDTH_TEXT_SIZE)));
    };
    *incoming = text(0) + QLatin1Char('/') + text(2);
    *outgoing = text(1) + QLatin1Char('/') + text(3);
    return true;
}
