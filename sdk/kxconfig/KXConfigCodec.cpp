#include "KXConfigCodec.h"

#include "KXConfig.h"

#include <cstddef>
#include <type_traits>

// The offsets the program reads are part of the library's interface.
struct KXLayoutCheck {
    static_assert(std::is_standard_layout_v<CKXDeviceInfo>);
    static_assert(offsetof(CKXDeviceInfo, m_wLocalChannels) == 8);
    static_assert(offsetof(CKXDeviceInfo, m_wIPChannels) == 10);
    static_assert(std::is_standard_layout_v<CKXPasswordRule>);
    static_assert(offsetof(CKXPasswordRule, m_byFlags) == 4);
    static_assert(offsetof(CKXPasswordRule, m_byMinLength) == 6);
    static_assert(offsetof(CKXPasswordRule, m_byClasses) == 7);
    static_assert(std::is_standard_layout_v<CKXChannelsState>);
    static_assert(offsetof(CKXChannelsState, m_nChannel) == 4);
    static_assert(std::is_standard_layout_v<CKXChannelState>);
    static_assert(offsetof(CKXChannelState, m_byState) == 6);
    static_assert(std::is_standard_layout_v<CKXSearchIPCInfo>);
    static_assert(offsetof(CKXSearchIPCInfo, m_nCount) == 28);
    static_assert(std::is_standard_layout_v<CKXIPCInfo>);
    static_assert(offsetof(CKXIPCInfo, m_wPort) == 64);
    static_assert(offsetof(CKXIPCInfo, m_wProtocol) == 66);
    static_assert(offsetof(CKXIPCInfo, m_byNetInterface) == 68);
    static_assert(offsetof(CKXIPCInfo, m_byFishEye) == 69);
    static_assert(std::is_standard_layout_v<CKXTypeNameMap>);
    static_assert(offsetof(CKXTypeNameMap, m_nType) == 4);
    static_assert(std::is_standard_layout_v<CKXChannelSetting>);
    static_assert(offsetof(CKXChannelSetting, m_nProtocolCount) == 32);
    static_assert(std::is_standard_layout_v<CKXSingleChnSetting>);
    static_assert(offsetof(CKXSingleChnSetting, m_pszIP) < offsetof(CKXSingleChnSetting, m_nPort));
    static_assert(offsetof(CKXSingleChnSetting, m_nPort) <
                  offsetof(CKXSingleChnSetting, m_pszUserName));
    static_assert(offsetof(CKXSingleChnSetting, m_pszUserName) <
                  offsetof(CKXSingleChnSetting, m_pszPassword));
    static_assert(offsetof(CKXSingleChnSetting, m_pszPassword) <
                  offsetof(CKXSingleChnSetting, m_nProtocol));
    static_assert(std::is_standard_layout_v<CKXAbilityFunctionOption>);
    static_assert(std::is_standard_layout_v<CKXFishEyeChnShow>);
    static_assert(std::is_standard_layout_v<CKXCodeCfg>);
    static_assert(std::is_standard_layout_v<CKXChnCodeCfg>);
};

namespace kxconfig {

CodeKind KindOf(int) {
    return CodeKind::Unknown;
}

bool EncodeRequest(int, const void*, const void*, std::vector<uint8_t>&) {
    return false;
}

bool DecodeReply(int, const std::vector<uint8_t>&, void*) {
    return false;
}

}  // namespace kxconfig
