// Totals of the capacity calculator over its channel groups. Only checked
// groups count. The float steps are 32-bit on purpose: the last digits shown
// depend on it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace capacity {

struct CountedGroup {
    bool checked = false;
    int32_t channels = 0;
    int32_t bitRate = 0;  // Kb/s per channel
};
using Groups = std::vector<CountedGroup>;

// Days a disk of diskGB lasts recording hoursPerDay a day; 0 when any input
// or the total rate is 0. A disk GB is 10^9 bytes, rates are 1024 bit/s units.
float RecordDays(int64_t diskGB, int64_t hoursPerDay, const Groups& groups);

// Disk GB needed for days at hoursPerDay a day: the exact need rounded down
// plus one, 0 when nothing is needed.
int32_t DiskSpaceGB(int64_t days, int64_t hoursPerDay, const Groups& groups);

// Mb/s: each group's channels x rate in whole Mb (1024 Kb), summed.
int32_t BandwidthMbps(const Groups& groups);

int32_t ChannelTotal(const Groups& groups);

// The per-channel rates summed without their channel counts.
int32_t SumBitrates(const Groups& groups);

// The days result as shown: "0" for none, else "%f"; the caller adds the unit.
QString DaysNumberText(float days);

}  // namespace capacity
