/*
 * Constructors zero every field, and three also stamp the object's own size, so a fresh object
 * reports no channels, functions or password rule.
 */
#include "KXDeviceObjects.h"

#include <cstring>

CKXDeviceInfo::CKXDeviceInfo() {
    std::memset(this, 0, sizeof *this);
    m_nStructSize = sizeof *this;
}

// With 4 local and 2 IP channels, only 4 and 5 pass.
bool CKXDeviceInfo::IsDigitChannel(int channel) const {
    return channel >= m_wLocalChannels && channel < GetChannelCount();
}

CKXAbilityFunctionOption::CKXAbilityFunctionOption() {
    std::memset(this, 0, sizeof *this);
    m_nStructSize = sizeof *this;
}

// Bits count from the low end of each byte: option 110 is bit 6 of byte 13.
int CKXAbilityFunctionOption::IsSupportFunctionOpt(int option) const {
    if (option < 0 || option >= KXFUNCTION_OPT_COUNT) return 0;
    return (m_byOptions[option / 8] >> (option % 8)) & 1;
}

CKXPasswordRule::CKXPasswordRule() {
    std::memset(this, 0, sizeof *this);
    m_nStructSize = sizeof *this;
}

CKXFishEyeChnShow::CKXFishEyeChnShow() : m_nChannel(0), m_nMode(0), m_nResult(0) {}

CKXSystemMaintain::CKXSystemMaintain() : m_bAutoReboot(0), m_nRebootDay(0), m_nRebootHour(0) {}
