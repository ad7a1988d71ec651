// The IP-channel page's rules with plain values: the addresses the libraries
// get, the fields as channel values, the state texts, the search list's rows
// and filter, and where quick set puts the checked cameras.
#include <gtest/gtest.h>

#include "ChannelRules.h"

using namespace channels;

// Each "@" is doubled on its own, even next to another: "a@b@@c" holds three and becomes
// "a@@b@@@@c" with six. Without a password the colon goes as well.
TEST(ChannelRules, AddressesDoubleEveryAtAndDropAnEmptyPassword) {
    struct Case {
        const char* password;
        const char* device;
        const char* cgi;
    } cases[] = {
        {"pw", "trox://admin:pw@127.0.0.22:34567/",
         "trox://admin:pw@127.0.0.22:8080/rmlcgi/passwordencryption"},
        {"a@b@@c", "trox://admin:a@@b@@@@c@127.0.0.22:34567/",
         "trox://admin:a@@b@@@@c@127.0.0.22:8080/rmlcgi/passwordencryption"},
        {"", "trox://admin@127.0.0.22:34567/",
         "trox://admin@127.0.0.22:8080/rmlcgi/passwordencryption"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceUrl("admin", c.password, "127.0.0.22", 34567), c.device);
        EXPECT_EQ(CgiUrl("admin", c.password, "127.0.0.22", 8080), c.cgi);
    }
}

TEST(ChannelRules, AddressFieldBlankFreesTheChannelAndEmptyNumbersCountAsZero) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"   ", ""},
        {"...", ""},
        {"10.0.0.9", "10.0.0.9"},
        {"192.168..7", "192.168.0.7"},
        {"10.1", "10.1.0.0"},
    };
    for (const auto& [field, address] : cases)
        EXPECT_EQ(AddressFromField(QString::fromLatin1(field)), address) << field;
}

// Text without leading digits counts as port 0 and is accepted; only a number above 65535 is
// refused. The twenty-digit case is too large even for 64 bits, so it must not wrap round into the
// valid range.
TEST(ChannelRules, PortFieldTakesLeadingDigitsAndRefusesWhatNoPortHolds) {
    const struct {
        const char* field;
        bool ok;
        int port;
    } cases[] = {
        {"34567", true, 34567},
        {"abc", true, 0},
        {"", true, 0},
        {"80abc", true, 80},
        {"65535", true, 65535},
        {"65536", false, -1},
        {"99999999999999999999", false, -1},
    };
    for (const auto& c : cases) {
        // Starts at a value no field yields, so a refused field must leave the caller's port as it
        // was.
        int port = -1;
        EXPECT_EQ(PortFromField(QString::fromLatin1(c.field), &port), c.ok) << c.field;
        EXPECT_EQ(port, c.port) << c.field;
    }
}

TEST(ChannelRules, StateKeys) {
    const std::pair<int, const char*> cases[] = {
        {1, "NoConfig"},  {2, "Disable"}, {3, "Connecting"}, {4, "Unauthorized"},
        {5, "connected"}, {0, "Unknown"}, {6, "Unknown"}};
    for (const auto& [state, key] : cases) EXPECT_STREQ(ChannelStateKey(true, state), key);
    // The first argument overrides the state: 5 would read "connected", but without a valid
    // reading the key is "Unknown".
    EXPECT_STREQ(ChannelStateKey(false, 5), "Unknown");
}

TEST(ChannelRules, QuickSetGivesRtspWhenTheRecorderOffersNothingElse) {
    // With an empty list the two defaults differ: the search filter lets every protocol through,
    // while quick set needs one definite protocol and takes RTSP. With a list, both give 1, the
    // value of the "Private" entry.
    EXPECT_EQ(FilterProtocol({}), kAllProtocols);
    EXPECT_EQ(QuickSetProtocol({}), kProtocolRtsp);
    const std::vector<ProtocolEntry> list = {{"Private", 1}, {"ONVIF", 2}};
    EXPECT_EQ(FilterProtocol(list), 1);
    EXPECT_EQ(QuickSetProtocol(list), 1);
}

namespace {

// The defaults describe a camera on interface 0, shown as LAN1, without a fish-eye mode.
FoundCamera Camera(const char* address, int protocol, int netInterface = 0, int fishEye = 0) {
    FoundCamera c;
    c.hostName = QStringLiteral("cam");
    c.address = QString::fromLatin1(address);
    c.port = 34567;
    c.protocol = protocol;
    c.netInterface = netInterface;
    c.fishEye = fishEye;
    return c;
}

}  // namespace

