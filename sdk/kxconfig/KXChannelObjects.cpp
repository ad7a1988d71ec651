#include "KXChannelObjects.h"

#include <cstdlib>
#include <cstring>

namespace {

char* Copy(const char* text) {
    return ::strdup(text ? text : "");
}

void Replace(char*& field, const char* text) {
    char* copy = Copy(text);
    std::free(field);
    field = copy;
}

}  // namespace

CKXTypeNameMap::CKXTypeNameMap() : m_nIndex(0), m_nType(0), m_szName{} {}

CKXTypeNameMap::CKXTypeNameMap(int type, const char* name) : CKXTypeNameMap() {
    m_nType = type;
    if (name) std::strncpy(m_szName, name, sizeof m_szName - 1);
}

CKXSingleChnSetting::CKXSingleChnSetting()
    : m_nChannel(0),
      m_bEnable(1),
      m_pszIP(Copy("")),
      m_nPort(0),
      m_pszUserName(Copy("")),
      m_pszPassword(Copy("")),
      m_nProtocol(0),
      m_pszRTSPMain(Copy("")),
      m_pszRTSPSub(Copy("")) {}

CKXSingleChnSetting::CKXSingleChnSetting(const CKXSingleChnSetting& other)
    : m_pszIP(nullptr),
      m_pszUserName(nullptr),
      m_pszPassword(nullptr),
      m_pszRTSPMain(nullptr),
      m_pszRTSPSub(nullptr) {
    CopyFrom(other);
}

CKXSingleChnSetting& CKXSingleChnSetting::operator=(const CKXSingleChnSetting& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

CKXSingleChnSetting::~CKXSingleChnSetting() {
    Release();
}

void CKXSingleChnSetting::CopyFrom(const CKXSingleChnSetting& other) {
    m_nChannel = other.m_nChannel;
    m_bEnable = other.m_bEnable;
    Replace(m_pszIP, other.m_pszIP);
    m_nPort = other.m_nPort;
    Replace(m_pszUserName, other.m_pszUserName);
    Replace(m_pszPassword, other.m_pszPassword);
    m_nProtocol = other.m_nProtocol;
    Replace(m_pszRTSPMain, other.m_pszRTSPMain);
    Replace(m_pszRTSPSub, other.m_pszRTSPSub);
}

void CKXSingleChnSetting::Release() {
    // The password is wiped before its memory goes back to the heap.
    if (m_pszPassword) std::memset(m_pszPassword, 0, std::strlen(m_pszPassword));
    for (char* p : {m_pszIP, m_pszUserName, m_pszPassword, m_pszRTSPMain, m_pszRTSPSub})
        std::free(p);
    m_pszIP = m_pszUserName = m_pszPassword = m_pszRTSPMain = m_pszRTSPSub = nullptr;
}

void CKXSingleChnSetting::SetIP(const char* ip) {
    Replace(m_pszIP, ip);
}

void CKXSingleChnSetting::SetDeviceUserName(const char* user) {
    Replace(m_pszUserName, user);
}

void CKXSingleChnSetting::SetDevicePassword(const char* password) {
    if (m_pszPassword) std::memset(m_pszPassword, 0, std::strlen(m_pszPassword));
    Replace(m_pszPassword, password);
}

void CKXSingleChnSetting::SetRTSPStream(const CKXString& mainStream, const CKXString& subStream) {
    Replace(m_pszRTSPMain, mainStream.c_str());
    Replace(m_pszRTSPSub, subStream.c_str());
}

CKXChannelSetting::CKXChannelSetting() : m_nValid(0), m_nChannelCount(0), m_nProtocolCount(0) {}

CKXSingleChnSetting* CKXChannelSetting::GetSingleChnSetting(int channel) {
    if (channel < 0 || channel >= static_cast<int>(m_channels.size())) return nullptr;
    return &m_channels[channel];
}

CKXTypeNameMap* CKXChannelSetting::GetProtocol(int index) {
    if (index < 0 || index >= static_cast<int>(m_protocols.size())) return nullptr;
    return &m_protocols[index];
}

CKXIPCInfo::CKXIPCInfo()
    : m_szAddress{},
      m_szHostName{},
      m_wPort(0),
      m_wProtocol(0),
      m_byNetInterface(0),
      m_byFishEye(0),
      m_szMac{} {}

CKXSearchIPCInfo::CKXSearchIPCInfo() : m_nValid(0), m_byReserved{}, m_nCount(0) {}

CKXIPCInfo* CKXSearchIPCInfo::GetIPCInfo(int index) {
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) return nullptr;
    return &m_cameras[index];
}

CKXChannelState::CKXChannelState()
    : m_nChannel(0), m_wReserved(0), m_byState(0), m_byReserved(0) {}

CKXChannelsState::CKXChannelsState() : m_nValid(0), m_nChannel(0), m_nCount(0) {}

CKXChannelState* CKXChannelsState::GetChnstate(int channel) {
    for (CKXChannelState& s : m_states)
        if (s.GetChannel() == channel) return &s;
    return nullptr;
}
