// KXConfig objects of a recorder's IP channels: the channel table with its
// protocol list (control codes 83 get, 84 set), the cameras the recorder found
// on its network (85) and the channels' connection states (90).
#pragma once

#include "KXConfigExport.h"
#include "KXString.h"

#include <cstdint>
#include <vector>

struct KXLayoutCheck;
struct KXWireAccess;

// Protocol ids a recorder's table may name.
enum KX_CHANNEL_PROTOCOL {
    KX_PROTOCOL_PRIVATE = 1,
    KX_PROTOCOL_ONVIF = 2,
    KX_PROTOCOL_RTSP = 3,
};

// One entry of a table's protocol list. Offset 4: the protocol id (int32).
class KXCONFIG_API CKXTypeNameMap {
public:
    CKXTypeNameMap();
    CKXTypeNameMap(int type, const char* name);
    int GetType() const { return m_nType; }
    CKXString GetName() const { return CKXString(m_szName); }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nIndex;
    int32_t m_nType;  // offset 4
    char m_szName[64];
};

// One IP channel of a recorder. Its texts are owned copies; the fields keep
// the order address, port, user name, password, protocol id. Their byte
// offsets differ between 32- and 64-bit builds, so callers use the accessors.
// A set text longer than a channel can hold makes the table's write fail.
class KXCONFIG_API CKXSingleChnSetting {
public:
    CKXSingleChnSetting();
    CKXSingleChnSetting(const CKXSingleChnSetting& other);
    CKXSingleChnSetting& operator=(const CKXSingleChnSetting& other);
    ~CKXSingleChnSetting();

    int GetChannel() const { return m_nChannel; }
    bool GetEnable() const { return m_bEnable != 0; }
    void SetEnable(bool enable) { m_bEnable = enable ? 1 : 0; }
    // Dotted IPv4 text; empty: the channel is free.
    const char* GetIP() const { return m_pszIP; }
    void SetIP(const char* ip);
    int GetPort() const { return m_nPort; }
    void SetPort(int port) { m_nPort = port; }
    const char* GetDeviceUserName() const { return m_pszUserName; }
    void SetDeviceUserName(const char* user);
    const char* GetDevicePassword() const { return m_pszPassword; }
    void SetDevicePassword(const char* password);
    // An id of the table's protocol list; KX_PROTOCOL_RTSP is RTSP.
    int GetProtocol() const { return m_nProtocol; }
    void SetProtocol(int protocol) { m_nProtocol = protocol; }
    // The main- and sub-stream addresses of an RTSP channel.
    void SetRTSPStream(const CKXString& mainStream, const CKXString& subStream);
    const char* GetRTSPMainStream() const { return m_pszRTSPMain; }
    const char* GetRTSPSubStream() const { return m_pszRTSPSub; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    void CopyFrom(const CKXSingleChnSetting& other);
    void Release();

    int32_t m_nChannel;
    int32_t m_bEnable;
    char* m_pszIP;
    int32_t m_nPort;
    char* m_pszUserName;
    char* m_pszPassword;
    int32_t m_nProtocol;
    char* m_pszRTSPMain;
    char* m_pszRTSPSub;
};

// Control codes 83 (get) and 84 (set): a recorder's IP-channel table.
// Offset 32: the number of entries of the protocol list (int32).
class KXCONFIG_API CKXChannelSetting {
public:
    CKXChannelSetting();

    bool IsValid() const { return m_nValid != 0; }
    int GetChannelCount() const { return m_nChannelCount; }
    // The entry of channel (from 0), or NULL.
    CKXSingleChnSetting* GetSingleChnSetting(int channel);
    int GetProtocolCount() const { return m_nProtocolCount; }
    // Entry i of the protocol list, or NULL.
    CKXTypeNameMap* GetProtocol(int index);

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nValid;
    int32_t m_nChannelCount;
    std::vector<CKXSingleChnSetting> m_channels;
    int32_t m_nProtocolCount;  // offset 32
    std::vector<CKXTypeNameMap> m_protocols;
};

// A camera a recorder found. Offsets: 64 port (uint16), 66 protocol id
// (uint16), 68 network interface (uint8; 5 is the wireless one), 69 fisheye
// mode (uint8; above 1: a fisheye camera).
class KXCONFIG_API CKXIPCInfo {
public:
    CKXIPCInfo();
    CKXString GetAddress() const { return CKXString(m_szAddress); }
    CKXString GetHostName() const { return CKXString(m_szHostName); }
    CKXString GetMac() const { return CKXString(m_szMac); }
    int GetPort() const { return m_wPort; }
    int GetProtocol() const { return m_wProtocol; }
    int GetNetInterface() const { return m_byNetInterface; }
    int GetFishEyeMode() const { return m_byFishEye; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    char m_szAddress[16];
    char m_szHostName[48];
    uint16_t m_wPort;           // offset 64
    uint16_t m_wProtocol;       // offset 66
    uint8_t m_byNetInterface;   // offset 68
    uint8_t m_byFishEye;        // offset 69
    char m_szMac[20];
};

// Control code 85: the cameras a recorder found, as it reports them (the same
// camera may come twice). Offset 28: the number of cameras (int32).
class KXCONFIG_API CKXSearchIPCInfo {
public:
    CKXSearchIPCInfo();
    int GetCount() const { return m_nCount; }
    // Camera i, or NULL.
    CKXIPCInfo* GetIPCInfo(int index);

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nValid;
    uint8_t m_byReserved[24];
    int32_t m_nCount;  // offset 28
    std::vector<CKXIPCInfo> m_cameras;
};

// Connection states of a recorder's channel.
enum KX_CHANNEL_STATE {
    KX_CHN_STATE_NOT_CONFIGURED = 1,
    KX_CHN_STATE_DISABLED = 2,
    KX_CHN_STATE_CONNECTING = 3,
    KX_CHN_STATE_UNAUTHORIZED = 4,
    KX_CHN_STATE_CONNECTED = 5,
};

// One channel's state. Offset 6: the state (uint8, a KX_CHANNEL_STATE).
class KXCONFIG_API CKXChannelState {
public:
    CKXChannelState();
    int GetChannel() const { return m_nChannel; }
    int GetState() const { return m_byState; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nChannel;
    uint16_t m_wReserved;
    uint8_t m_byState;  // offset 6
    uint8_t m_byReserved;
};

// Control code 90. Offset 4: the channel whose state is asked for (int32),
// set before each read.
class KXCONFIG_API CKXChannelsState {
public:
    CKXChannelsState();
    void SetChannel(int channel) { m_nChannel = channel; }
    int GetChannel() const { return m_nChannel; }
    // The state of channel (from 0) as last read, or NULL.
    CKXChannelState* GetChnstate(int channel);

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nValid;
    int32_t m_nChannel;  // offset 4
    int32_t m_nCount;
    std::vector<CKXChannelState> m_states;
};