TEST(ChannelRules, SearchRowsFilterAndTexts) {
    const std::vector<ProtocolEntry> list = {{"Private", 1}, {"ONVIF", 2}};
    // The first camera is reported a second time, over the wireless interface.
    const std::vector<FoundCamera> found = {Camera("10.0.0.5", 1), Camera("10.0.0.6", 2, 0, 2),
                                            Camera("10.0.0.7", 3), Camera("10.0.0.5", 1, 5)};

    const auto all = BuildSearchRows(found, kAllProtocols, list);
    ASSERT_EQ(all.size(), 3u);
    // The texts start at column 1 of the list, so a column's text sits at its number minus one.
    EXPECT_EQ(all[0].texts[kColAddress - 1], QStringLiteral("10.0.0.5"));
    EXPECT_EQ(all[0].texts[kColInterface - 1], QStringLiteral("LAN1"));
    EXPECT_EQ(all[0].texts[kColProtocol - 1], QStringLiteral("Private"));
    EXPECT_EQ(all[0].texts[kColPort - 1], QStringLiteral("34567"));
    EXPECT_EQ(all[1].texts[kColFishEye - 1], QStringLiteral("K3121_FishEyeMode_FISH"));
    EXPECT_EQ(all[0].texts[kColFishEye - 1], QStringLiteral("--"));
    // RTSP is no entry of the list: its name stays empty.
    EXPECT_EQ(all[2].texts[kColProtocol - 1], QString());

    const auto privateOnly = BuildSearchRows(found, 1, list);
    ASSERT_EQ(privateOnly.size(), 2u);
    // The row's camera is an index into the found list, not the row number: the second row points
    // at entry 3.
    EXPECT_EQ(privateOnly[0].camera, 0);
    EXPECT_EQ(privateOnly[1].camera, 3);
    EXPECT_EQ(privateOnly[1].texts[kColInterface - 1], QStringLiteral("WLAN1"));
    EXPECT_EQ(InterfaceText(1), QStringLiteral("LAN2"));
}

namespace {

// Builds a channel list from addresses: a null pointer makes a channel that is not present, and an
// empty string a present channel that is free.
std::vector<ChannelSlot> Slots(std::initializer_list<const char*> addresses) {
    std::vector<ChannelSlot> channelList;
    int channel = 0;
    for (const char* a : addresses) {
        ChannelSlot s;
        // Counted for missing channels too, so a channel's number is its position in the list.
        s.channel = channel++;
        s.present = a != nullptr;
        if (a) s.address = QString::fromLatin1(a);
        channelList.push_back(s);
    }
    return channelList;
}

// Flattens a plan to channel and "address:port" pairs, so that a whole plan, its order included,
// is compared at once.
std::vector<std::pair<int, QString>> Placed(const std::vector<Placement>& placements) {
    std::vector<std::pair<int, QString>> out;
    for (const Placement& p : placements)
        out.emplace_back(p.channel, p.address + QLatin1Char(':') + QString::number(p.port));
    return out;
}

}  // namespace

TEST(ChannelRules, QuickSetOrdersByAddressTextAndFillsFreeChannels) {
    using Out = std::vector<std::pair<int, QString>>;
    QuickSetCollection twoCameras;
    twoCameras.Add(QStringLiteral("10.0.0.9"), QStringLiteral("9000"));
    twoCameras.Add(QStringLiteral("10.0.0.10"), QStringLiteral("1000"));
    // 10.0.0.10 sorts first and takes the lower free channel; occupied and
    // missing entries are passed.
    EXPECT_EQ(Placed(PlanQuickSet(twoCameras, Slots({"10.0.0.1", nullptr, "", ""}))),
              (Out{{2, "10.0.0.10:1000"}, {3, "10.0.0.9:9000"}}));
    // More cameras than free channels: the rest are left out.
    EXPECT_EQ(Placed(PlanQuickSet(twoCameras, Slots({"10.0.0.1", ""}))),
              (Out{{1, "10.0.0.10:1000"}}));
    // An address already on a channel is not placed again; nothing placed
    // is an empty plan.
    EXPECT_TRUE(PlanQuickSet(twoCameras, Slots({"10.0.0.9", "10.0.0.10", ""})).empty());

    // The same address with two ports counts as one camera: the first port, 1111, is kept, and the
    // second channel stays free.
    QuickSetCollection twice;
    twice.Add(QStringLiteral("10.0.0.5"), QStringLiteral("1111"));
    twice.Add(QStringLiteral("10.0.0.5"), QStringLiteral("2222"));
    EXPECT_EQ(Placed(PlanQuickSet(twice, Slots({"", ""}))), (Out{{0, "10.0.0.5:1111"}}));
}

TEST(ChannelRules, IsIpUsedComparesTheTextExactly) {
    const auto channelList = Slots({"10.0.0.1", nullptr, ""});
    EXPECT_TRUE(IsIpUsed(channelList, QStringLiteral("10.0.0.1")));
    // The same address as a number, but different text, so it does not count as used.
    EXPECT_FALSE(IsIpUsed(channelList, QStringLiteral("10.0.0.01")));
    // The third channel's address is empty as well, yet an empty address is never reported as
    // used.
    EXPECT_FALSE(IsIpUsed(channelList, QString()));
}
