// KXConfig objects that describe a device as a whole: its facts (control
// code 1), the optional functions it offers (49), its password rule (180), the
// per-channel edit answer (185), and the maintenance object the stream
// settings dialog keeps.
#pragma once

#include "KXConfigExport.h"

#include <cstdint>

struct KXLayoutCheck;
struct KXWireAccess;

// Optional functions a device may offer (CKXAbilityFunctionOption).
enum KXFUNCTION_OPTIONAL {
    KXFUNCTION_OPT_PASSWORD_RULE = 110,  // the device has a password rule (code 180)
    KXFUNCTION_OPT_COUNT = 256,
};

// Control code 1. Offsets: 8 local channel count (uint16), 10 IP channel count
// (uint16). Channels are numbered from 0: local channels first, then IP ones.
class KXCONFIG_API CKXDeviceInfo {
public:
    CKXDeviceInfo();

    int GetDeviceClass() const { return m_byDeviceClass; }  // 0 camera, 1 recorder
    bool IsUvr() const { return m_bIsUvr != 0; }  // local channels are the recorder's own inputs
    int GetLocalChannelCount() const { return m_wLocalChannels; }
    int GetIPChannelCount() const { return m_wIPChannels; }
    int GetChannelCount() const { return m_wLocalChannels + m_wIPChannels; }
    // True for an IP channel (one that shows a network camera).
    bool IsDigitChannel(int channel) const;
    const char* GetModel() const { return m_szModel; }
    const char* GetSerial() const { return m_szSerial; }
    const char* GetVersion() const { return m_szVersion; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nStructSize;
    uint8_t m_byDeviceClass;
    uint8_t m_bIsUvr;
    uint16_t m_wReserved;
    uint16_t m_wLocalChannels;  // offset 8
    uint16_t m_wIPChannels;     // offset 10
    char m_szModel[64];
    char m_szSerial[64];
    char m_szVersion[64];
};

// Control code 49. A fresh object offers nothing.
class KXCONFIG_API CKXAbilityFunctionOption {
public:
    CKXAbilityFunctionOption();
    // Nonzero when the device offers the function (a KXFUNCTION_OPTIONAL value).
    int IsSupportFunctionOpt(int option) const;

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nStructSize;
    uint8_t m_byOptions[KXFUNCTION_OPT_COUNT / 8];
};

// Control code 180. Offsets: 4 bit 0 the device has a rule, 6 minimum length,
// 7 number of character classes required (digits, lower, upper, others). A
// fresh object has no rule.
class KXCONFIG_API CKXPasswordRule {
public:
    CKXPasswordRule();
    bool IsValid() const { return (m_byFlags & 1) != 0; }
    int GetMinLength() const { return m_byMinLength; }
    int GetClassCount() const { return m_byClasses; }
    int GetMaxLength() const { return m_byMaxLength; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nStructSize;
    uint8_t m_byFlags;      // offset 4
    uint8_t m_byMaxLength;  // offset 5
    uint8_t m_byMinLength;  // offset 6
    uint8_t m_byClasses;    // offset 7
};

// Control code 185: asked with a channel and a mode (the stream settings
// dialog asks mode 32, "may the encoder settings be edited"); the device's
// answer is nonzero when they may.
class KXCONFIG_API CKXFishEyeChnShow {
public:
    CKXFishEyeChnShow();
    void SetChannel(int channel) { m_nChannel = channel; }
    int GetChannel() const { return m_nChannel; }
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }
    int GetResult() const { return m_nResult; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nChannel;
    int32_t m_nMode;
    int32_t m_nResult;
};

// Maintenance settings of a device. No control code of ours fills it; the
// stream settings dialog owns one for the life of the dialog.
class KXCONFIG_API CKXSystemMaintain {
public:
    CKXSystemMaintain();
    bool GetAutoReboot() const { return m_bAutoReboot != 0; }
    int GetRebootDay() const { return m_nRebootDay; }
    int GetRebootHour() const { return m_nRebootHour; }

private:
    friend struct KXLayoutCheck;
    int32_t m_bAutoReboot;
    int32_t m_nRebootDay;
    int32_t m_nRebootHour;
};
