/*
 * Checks how raw search answers become device records. Answer writes fields at the offsets of
 * ProbeSearchRecord, Buffer lays several answers end to end, and ConvertSearchRecord or
 * InsertSearchRecords reads them back, the latter into a map keyed by MAC. The tests cover field
 * conversion, which answer wins for a repeated MAC, reuse of old map nodes, limits on the count,
 * and the customer filter that removes records from the finished map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DeviceRecord.h"

namespace {

namespace R = ProbeSearchRecord;

// Builds search answers byte by byte, the way the search library lays them out.
struct Answer {
    // All zero at the start, so a field no setter touches reads as an empty text or 0, and a text
    // shorter than its field is followed by a NUL. The setters return the answer itself so that
    // calls can be chained.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(R::kSize, 0);
    // Copies no terminator and cuts the text at the field's size, so a text as long as the field
    // leaves no NUL in it. The rest of the field is not cleared: a shorter text written over a
    // longer one would keep the old tail.
    Answer& Text(R::Text field, const std::string& text) {
        std::memcpy(bytes.data() + field.offset, text.data(), std::min(text.size(), field.size));
        return *this;
    }
    // Low byte first, whatever the host's byte order: 34567 is 0x8707 and is stored as 07 87.
    Answer& U16(size_t at, uint16_t v) {
        bytes[at] = v & 0xFF;
        bytes[at + 1] = v >> 8;
        return *this;
    }
    Answer& I32(size_t at, int32_t v) {
        // The cast to unsigned keeps the shift well defined for negative values. 0x10000 + 8899 is
        // stored as C3 22 01 00.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return *this;
    }
    Answer& Byte(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
};

// The common starting answer. It sets no device class, model or ONVIF port, so it converts to a
// camera with the placeholder model and its HTTP port as ONVIF port; tests overwrite what they
// need.
Answer Camera(const std::string& mac, const std::string& ip) {
    Answer a;
    a.Text(R::kMac, mac).Text(R::kIp, ip).Text(R::kLocalIp, "127.0.0.1").U16(R::kTcpPort, 34567).U16(R::kHttpPort, 80);
    return a;
}

// Answers follow each other without gaps, R::kSize bytes each, which is the step
// InsertSearchRecords needs to find the next one.
std::vector<uint8_t> Buffer(const std::vector<Answer>& answers) {
    std::vector<uint8_t> buffer;
    for (const Answer& a : answers) buffer.insert(buffer.end(), a.bytes.begin(), a.bytes.end());
    return buffer;
}

TEST(DeviceRecord, ConvertsEveryFieldOfAnAnswer) {
    Answer a = Camera("00:12:41:aa:bb:cc", "127.0.0.12");
    // The texts checked below all differ, so reading a field at another's offset would show. The
    // ONVIF port is four bytes wide in the answer and gets a bit above the low 16 on purpose, to
    // show that it is cut to 8899.
    a.Text(R::kSubnetMask, "255.0.0.0").Text(R::kGateway, "127.0.0.254").Text(R::kDeviceType, "IPC")
        .Text(R::kCustomerCode, "C0001").Byte(R::kCapability, 0x09).Text(R::kDns1, "127.0.0.53")
        .Text(R::kDns2, "127.0.0.54").Text(R::kModel, "HX-200").Text(R::kCloudId, "cloud123")
        .Text(R::kVersion, "V1.2").Text(R::kDeviceTime, "2026-12-17 10:00:00").Text(R::kReleaseTime, "r")
        .Text(R::kStartTime, "s").Byte(R::kDhcpMode, 2).I32(R::kOnvifPort, 0x10000 + 8899)
        .I32(R::kActivation, 3).Byte(R::kPasswordRule, 1).Byte(R::kSdkFlag, 2);
    const DeviceRecord d = ConvertSearchRecord(a.bytes.data());
    EXPECT_EQ(d.valid, 1);
    EXPECT_EQ(d.mac, "00:12:41:aa:bb:cc");
    EXPECT_EQ(d.ip, "127.0.0.12");
    EXPECT_EQ(d.localIp, "127.0.0.1");
    EXPECT_EQ(d.subnetMask, "255.0.0.0");
    EXPECT_EQ(d.gateway, "127.0.0.254");
    EXPECT_EQ(d.dns1, "127.0.0.53");
    EXPECT_EQ(d.dns2, "127.0.0.54");
    EXPECT_EQ(d.deviceType, "IPC");
    EXPECT_EQ(d.customerCode, "C0001");
    EXPECT_EQ(d.model, "HX-200");
    EXPECT_EQ(d.cloudId, "cloud123");
    EXPECT_EQ(d.version, "V1.2");
    EXPECT_EQ(d.deviceTime, "2026-12-17 10:00:00");
    EXPECT_EQ(d.tcpPort, 34567);
    EXPECT_EQ(d.httpPort, 80);
    EXPECT_EQ(d.onvifPort, 8899);  // low 16 bits
    EXPECT_EQ(d.dhcpMode, 2);
    EXPECT_EQ(d.capability, 0x09);
    EXPECT_EQ(d.activation, 3);
    EXPECT_EQ(d.passwordRule, 1);
    EXPECT_EQ(d.sdkFlag, 2);
    EXPECT_EQ(d.isCamera, 1);
    // An answer carries no login, so a converted record must start without user, password or
    // session handle.
    EXPECT_TRUE(d.userName.empty() && d.password.empty());
    EXPECT_EQ(d.loginHandle, 0);
}

TEST(DeviceRecord, PortsModelAndFullFields) {
    Answer camera = Camera("m1", "127.0.0.2");  // ONVIF 0: the HTTP port stands in
    EXPECT_EQ(ConvertSearchRecord(camera.bytes.data()).onvifPort, 80);
    EXPECT_EQ(ConvertSearchRecord(camera.bytes.data()).model, "-- --");

    Answer recorder = Camera("m2", "127.0.0.3");
    // Device class 1 makes it a recorder, and its ONVIF port becomes 0 even though the answer
    // names 8899; the HTTP port does not stand in either.
    recorder.I32(R::kDeviceClass, 1).I32(R::kOnvifPort, 8899);
    const DeviceRecord r = ConvertSearchRecord(recorder.bytes.data());
    EXPECT_EQ(r.isCamera, 0);
    EXPECT_EQ(r.onvifPort, 0);

    // The conversion has to stop at the field's size here, or the MAC would run on into the bytes
    // behind it.
    Answer full = Camera(std::string(40, 'M'), "127.0.0.4");  // no NUL inside the field
    full.Text(R::kModel, "X");
    EXPECT_EQ(ConvertSearchRecord(full.bytes.data()).mac, std::string(40, 'M'));
}

TEST(DeviceRecord, FirstAnswerOfAMacWinsAndCaseMatters) {
    Answer first = Camera("aa:bb", "127.0.0.5");
    Answer again = Camera("aa:bb", "127.0.0.5");
    // The local address is the only difference between the two answers, so it tells which one was
    // kept. It is as long as the text it replaces, so no old tail remains.
    again.Text(R::kLocalIp, "127.0.0.9");
    Answer upper = Camera("AA:BB", "127.0.0.6");
    const auto buffer = Buffer({first, again, upper});
    DeviceMap map;
    InsertSearchRecords(map, buffer.data(), 3);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("aa:bb").localIp, "127.0.0.1");
    // 'A' (0x41) sorts before 'a' (0x61), so the MAC that came last is first in the map.
    EXPECT_EQ(map.begin()->first, "AA:BB");  // byte-wise order
}

// Each case a run of answers by MAC; every MAC must keep the address of its
// first answer, whatever order and however far apart its repeats come, and
// a record the map held before the search stays as it was.
TEST(DeviceRecord, EveryMacKeepsItsFirstAnswer) {
    struct Case {
        std::vector<std::string> macs;
        // May be smaller than the number of answers: with "x", "y", "z" and a count of 2, "z" must
        // not appear, and with 0 the map stays empty.
        int count;
        // Indexes count from 0, and the answer at index i has the address 127.0.0.(i + 1), so "d"
        // at 6 must end up with 127.0.0.7. An index of -1 means the record that was in the map
        // before. The empty MAC is a key like the others.
        std::vector<std::pair<std::string, int>> kept;  // MAC, index of the answer that wins
    } cases[] = {
        {{"b", "a", "b", "a"}, 4, {{"a", 1}, {"b", 0}}},
        {{"a", "a", "a"}, 3, {{"a", 0}}},
        {{"c", "b", "a", "c", "b", "a", "d"}, 7, {{"a", 2}, {"b", 1}, {"c", 0}, {"d", 6}}},
        {{"a", "b", "ab", "a", "", "ab", ""}, 7, {{"", 4}, {"a", 0}, {"ab", 2}, {"b", 1}}},
        {{"held", "x", "held"}, 3, {{"held", -1}, {"x", 1}}},
        {{"x", "y", "z"}, 2, {{"x", 0}, {"y", 1}}},
        {{"x"}, 1, {{"x", 0}}},
        {{"x"}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Answer> answers;
        for (size_t i = 0; i < c.macs.size(); ++i)
            answers.push_back(Camera(c.macs[i], "127.0.0." + std::to_string(i + 1)));
        const auto buffer = Buffer(answers);
        DeviceMap map;
        DeviceRecord held;
        held.mac = "held";
        held.ip = "127.0.0.200";
        held.loggedIn = 1;
        held.loginHandle = 7;
        // The old record goes in only where a case names it; elsewhere it would add an entry that
        // kept does not list and break the size check.
        const bool holds = std::find(c.macs.begin(), c.macs.end(), "held") != c.macs.end();
        if (holds) map.emplace("held", held);
        InsertSearchRecords(map, buffer.data(), c.count);
        // Equal sizes together with every listed MAC being found prove that the map holds nothing
        // else.
        ASSERT_EQ(map.size(), c.kept.size()) << c.macs.size() << " answers, count " << c.count;
        for (const auto& [mac, index] : c.kept) {
            ASSERT_EQ(map.count(mac), 1u) << mac;
            const DeviceRecord& d = map.at(mac);
            EXPECT_EQ(d.mac, mac);
            // The login state and handle must survive as well as the address: a search that finds
            // a known device again may not replace its record.
            if (index < 0) {
                EXPECT_EQ(d.ip, "127.0.0.200");
                EXPECT_EQ(d.loggedIn, 1);
                EXPECT_EQ(d.loginHandle, 7);
            } else {
                EXPECT_EQ(d.ip, "127.0.0." + std::to_string(index + 1)) << mac;
                EXPECT_EQ(d.valid, 1);
                EXPECT_EQ(d.localIp, "127.0.0.1");
                EXPECT_EQ(d.model, "-- --");
                EXPECT_EQ(d.loggedIn, 0);
            }
        }
    }
}

// Every field of two records, so that a record built in a reused node can be
// held against a newly converted one.
void ExpectSameRecord(const DeviceRecord& a, const DeviceRecord& b) {
    auto texts = [](const DeviceRecord& d) {
        return std::vector<std::string>{
            d.mac,         d.ip,         d.localIp,      d.gateway,  d.subnetMask, d.dns1,
            d.dns2,        d.deviceType, d.model,        d.cloudId,  d.deviceTime, d.version,
            d.releaseTime, d.startTime,  d.customerCode, d.userName, d.password};
    };
    auto numbers = [](const DeviceRecord& d) {
        return std::vector<int64_t>{
            d.valid,       d.tcpPort,       d.httpPort,    d.onvifPort,      d.dhcpMode,
            d.isCamera,    d.upgradeHandle, d.upgradeItem, d.upgradePercent, d.upgradeStallTicks,
            d.deviceClass, d.loginHandle,   d.loggedIn,    d.batchTouched,   d.capability,
            d.activation,  d.passwordRule,  d.sdkFlag};
    };
    EXPECT_EQ(texts(a), texts(b));
    EXPECT_EQ(numbers(a), numbers(b));
}

// Records built in the nodes of the last search's records carry nothing of
// them: each is what a new conversion gives, whether the spare held fewer,
// as many or more nodes than the answers need.
TEST(DeviceRecord, RecordsBuiltInSpareNodesAreNewRecords) {
    // Filled with values that a fresh conversion of the answers below does not give, such as a
    // login, running upgrade numbers and long texts, so that a field not reset in a reused node
    // shows up in the comparison.
    DeviceRecord stale;
    stale.valid = 1;
    stale.ip = stale.localIp = stale.gateway = stale.dns1 = "127.0.0.250";
    stale.model = stale.cloudId = stale.deviceTime = std::string(60, 'S');
    stale.userName = "admin";
    stale.password = "secret-of-another-device";
    stale.loggedIn = stale.batchTouched = 1;
    stale.loginHandle = stale.upgradeHandle = stale.upgradeItem = stale.upgradePercent = 9;
    stale.upgradeStallTicks = stale.capability = stale.activation = stale.onvifPort = 9;
    stale.isCamera = stale.passwordRule = stale.sdkFlag = 1;
    stale.deviceClass = 1;

    Answer recorder = Camera("rec", "127.0.0.3");
    recorder.I32(R::kDeviceClass, 1)
        .Text(R::kModel, "HX-NVR")
        .Text(R::kStartTime, "2026-12-17 10:00:00");
    // Four answers but three MACs: the third repeats "a" with another address and must lose. The
    // recorder fills model and start time and the last MAC fills its field, so the records differ
    // in what they overwrite.
    const std::vector<Answer> answers = {Camera("a", "127.0.0.1"), recorder,
                                         Camera("a", "127.0.0.9"),
                                         Camera(std::string(40, 'L'), "127.0.0.4")};
    const auto buffer = Buffer(answers);
    // With three records to build, these are no spare nodes, too few, exactly enough and two too
    // many. The spare map is made anew in each round because InsertSearchRecords takes nodes out
    // of it.
    for (const size_t spares : {size_t{0}, size_t{1}, size_t{3}, size_t{5}}) {
        DeviceMap spare;
        for (size_t i = 0; i < spares; ++i) spare.emplace("old" + std::to_string(i), stale);
        DeviceMap map;
        InsertSearchRecords(map, buffer.data(), static_cast<int>(answers.size()), spare);
        ASSERT_EQ(map.size(), 3u) << spares;
        // Each new record uses up one node while there are any, and the repeated answer uses none:
        // 5 spares leave 2, and 0, 1 or 3 leave nothing.
        EXPECT_EQ(spare.size(), spares > 3 ? spares - 3 : 0u) << spares;
        for (const size_t i : {size_t{0}, size_t{1}, size_t{3}}) {
            const DeviceRecord fresh = ConvertSearchRecord(answers[i].bytes.data());
            ASSERT_EQ(map.count(fresh.mac), 1u) << spares << " " << fresh.mac;
            ExpectSameRecord(map.at(fresh.mac), fresh);
        }
    }
}

TEST(DeviceRecord, CountIsBoundedByTheBuffer) {
    std::vector<uint8_t> buffer(R::kBufferSize, 0);
    // Every slot needs a MAC of its own, since equal ones would merge into one entry and the map's
    // size would no longer show how many slots were read.
    for (size_t i = 0; i < R::kMaxRecords; ++i) {
        const std::string mac = "m" + std::to_string(i);
        std::memcpy(buffer.data() + i * R::kSize + R::kMac.offset, mac.data(), mac.size());
    }
    DeviceMap map;
    // The count claims more answers than the buffer has room for; reading stops at kMaxRecords
    // instead of running past the end.
    InsertSearchRecords(map, buffer.data(), 5000);
    EXPECT_EQ(map.size(), R::kMaxRecords);
    map.clear();
    // The buffer still holds its records, so an empty map shows that a negative count is taken as
    // none.
    InsertSearchRecords(map, buffer.data(), -1);
    EXPECT_TRUE(map.empty());
}

TEST(DeviceRecord, CustomerFilter) {
    // An id that contains "C0000", even behind another code, keeps a device of any code tried
    // here, and a device whose code is "C0000" is kept too. So are codes that are empty or too
    // short, like "C01" or the two bytes FF FE. A full code must otherwise match the id including
    // its case, and an empty id drops "C0001".
    struct Case {
        const char* id;
        const char* code;
        bool kept;
    } cases[] = {
        {"C0000", "C9999", true},       {"C0001C0000", "C7777", true}, {"C0123", "C0000", true},
        {"C0123", "C01", true},         {"C0123", "", true},           {"C0123", "C0124", false},
        {"C0123", "c0123", false},      {"", "C0001", false},          {"C0123", "\xFF\xFE", true},
    };
    for (const Case& c : cases) {
        DeviceMap map;
        Answer a = Camera("mac", "127.0.0.7");
        a.Text(R::kCustomerCode, c.code);
        // One device per map, so after the filter has worked on the map in place its size is 1 for
        // kept and 0 for dropped.
        InsertSearchRecords(map, a.bytes.data(), 1);
        FilterDevicesByCustomer(map, c.id);
        EXPECT_EQ(map.size(), c.kept ? 1u : 0u) << c.id << " / " << c.code;
    }
}

}  // namespace
