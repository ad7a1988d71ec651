/*
 * Checks the simulated devices from their three sources: the built-in default fleet, a JSON text
 * and a generated fleet of a given size. The JSON tests parse small inline fleets and read the
 * resulting Device fields, which pins the defaults for omitted keys as well as the values given. A
 * faulty text must yield false, an empty list and an error that points at the mistake.
 */
#include "BuildSettings.h"
#include "Fleet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using devicesim::Device;

TEST(Fleet, DefaultFleetMixesWhatTheProgramMeets) {
    const auto devices = devicesim::DefaultFleet();
    ASSERT_GE(devices.size(), 10u);
    ASSERT_LE(devices.size(), 14u);
    // The counters overlap, since one device can add to several of them, so their sum says nothing
    // about the size of the fleet.
    int cameras = 0, recorders = 0, activated = 0, inactive = 0, ruleOn = 0, ruleOff = 0,
        foreign = 0, noOnvifCamera = 0, noModel = 0, questions = 0, mail = 0;
    std::set<std::string> addresses;
    for (const Device& d : devices) {
        const bool camera = d.deviceClass == devicesim::DeviceClass::Camera;
        cameras += camera;
        recorders += !camera;
        activated += devicesim::IsActivated(d);
        // A device that does not support activation is not counted as inactive, even if it is not
        // activated either.
        inactive += devicesim::IsActivationSupported(d) && !devicesim::IsActivated(d);
        ruleOn += d.passwordRule.enabled;
        ruleOff += !d.passwordRule.enabled;
        foreign += d.customerCode != "C0000";
        noOnvifCamera += camera && d.onvifPort == 0;
        noModel += d.model.empty();
        // The two bits are counted apart, so a device whose sdkFlag is 3 adds to both questions
        // and mail.
        questions += (d.sdkFlag & 1) != 0;
        mail += (d.sdkFlag & 2) != 0;
        EXPECT_NE(d.ip, "127.0.0.1") << "left for the program";
        EXPECT_EQ(d.ip.compare(0, 4, "127."), 0);
        addresses.insert(d.ip);
    }
    EXPECT_GE(cameras, 2);
    EXPECT_GE(recorders, 2);
    EXPECT_GE(activated, 2);
    EXPECT_GE(inactive, 2);
    EXPECT_GE(ruleOn, 1);
    EXPECT_GE(ruleOff, 1);
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(noOnvifCamera, 1);
    EXPECT_EQ(noModel, 1);
    EXPECT_GE(questions, 1);
    EXPECT_GE(mail, 1);
    // The set drops duplicates, so equal sizes mean that no two devices share an address.
    EXPECT_EQ(addresses.size(), devices.size());
}

TEST(Fleet, DevicesWithoutAPasswordGetTheDefaultOneUnlessInactive) {
    std::vector<Device> devices;
    std::string error;
    ASSERT_TRUE(devicesim::ParseFleet(R"({"devices": [
        {"mac": "02:00:00:00:00:01", "ip": "127.0.0.2"},
        {"mac": "02:00:00:00:00:02", "ip": "127.0.0.3", "activation": "inactive"},
        {"mac": "02:00:00:00:00:03", "ip": "127.0.0.4", "password": "Other-1",
         "class": "recorder", "faults": {"slowMs": 50, "refuseRecords": [81]}}]})",
                                      devices, error))
        << error;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].users.at(0).password, buildsettings::kDefaultDevicePassword);
    EXPECT_EQ(devices[1].users.at(0).password, "");
    EXPECT_EQ(devices[2].users.at(0).password, "Other-1");
    // The third entry gives neither channels nor an ONVIF port, so 16 and 0 are what a recorder
    // gets by default.
    EXPECT_EQ(devices[2].channels, 16);
    EXPECT_EQ(devices[2].onvifPort, 0);
    EXPECT_EQ(devices[2].faults.slowMs, 50);
    EXPECT_TRUE(devices[2].faults.refuseRecords.count(81));
    EXPECT_EQ(devices[0].portsRecord.size(), 772u);
    // The record has to depend on the device; one constant block for the whole fleet would fail
    // here.
    EXPECT_NE(devices[0].portsRecord, devices[2].portsRecord);
}

