// KXConfig encoder settings: one channel's streams with what the device
// offers for each (control codes 103 get, 104 set).
//
// Streams are numbered 1 main, 2 sub, 3 third, 4 alarm recording. A stream a
// channel does not have answers every getter with 0, false or NULL, and
// ignores every setter. Sizes offered to the main stream belong to resolution
// groups; the device applies a change of group only after a reboot. What the
// sub, third and alarm streams offer depends on the main stream's size.
//
// The getters answer from what the device sent; the setters only change the
// object. A write (104) sends the channel as it stands, and the device refuses
// values it does not offer.
#pragma once

#include "KXConfigExport.h"

#include <cstdint>
#include <vector>

struct KXLayoutCheck;
struct KXWireAccess;

enum KX_CAPTURE_COMP {
    KX_CAPTURE_COMP_H264 = 7,
    KX_CAPTURE_COMP_H265 = 8,
    KX_CAPTURE_COMP_H264_BASELINE = 23,
    KX_CAPTURE_COMP_H264_HIGH = 24,
};

enum KX_CAPTURE_BRC {
    KX_CAPTURE_BRC_CBR = 0,  // constant
    KX_CAPTURE_BRC_VBR = 1,  // variable
};

enum ENUM_QUALITY {
    QUALITY_LOWEST = 0,
    QUALITY_LOW = 1,
    QUALITY_STANDARD = 2,
    QUALITY_GOOD = 3,
    QUALITY_BETTER = 4,
    QUALITY_BEST = 5,
};

enum KX_STREAM {
    KX_STREAM_MAIN = 1,
    KX_STREAM_SUB = 2,
    KX_STREAM_THIRD = 3,
    KX_STREAM_ALARM = 4,
};

enum KX_ENC_PROFILE {
    KX_PROFILE_BASELINE = 0,
    KX_PROFILE_MAIN = 1,
    KX_PROFILE_HIGH = 2,
};

class KXCONFIG_API CKXSize {
public:
    CKXSize() : m_nWidth(0), m_nHeight(0) {}
    CKXSize(int width, int height) : m_nWidth(width), m_nHeight(height) {}
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    bool isValid() const { return m_nWidth > 0 && m_nHeight > 0; }
    bool operator==(const CKXSize& other) const {
        return m_nWidth == other.m_nWidth && m_nHeight == other.m_nHeight;
    }
    bool operator!=(const CKXSize& other) const { return !(*this == other); }

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
};

class KXCONFIG_API CKXCommon {
public:
    // The encoder's resolution id of a size: one id per named resolution
    // (D1, 720P, 1080P ...); sizes without a name get an id of their own, so
    // two sizes compare equal exactly when they are the same resolution.
    static int GetEncodeResolution(int width, int height);
};

// One size a stream offers, with its resolution group, its highest frame rate
// and the bit rates (Kb/s) of the six qualities at that frame rate.
class KXCONFIG_API CKXResolutionInfo {
public:
    CKXResolutionInfo();
    const CKXSize& GetSize() const { return m_size; }
    int getResGroup() const { return m_nResGroup; }
    int GetMaxFPS() const { return m_nMaxFPS; }
    int GetBitrate(int quality) const;

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    CKXSize m_size;
    int32_t m_nResGroup;
    int32_t m_nMaxFPS;
    int32_t m_nBitrates[6];
};

// The sizes that stream (2, 3 or 4) offers while the main stream has the size
// GetMainReType.
class KXCONFIG_API CKXOtherStreamResolutionType {
public:
    CKXOtherStreamResolutionType();
    int GetStream() const { return m_nStream; }
    const CKXSize& GetMainReType() const { return m_mainSize; }
    int GetCount() const { return static_cast<int>(m_sizes.size()); }
    const CKXResolutionInfo* GetAt(int index) const;
    // The entry of size, or NULL when the stream does not offer it.
    const CKXResolutionInfo* FindStreamSupportReType(const CKXSize& size) const;

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nStream;
    CKXSize m_mainSize;
    std::vector<CKXResolutionInfo> m_sizes;
};

// What a stream may be set to beyond its sizes: the GOP range (16-bit minimum
// and maximum) and the highest frame rate.
class KXCONFIG_API CKXChnAbility {
public:
    CKXChnAbility();
    int GetMinGOP() const { return m_wMinGOP; }
    int GetMaxGOP() const { return m_wMaxGOP; }
    int GetMaxFPS() const { return m_wMaxFPS; }

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    uint16_t m_wMinGOP;
    uint16_t m_wMaxGOP;
    uint16_t m_wMaxFPS;
    uint16_t m_wReserved;
};

// The encoder settings of one channel.
class KXCONFIG_API CKXChnCodeCfg {
public:
    CKXChnCodeCfg();

    int GetChannel() const { return m_nChannel; }

    // Whether the channel has stream s (2, 3 or 4; stream 1 always exists).
    bool GetIsSupportOtherStream(int s) const;

    // Compression (KX_CAPTURE_COMP). Any H.264 kind counts for 7.
    bool GetIsSupportCompressionFormat(int s, int kind) const;
    int GetCurCompression(int s) const;
    void SetCurCompression(int s, int kind);

