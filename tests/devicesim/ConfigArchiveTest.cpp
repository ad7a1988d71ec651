/*
 * Exports a device's settings to a byte archive and imports them into another device. An archive
 * that is damaged, cut short, from another device class or holding an unknown setting must be
 * refused, and the target then keeps the settings it had.
 */
#include "ConfigArchive.h"
#include "Fleet.h"

#include <gtest/gtest.h>

namespace {

using devicesim::Device;

Device Camera() {
    return devicesim::GenerateFleet(1).at(0);
}

TEST(ConfigArchive, ExportedSettingsLoadIntoAnotherDeviceOfTheClass) {
    Device source = Camera();
    source.settings["DeviceName"] = "Lobby";
    source.settings["TimeZone"] = "UTC-05:00";
    const std::vector<uint8_t> file = devicesim::ExportConfiguration(source);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "FWCOI");

    Device target = Camera();
    ASSERT_TRUE(devicesim::ImportConfiguration(file, target));
    EXPECT_EQ(target.settings, source.settings);
}

TEST(ConfigArchive, EveryChangedByteAndEveryCutIsRefusedWithoutAChange) {
    Device source = Camera();
    source.settings["DeviceName"] = "Lobby";
    const std::vector<uint8_t> file = devicesim::ExportConfiguration(source);
    const Device untouched = Camera();
    for (size_t i = 0; i < file.size(); ++i) {
        std::vector<uint8_t> changed = file;
        // Flipping one bit makes the byte differ from the original whatever its value, so each
        // position is really tested.
        changed[i] ^= 0x01;
        Device target = untouched;
        EXPECT_FALSE(devicesim::ImportConfiguration(changed, target)) << "byte " << i;
        EXPECT_EQ(target.settings, untouched.settings);

        // Keeps the first i bytes, from an empty file at i = 0 to one byte short of the whole.
        std::vector<uint8_t> cut(file.begin(), file.begin() + i);
        EXPECT_FALSE(devicesim::ImportConfiguration(cut, target)) << "cut at " << i;
        EXPECT_EQ(target.settings, untouched.settings);
    }
}

TEST(ConfigArchive, OtherClassesAndUnknownSettingsAreRefused) {
    auto fleet = devicesim::GenerateFleet(2);
    Device camera = fleet[0], recorder = fleet[1];
    EXPECT_FALSE(devicesim::ImportConfiguration(devicesim::ExportConfiguration(camera), recorder));

    Device newer = camera;
    newer.settings["FeatureOfLaterFirmware"] = "1";
    EXPECT_FALSE(devicesim::ImportConfiguration(devicesim::ExportConfiguration(newer), camera));
    // A refused import must not leave the new key behind.
    EXPECT_FALSE(camera.settings.count("FeatureOfLaterFirmware"));
}

}  // namespace
