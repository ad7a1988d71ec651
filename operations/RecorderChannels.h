// A recorder's IP channels as the channel page reaches them: one KXCore
// device connection, one web-CGI client for the bandwidth, and the KXConfig
// objects the page reads and edits (the channel table, the device facts, the
// cameras the recorder found). Owns its handles and releases them when it
// goes. No widgets: tests drive it against the simulator.
//
// GUI-thread use, except the two reads the page's timers run on a worker
// (ReadChannelState, ReadBandwidth): they touch no member object, only the
// handles, which KXCore and KXNetCGI let another thread use (the CGI client
// by one thread at a time, which the page's one-read-at-a-time rule keeps).
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "ChannelRules.h"
#include "KXCore.h"
#include "KXNetCGI.h"

struct DeviceRecord;

class RecorderChannels {
public:
    // Every call the page makes waits this long for the recorder.
    static constexpr int kTimeoutMs = 5000;

    RecorderChannels() = default;
    ~RecorderChannels();
    RecorderChannels(const RecorderChannels&) = delete;
    RecorderChannels& operator=(const RecorderChannels&) = delete;

    // Opens the device connection with the record's login credentials (UTF-8)
    // on its address and TCP port; KXCore's result (0 success).
    //
    // KXCore ends a connection for good when a call on it times out or the
    // stream breaks: the next call of this class then opens a new one with
    // the same login first, and gives that open's result when it fails. A
    // call that finds its connection broken (ended under a timer's read)
    // opens a new one and tries once more.
    int Open(const DeviceRecord& record);
    bool IsOpen() const { return m_hDevice != 0; }
    // The connection had ended and opening a new one failed: the last call
    // never reached the recorder.
    bool ReopenFailed() const { return m_bReopenFailed; }
    // Closes the connection early: a worker waiting on it then returns.
    void CloseDevice();
    // Ends a bandwidth read under way on a worker at once, and every later
    // one (the client stays until this object goes).
    void AbortCgi();
    KXHANDLE Handle() const { return m_hDevice; }

    // Device facts (code 1); the IP channel count is what the object then
    // holds, whatever the result.
    int ReadInfo();
    int IpChannelCount() const { return m_info.GetIPChannelCount(); }

    // Makes the web-CGI client when there is none yet; a failure leaves none
    // and the next call tries again.
    void EnsureCgi(const DeviceRecord& record);
    KXCGI_HANDLE Cgi() const { return m_hCgi; }

    // The channel table (codes 83 and 84). A failed read keeps the table as
    // last read. Without a connection both give KXCORE_ERR_PARAM.
    int ReadTable();
    int WriteTable();
    // The entry of channel (from 0) in the table in memory, or null.
    CKXSingleChnSetting* Entry(int channel);
    // The table's protocols but RTSP, in its order; a missing entry ends it.
    std::vector<channels::ProtocolEntry> Protocols();
    // The channels 0 .. count-1 with their addresses as the table holds them.
    std::vector<channels::ChannelSlot> Slots(int count);

    // The cameras the recorder found (code 85), widened; KXCore's result.
    int ReadCameras(std::vector<channels::FoundCamera>* cameras);

    // A channel's connection state (code 90) on connection handle: the state
    // byte, or 0 when there is no connection, the read failed or the
    // recorder has no state for the channel.
    static int ReadChannelState(KXHANDLE handle, int channel);
    // The bandwidth through client cgi: false when there is none or the read
    // failed; otherwise the incoming ("T1/T3") and outgoing ("T2/T4") texts.
    static bool ReadBandwidth(KXCGI_HANDLE cgi, QString* incoming, QString* outgoing);

private:
    // A new connection in place of one KXCore ended; KXCORE_OK when there is
    // a usable one.
    int EnsureConnection();
    // One control code on the connection (see Open), kTimeoutMs at most.
    int Control(int code, void* in, void* out);

    KXHANDLE m_hDevice = 0;
    std::string m_strUrl;  // the address of Open, credentials included; never logged
    bool m_bConnectionEnded = false;
    bool m_bReopenFailed = false;
    KXCGI_HANDLE m_hCgi = nullptr;
    CKXDeviceInfo m_info;
    CKXChannelSetting m_table;
    CKXSearchIPCInfo m_found;
};
