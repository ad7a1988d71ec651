#include "CapacityMath.h"

#include <gtest/gtest.h>

using namespace capacity;

namespace {

const CountedGroup kSixteenAt2048{true, 16, 2048};
// Large enough to change every result if it were counted.
const CountedGroup kUncheckedHeavy{false, 64, 8192};

struct DaysCase {
    const char* name;
    int64_t diskGB;
    int64_t hours;
    Groups groups;
    const char* shown;
};

// Worked by hand: days = D x 0.9313226 x 2^23 / (H x 3600 x sum(ch x br)).
// 1000 GB as a float GiB count is 931.3225708 (1953124992 / 2^21), so the
// 16 x 2048 group over 24 h gives 7812499968 / 2831155200 = 2.7594743.
// 1 GB is exactly 7812500 Kb; over one hour of 1024 Kb/s: 7812500 / 3686400.
TEST(CapacityMath, RecordDays) {
    const DaysCase cases[] = {
        {"sixteen_2048_1000GB_24h", 1000, 24, {kSixteenAt2048}, "2.759474"},
        {"unchecked_ignored", 1000, 24, {kUncheckedHeavy, kSixteenAt2048}, "2.759474"},
        {"one_1024_1GB_1h", 1, 1, {{true, 1, 1024}}, "2.119276"},
        {"no_disk", 0, 24, {kSixteenAt2048}, "0"},
        {"no_hours", 1000, 0, {kSixteenAt2048}, "0"},
        {"only_unchecked", 1000, 24, {kUncheckedHeavy}, "0"},
        {"empty", 1000, 24, {}, "0"},
    };
    for (const DaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DaysNumberText(RecordDays(c.diskGB, c.hours, c.groups)), QString(c.shown));
    }
}

struct DiskCase {
    const char* name;
    int64_t days;
    int64_t hours;
    Groups groups;
    int32_t gb;
};

// Worked by hand: per group H x 3600 x ch x br x days / 2^23 x 1.0737418 GB,
// shown rounded down plus one.
TEST(CapacityMath, DiskSpace) {
    const DiskCase cases[] = {
        // 2831155200 Kb a day x 30 / 2^23 = 10125 GiB = 10871.64 GB -> 10872.
        {"sixteen_2048_30d_24h", 30, 24, {kSixteenAt2048}, 10872},
        {"unchecked_ignored", 30, 24, {kSixteenAt2048, kUncheckedHeavy}, 10872},
        // 3600000 Kb = 0.429 GiB = 0.46 GB: a part GB still needs a whole one.
        {"one_1000_1d_1h", 1, 1, {{true, 1, 1000}}, 1},
        {"no_days", 0, 24, {kSixteenAt2048}, 0},
        {"no_hours", 30, 0, {kSixteenAt2048}, 0},
        {"zero_rate_group", 30, 24, {{true, 16, 0}}, 0},
        // 30 groups of 1024 x 20480 Kb/s for 366 days need about 2.5 x 10^9 GB:
        // beyond 32 bits the field holds its largest value instead of wrapping.
        {"beyond_32_bits", 366, 24, Groups(30, {true, 1024, 20480}), 2147483647},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiskSpaceGB(c.days, c.hours, c.groups), c.gb);
    }
}

struct TotalsCase {
    const char* name;
    Groups groups;
    int32_t mbps;
    int32_t channels;
    int32_t kbps;
};

TEST(CapacityMath, BandwidthAndTotals) {
    const TotalsCase cases[] = {
        {"sixteen_2048", {kSixteenAt2048}, 32, 16, 2048},
        // 1000 >> 10 is 0: each group is cut to whole Mb before adding.
        {"one_1000", {{true, 1, 1000}}, 0, 1, 1000},
        {"two_groups_cut_each", {{true, 1, 1500}, {true, 1, 1500}}, 2, 2, 3000},
        {"unchecked_ignored", {kSixteenAt2048, kUncheckedHeavy}, 32, 16, 2048},
        {"nothing_checked", {kUncheckedHeavy}, 0, 0, 0},
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BandwidthMbps(c.groups), c.mbps);
        EXPECT_EQ(ChannelTotal(c.groups), c.channels);
        EXPECT_EQ(SumBitrates(c.groups), c.kbps);
    }
}

}  // namespace
