/*
 * Computes recording days, disk space, bandwidth and plain sums from the checked channel groups.
 * The functions share no state; rates are multiplied out in 64-bit integers, and float comes in
 * for the unit conversions and the final results.
 */
#include "CapacityMath.h"

#include <cmath>
#include <limits>

namespace capacity {
namespace {

constexpr float kGiBPerGB = 0.9313226f;  // 10^9 / 2^30
constexpr float kGBPerGiB = 1.0737418f;  // 2^30 / 10^9
constexpr float kKbPerGiB = 8388608.0f;  // 2^23: Kb (1024 bit) in a GiB (2^33 bit)

// Whole part of a non-negative float, held within 32 bits: a total too big
// for the field reads as its largest value instead of wrapping.
int32_t WholePart(float value) {
    // Written as a negation so that NaN also gives 0.
    if (!(value > 0.0f)) return 0;
    // 2^31 is exact as a float while the largest int32_t is not; casting a value from here up
    // would be undefined.
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int64_t ChannelRate(const CountedGroup& group) {
    return static_cast<int64_t>(group.channels) * group.bitRate;
}

}  // namespace

float RecordDays(int64_t diskGB, int64_t hoursPerDay, const Groups& groups) {
    int64_t total = 0;
    for (const CountedGroup& group : groups) {
        if (group.checked) total += ChannelRate(group);
    }
    if (diskGB == 0 || hoursPerDay == 0 || total == 0) return 0.0f;
    // For 1000 GB this is about 7.8125e9 Kb. At 24 hours and 4096 Kb/s in total, a day takes
    // 353,894,400 Kb, giving about 22.08 days.
    const float diskKb = static_cast<float>(diskGB) * kGiBPerGB * kKbPerGiB;
    const int64_t kbPerDay = hoursPerDay * 3600 * total;
    return diskKb / static_cast<float>(kbPerDay);
}

int32_t DiskSpaceGB(int64_t days, int64_t hoursPerDay, const Groups& groups) {
    float needGB = 0.0f;
    for (const CountedGroup& group : groups) {
        if (!group.checked) continue;
        const int64_t rate = ChannelRate(group);
        if (rate == 0 || days == 0 || hoursPerDay == 0) continue;
        const int64_t kbPerDay = hoursPerDay * 3600 * rate;
        needGB += static_cast<float>(kbPerDay) * static_cast<float>(days) / kKbPerGiB * kGBPerGiB;
    }
    if (needGB == 0.0f) return 0;
    // Adds one before the cut: a need of 996.57 GB gives 997.
    return WholePart((needGB * 10.0f + 10.0f) / 10.0f);
}

int32_t BandwidthMbps(const Groups& groups) {
    float mbps = 0.0f;
    for (const CountedGroup& group : groups) {
        // The shift drops the fraction per group, so two groups of 1500 Kb/s give 1 + 1 = 2 Mb/s.
        if (group.checked) mbps += static_cast<float>(ChannelRate(group) >> 10);
    }
    return WholePart((mbps * 10.0f + 5.0f) / 10.0f);
}

int32_t ChannelTotal(const Groups& groups) {
    int64_t total = 0;
    for (const CountedGroup& group : groups) {
        if (group.checked) total += group.channels;
    }
    return static_cast<int32_t>(total);
}

int32_t SumBitrates(const Groups& groups) {
    int64_t total = 0;
    for (const CountedGroup& group : groups) {
        if (group.checked) total += group.bitRate;
    }
    return static_cast<int32_t>(total);
}

QString DaysNumberText(float days) {
    if (days == 0.0f) return QStringLiteral("0");
    return QString::asprintf("%f", static_cast<double>(days));
}

}  // namespace capacity
