#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "DeviceListColumns.h"

namespace {

DeviceRecord Record(const std::string& mac) {
    DeviceRecord r;
    r.mac = mac;
    return r;
}

std::string Mac(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "02:1F:57:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                  i & 0xFF);
    return text;
}

// MACs in the usual form and texts that only look alike: each finds its own
// row and record, and none finds another's.
TEST(DeviceRowIndex, EachTextFindsItsOwnRow) {
    const std::vector<std::string> macs = {
        "02:1F:57:00:00:01",  // usual form
        "02:1f:57:00:00:01",  // lower case: a different text
        "02-1F-57-00-00-01",  // other separators
        "02:1F:57:00:00:1",   // short
        "02:1F:57:00:00:0G",  // not hex
        "",                   // no MAC at all
        "FF:FF:FF:FF:FF:FF",
        "00:00:00:00:00:00",
    };
    std::deque<DeviceRecord> records;
    DeviceRowIndex index;
    for (size_t i = 0; i < macs.size(); ++i) {
        records.push_back(Record(macs[i]));
        index.Add(&records.back(), static_cast<int>(i));
    }
    EXPECT_EQ(index.Size(), macs.size());
    for (size_t i = 0; i < macs.size(); ++i) {
        const DeviceRowIndex::Hit hit = index.Find(macs[i]);
        EXPECT_EQ(hit.row, static_cast<int>(i)) << macs[i];
        EXPECT_EQ(hit.record, &records[i]) << macs[i];
    }
    for (const char* absent : {"02:1F:57:00:00:02", "02:1f:57:00:00:02", "x"})
        EXPECT_EQ(index.Find(absent).row, -1) << absent;
}

// A device added again (its row moved) keeps one entry, at its new row.
TEST(DeviceRowIndex, AddingADeviceAgainMovesIt) {
    DeviceRecord usual = Record("02:1F:57:00:00:01"), other = Record("odd");
    DeviceRowIndex index;
    index.Add(&usual, 0);
    index.Add(&other, 1);
    index.Add(&usual, 5);
    index.Add(&other, 6);
    EXPECT_EQ(index.Size(), 2u);
    EXPECT_EQ(index.Find(usual.mac).row, 5);
    EXPECT_EQ(index.Find(other.mac).row, 6);
}

// Rebuilt from rows in another order, with rows that have no record, and
// past several table growths: every device at its new row, nothing else.
TEST(DeviceRowIndex, RebuildFollowsTheRows) {
    constexpr int kCount = 5000;
    std::vector<DeviceRecord> records;
    for (int i = 0; i < kCount; ++i) records.push_back(Record(Mac(i * 7919)));
    DeviceRowIndex index;
    for (int i = 0; i < kCount; ++i) index.Add(&records[static_cast<size_t>(i)], i);
    // Reversed, and every tenth row without a record.
    index.Rebuild(kCount, [&](int row) -> const DeviceRecord* {
        return row % 10 == 0 ? nullptr : &records[static_cast<size_t>(kCount - 1 - row)];
    });
    size_t listed = 0;
    for (int i = 0; i < kCount; ++i) {
        const int row = kCount - 1 - i;
        const DeviceRowIndex::Hit hit = index.Find(records[static_cast<size_t>(i)].mac);
        if (row % 10 == 0) {
            EXPECT_EQ(hit.row, -1) << i;
            continue;
        }
        ++listed;
        EXPECT_EQ(hit.row, row) << i;
        EXPECT_EQ(hit.record, &records[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(index.Size(), listed);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(records[1].mac).row, -1);
}

}  // namespace
