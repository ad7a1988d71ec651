// The simulator answers UDP provisioning when asked to, and a network change
// made over it moves the device's listeners. The datagram here is built from
// the protocol's byte table, independently of the program's packet code.

#include "BuildSettings.h"
#include "Net.h"
#include "SimulatorFixture.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

const std::string kCamera = "02:1F:57:00:00:0A";

class ProvisioningWiring : public SimulatorFixture {};

TEST_F(ProvisioningWiring, ConfigV2OverUdpMovesTheDevice) {
    auto devices = devicesim::DefaultFleet();
    // Built by hand because StartFleet offers no way to turn provisioning on. Storing it in sim_
    // still lets TearDown stop it.
    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    options.provisioning = true;
    sim_ = std::make_unique<devicesim::Simulator>(std::move(devices), options);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;

    const devicesim::Device before = DeviceOf(kCamera);
    const std::string moved = before.ip.substr(0, before.ip.rfind('.') + 1) + "77";

    // "ORVEKA.CFG.V2", MAC bytes, two zero bytes, address, gateway, mask.
    uint8_t packet[33] = {};
    // Copies the 13 characters without the terminating zero, since the MAC follows directly. The
    // offsets add up as 13 + 6 + 2 = 21 for the address, then three fields of 4 bytes up to 33.
    std::memcpy(packet, "ORVEKA.CFG.V2", 13);
    // Must spell the same address as kCamera, or another device or none would be meant.
    const uint8_t mac[6] = {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A};
    std::memcpy(packet + 13, mac, 6);
    in_addr address{}, gateway{}, mask{};
    ASSERT_TRUE(wire::ParseIPv4(moved, address));
    ASSERT_TRUE(wire::ParseIPv4(before.gateway, gateway));
    ASSERT_TRUE(wire::ParseIPv4(before.subnetMask, mask));
    // An in_addr is already in network byte order, so its bytes can be copied as they are.
    std::memcpy(packet + 21, &address, 4);
    std::memcpy(packet + 25, &gateway, 4);
    std::memcpy(packet + 29, &mask, 4);

    wire::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    ASSERT_EQ(::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    in_addr broadcast{};
    ASSERT_TRUE(wire::ParseIPv4("127.255.255.255", broadcast));
    sockaddr_in to = wire::MakeAddress(broadcast, 5000);
    ASSERT_EQ(
        ::sendto(fd.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(sizeof packet));

    int handle = 0;
    int code = 0;
    // No answer to the datagram is awaited, so the move is noticed by trying to log in, up to 100
    // times with 20 ms between tries.
    for (int i = 0; i < 100 && !handle; ++i) {
        handle = ProbeLogin(moved.c_str(), before.tcpPort, "admin",
                            buildsettings::kDefaultDevicePassword, nullptr, &code, 0, 1, nullptr,
                            nullptr);
        if (!handle) usleep(20000);
    }
    EXPECT_NE(handle, 0) << code;
    EXPECT_EQ(DeviceOf(kCamera).ip, moved);
    // The old address must have stopped serving too; a device listening on both would pass the
    // login above.
    EXPECT_EQ(
        ProbeLogin(before.ip.c_str(), before.tcpPort, "admin",
                   buildsettings::kDefaultDevicePassword, nullptr, &code, 0, 1, nullptr, nullptr),
        0);
    EXPECT_EQ(code, 9);
    ProbeLogout(handle);
}

}  // namespace