TEST(Fleet, EncodersRecorderChannelsAndControlFaultsComeFromTheFile) {
    std::vector<Device> devices;
    std::string error;
    ASSERT_TRUE(devicesim::ParseFleet(R"({"devices": [
        {"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "codec": {"h264": false, "thirdStream": true},
         "codecEditable": false, "faults": {"refuseOpen": true, "refuseControlCodes": [103, 104],
         "slowControlMs": 250}},
        {"mac": "02:00:00:00:00:02", "ip": "127.0.0.3", "class": "recorder", "channels": 4,
         "ipChannels": [{"ip": "127.0.0.2", "password": "pw", "protocol": 3}]}]})",
                                      devices, error))
        << error;
    const Device& camera = devices[0];
    ASSERT_EQ(camera.control.codecs.size(), 1u);
    const wire::ChannelCodec& codec = camera.control.codecs[0];
    // The thirdStream key adds an entry to the list. Stream numbers count from 1, so index 2 holds
    // stream 3.
    ASSERT_EQ(codec.streams.size(), 3u);
    EXPECT_EQ(codec.streams[0].compressions, 2);  // H.265 only
    EXPECT_EQ(codec.streams[2].stream, 3);
    // This is where "codecEditable": false from the file ends up.
    EXPECT_EQ(camera.control.editAnswer, 0);
    EXPECT_TRUE(camera.control.faults.refuseOpen);
    EXPECT_EQ(camera.control.faults.refuseCodes, (std::set<int>{103, 104}));
    EXPECT_EQ(camera.control.faults.slowMs, 250);

    const wire::ChannelTable& table = devices[1].control.table;
    // The table is sized by "channels", not by "ipChannels": one entry is given for four channels,
    // and the next one is present with an empty address.
    ASSERT_EQ(table.channels.size(), 4u);
    EXPECT_EQ(table.channels[0].ip, "127.0.0.2");
    EXPECT_EQ(table.channels[0].protocol, 3);
    EXPECT_EQ(table.channels[1].ip, "");
    EXPECT_EQ(table.protocols.size(), 3u);
}

TEST(Fleet, MistakesInAFleetFileAreNamed) {
    // The hint is a piece of text the error must contain, mostly the offending key, so that a user
    // can find the mistake in a long file.
    struct Case {
        const char* json;
        const char* hint;
    } cases[] = {
        {"not json", "not JSON"},
        {R"({"devices": []})", "no devices"},
        {R"({"devise": []})", "devise"},
        {R"({"devices": [{"ip": "127.0.0.2"}]})", "mac"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "localhost"}]})", "ip"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "colour": 1}]})",
         "colour"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "tcpPort": 70000}]})",
         "tcpPort"},
        // Far outside int: refused before any conversion.
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "channels": 1e10}]})",
         "channels"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "channels": -1e300}]})",
         "channels"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "channels": 2.5}]})",
         "channels"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2",
             "faults": {"refuseCommands": ["explode"]}}]})",
         "refuseCommands"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2",
             "faults": {"refuseControlCodes": [0]}}]})",
         "refuseControlCodes"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2",
             "codec": {"h264": false, "h265": false}}]})",
         "h264"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "class": "recorder",
             "channels": 1, "ipChannels": [{"ip": "127.0.0.3"}, {"ip": "127.0.0.4"}]}]})",
         "ipChannels"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2"},
                         {"mac": "02:00:00:00:00:01", "ip": "127.0.0.3"}]})",
         "twice"},
        {R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2"},
                         {"mac": "02:00:00:00:00:02", "ip": "127.0.0.2"}]})",
         "twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<Device> devices;
        std::string error;
        EXPECT_FALSE(devicesim::ParseFleet(c.json, devices, error));
        EXPECT_NE(error.find(c.hint), std::string::npos) << error;
        // In the last two cases the first device is valid by itself, so an empty list shows that a
        // partly read fleet is not handed out.
        EXPECT_TRUE(devices.empty());
    }
}

TEST(Fleet, GeneratedFleetsSpreadOverSeveralSubnets) {
    const auto devices = devicesim::GenerateFleet(1100);
    ASSERT_EQ(devices.size(), 1100u);
    std::set<std::string> addresses, macs, subnets;
    for (const Device& d : devices) {
        addresses.insert(d.ip);
        macs.insert(d.mac);
        subnets.insert(d.ip.substr(0, d.ip.rfind('.')));
        const int host = std::stoi(d.ip.substr(d.ip.rfind('.') + 1));
        EXPECT_GE(host, 2);
        EXPECT_LE(host, 254);
    }
    EXPECT_EQ(addresses.size(), 1100u);
    EXPECT_EQ(macs.size(), 1100u);
    // Hosts 2 to 254 leave 253 addresses in a subnet, and four subnets hold only 1012, so 1100
    // devices need at least five.
    EXPECT_GE(subnets.size(), 5u);
    // Keeps generated devices out of the subnet that holds 127.0.0.1.
    EXPECT_FALSE(subnets.count("127.0.0"));
}

}  // namespace
