// The fleet of the IP-channel tests: a recorder with eight IP channels, one
// pointing at a camera with a wrong password and one at a camera with the
// right one, and four cameras the recorder finds (all of the private
// protocol, the recorder's filter protocol; the first is reported twice).
// The recorder's password holds an "@", which every address must double.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceLogin.h"
#include "DeviceRecord.h"
#include "Fleet.h"
#include "SimulatorFixture.h"

namespace channeltest {

inline const char* const kRecorderMac = "02:1F:57:00:00:22";
inline const char* const kRecorderPassword = "Rec@rder-1";
inline const char* const kCameraA = "02:1F:57:00:00:0A";  // .10, reported twice
inline const char* const kCameraB = "02:1F:57:00:00:09";  // .9
inline const char* const kCameraC = "02:1F:57:00:00:0C";  // .12, channel 1, wrong password
inline const char* const kCameraD = "02:1F:57:00:00:0D";  // .13, channel 2, connected

inline std::vector<devicesim::Device> Fleet(const std::string& recorderExtra = "") {
    const std::string json = R"({"devices": [
        {"mac": "02:1F:57:00:00:0A", "ip": "127.0.0.10", "onvifPort": 0},
        {"mac": "02:1F:57:00:00:09", "ip": "127.0.0.9", "onvifPort": 0},
        {"mac": "02:1F:57:00:00:0C", "ip": "127.0.0.12", "onvifPort": 0},
        {"mac": "02:1F:57:00:00:0D", "ip": "127.0.0.13", "onvifPort": 0},
        {"mac": "02:1F:57:00:00:22", "ip": "127.0.0.22", "class": "recorder", "channels": 8,
         "password": "Rec@rder-1", )" +
                             recorderExtra + R"(
         "ipChannels": [{"ip": "127.0.0.12", "password": "not-the-password"},
                        {"ip": "127.0.0.13"}]}]})";
    std::vector<devicesim::Device> devices;
    std::string error;
    EXPECT_TRUE(devicesim::ParseFleet(json, devices, error)) << error;
    return devices;
}

class ChannelFixture : public SimulatorFixture {
protected:
    // The recorder's record as a search gives it, logged in as the device
    // list would have done.
    DeviceRecord LoggedInRecorder() {
        const devicesim::Device d = DeviceOf(kRecorderMac);
        DeviceRecord r;
        r.mac = d.mac;
        r.ip = d.ip;
        r.tcpPort = d.tcpPort;
        r.httpPort = d.httpPort;
        r.deviceClass = 1;
        int error = 0;
        EXPECT_EQ(DeviceLogin::LogIn(&r, "admin", kRecorderPassword, true, &error), 1) << error;
        return r;
    }
    // The recorder's channel table as the simulator holds it.
    std::vector<wire::ChannelEntry> DeviceTable() {
        return DeviceOf(kRecorderMac).control.table.channels;
    }
};

}  // namespace channeltest