    // Encoder profiles. GetIsSupportComplexityType asks the channel for a
    // profile kind: 23 H.264 baseline, 7 H.264 main, 24 H.264 high, 8 H.265 main.
    bool GetIsStreamSupportComplexity(int s) const;
    bool GetIsSupportComplexityType(int kind) const;
    bool GetIsStreamComplexityVariable(int s) const;
    int GetCuriEncProfile(int s) const;  // KX_ENC_PROFILE
    void SetCuriEncProfile(int s, int profile);

    bool GetIsStreamVideoEnable(int s) const;
    void SetIsStreamVideoEnable(int s, bool enable);
    bool GetIsStreamAudioEnable(int s) const;
    void SetIsStreamAudioEnable(int s, bool enable);
    bool GetIsStreamVideoVariable(int s) const;
    bool GetIsStreamAudioVariable(int s) const;

    // Sizes of the main stream (and of the alarm stream, which follows it).
    int GetMainstreamSupportResolutionTypeCount() const;
    const CKXResolutionInfo* GetMainstreamSupportResolutionType(int index) const;
    const CKXResolutionInfo* GetMainstreamSupportResolutionTypeByRetype(const CKXSize& size) const;
    // The sizes stream s offers while the main stream has mainSize, or NULL.
    const CKXOtherStreamResolutionType* GetOtherstreamSupportResolutionTypeByMainReType(
        int s, const CKXSize& mainSize) const;
    // One of them, or NULL.
    const CKXResolutionInfo* GetOtherstreamSupportResolutionTypeByMainReType(
        int s, const CKXSize& mainSize, const CKXSize& size) const;

    // The stream's current size; NULL when the channel has no stream s.
    const CKXSize* GetCurReType(int s) const;
    void SetCurReType(int s, const CKXResolutionInfo* entry);
    void SetCurReType(int s, const CKXSize& size);

    int GetStreamCurFPS(int s) const;
    void SetStreamCurFPS(int s, int fps);
    // The highest frame rate of stream s when streams 1, 2 and 3 run at the
    // given frame rates and sizes (a NULL size: the stream's current one).
    // Returns it and puts it in *maxFps; *maxFps2 and *maxFps3 get the highest
    // frame rates of streams 2 and 3 at their sizes. Out pointers may be NULL.
    int GetMaxFPS(int s, int fps1, int fps2, int fps3, const CKXSize* size1, const CKXSize* size2,
                  const CKXSize* size3, int* maxFps, int* maxFps2, int* maxFps3) const;

    int GetStreamCurBRC(int s) const;  // KX_CAPTURE_BRC
    void SetStreamCurBRC(int s, int brc);
    bool GetIsStreamBRCVariable(int s) const;

    int GetStreamQuality(int s) const;  // ENUM_QUALITY
    void SetStreamQuality(int s, int quality);
    // The device's bit rate (Kb/s) for stream s at size, quality and frame
    // rate; 0 when the stream does not offer the size.
    int GetStreamBitRateValue(int s, const CKXSize& size, int quality, int fps) const;
    int GetStreamBitrate(int s) const;
    void SetStreamBitrate(int s, int kbps);

    int GetStreamGOP(int s) const;
    void SetStreamGOP(int s, int gop);
    // NULL when the channel has no stream s.
    const CKXChnAbility* GetStreamAbility(int s) const;

    // H.264+ / H.265+.
    bool GetIsStreamSupportH264Plus(int s) const;
    bool GetIsStreamH246PlusEnable(int s) const;
    void SetIsStreamH246PlusEnable(int s, bool enable);

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;

    struct Stream {
        int32_t exists;
        int32_t compressions;  // bit 0 H.264, bit 1 H.265
        int32_t compression;
        int32_t supportsProfile;
        int32_t profileVariable;
        int32_t profile;
        int32_t videoEnable;
        int32_t audioEnable;
        int32_t videoVariable;
        int32_t audioVariable;
        CKXSize size;
        int32_t fps;
        int32_t brc;
        int32_t brcVariable;
        int32_t quality;
        int32_t bitrate;
        int32_t gop;
        CKXChnAbility ability;
        int32_t plusSupported;
        int32_t plusEnable;
    };
    const Stream* StreamOf(int s) const;
    Stream* StreamOf(int s);
    const CKXResolutionInfo* FindSize(int s, const CKXSize& size) const;

    int32_t m_nChannel;
    int32_t m_nProfileKinds;  // bit 0 baseline (23), bit 1 main (7), bit 2 high (24), bit 3 H.265 (8)
    Stream m_streams[4];
    std::vector<CKXResolutionInfo> m_mainSizes;
    std::vector<CKXOtherStreamResolutionType> m_otherSizes;
};

// Control codes 103 and 104. Set the channel number before a get; a get
// replaces what the object held with that channel and marks it valid. A set
// writes the held configuration of the channel number.
class KXCONFIG_API CKXCodeCfg {
public:
    CKXCodeCfg();

    void SetChannelNo(int channel) { m_nChannel = channel; }
    int GetChannelNo() const { return m_nChannel; }
    // 1 after a successful get, 0 before one.
    int GetValid() const { return m_nValid; }
    // The configuration of channel, or NULL.
    CKXChnCodeCfg* GetChnCodeCfg(int channel);
    void RemoveAllChnCodeCfg();

private:
    friend struct KXLayoutCheck;
    friend struct KXWireAccess;
    int32_t m_nValid;
    int32_t m_nChannel;
    std::vector<CKXChnCodeCfg> m_channels;
};
