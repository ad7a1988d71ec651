// The device list's sort keys: a column of numbers sorted by each record's
// key comes out in the order of the record-by-record comparison, for every
// address text, those that do not read as an address included.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "DeviceListColumns.h"

namespace {

struct Row {
    const char* name;
    const char* ip;
    uint16_t port;
    int32_t activation;
    uint8_t loggedIn;
};

// Equal values, texts that are no address, and the forms inet_addr reads
// besides the dotted four (octal, three parts, a trailing blank).
const Row kRows[] = {
    {"a", "127.0.0.100", 8000, 3, 1},
    {"b", "not an address", 80, 1, 0},
    {"c", "127.0.0.9", 8000, 0, 0},
    {"d", "255.255.255.255", 65535, -1, 1},
    {"e", "10.0.0.1", 80, 3, 2},
    {"f", "127.0.0.9", 0, 3, 0},
    {"g", "", 443, 1, 1},
    {"h", "010.0.0.1", 8000, 0, 0},
    {"i", "1.2.3", 1, -1, 2},
    {"j", "256.1.1.1", 80, 2, 0},
    {"k", "127.0.0.9 ", 8000, 3, 1},
};

std::vector<DeviceRecord> Records() {
    std::vector<DeviceRecord> records;
    for (const Row& row : kRows) {
        DeviceRecord r;
        r.mac = row.name;
        r.ip = row.ip;
        r.httpPort = row.port;
        r.tcpPort = static_cast<uint16_t>(row.port ^ 0x5A);
        r.onvifPort = static_cast<uint16_t>(65535 - row.port);
        r.activation = row.activation;
        r.loggedIn = row.loggedIn;
        records.push_back(r);
    }
    return records;
}

// The names of the records in the order of a stable sort by comparison, as
// the list sorts a column of texts.
std::string ByComparison(const std::vector<DeviceRecord>& records, int column, bool ascending) {
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (ascending ? CompareDevicesAscending(records[a], records[b], column)
                          : CompareDevicesDescending(records[a], records[b], column)) < 0;
    });
    std::string names;
    for (size_t i : order) names += records[i].mac;
    return names;
}

// The same by keys, the row's place breaking ties, as the list sorts a
// column of numbers.
std::string ByKey(const std::vector<DeviceRecord>& records, int column, bool ascending) {
    std::vector<std::pair<uint64_t, size_t>> keyed;
    for (size_t i = 0; i < records.size(); ++i) {
        uint64_t key = 0;
        EXPECT_TRUE(DeviceSortKey(records[i], column, &key));
        keyed.push_back({ascending ? key : ~key, i});
    }
    std::sort(keyed.begin(), keyed.end());
    std::string names;
    for (const auto& entry : keyed) names += records[entry.second].mac;
    return names;
}

TEST(DeviceSort, AddressesOrderAsNumbersAndUnreadableTextsAsTheHighestAddress) {
    const std::vector<DeviceRecord> records = Records();
    // 1.2.0.3, 8.0.0.1, 10.0.0.1, three times 127.0.0.9, 127.0.0.100, then
    // 255.255.255.255 and what does not read, in the order they came.
    EXPECT_EQ(ByComparison(records, kColIp, true), "ihecfkabdgj");
    EXPECT_EQ(ByComparison(records, kColIp, false), "bdgjacfkehi");
    EXPECT_EQ(ByKey(records, kColIp, true), "ihecfkabdgj");
    EXPECT_EQ(ByKey(records, kColIp, false), "bdgjacfkehi");
}

TEST(DeviceSort, EveryColumnOfNumbersSortsByKeyAsByComparisonAndNoTextHasAKey) {
    const std::vector<DeviceRecord> records = Records();
    for (int column :
         {kColIp, kColActivation, kColHttpPort, kColTcpPort, kColOnvifPort, kColLoginState})
        for (bool ascending : {true, false})
            EXPECT_EQ(ByKey(records, column, ascending), ByComparison(records, column, ascending))
                << "column " << column << (ascending ? " ascending" : " descending");
    for (int column : {kColNumber, kColMac, kColType, kColVersion, kColModel, kColCloud,
                       kColDevTime, kColStartTime, kColReleaseTime}) {
        uint64_t key = 7;
        EXPECT_FALSE(DeviceSortKey(records.front(), column, &key)) << "column " << column;
        EXPECT_EQ(key, 7u);
    }
}

}  // namespace
