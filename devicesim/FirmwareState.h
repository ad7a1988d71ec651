// What a device keeps for firmware upgrade sessions, and the faults of this
// half. Part of Device; UpgradeService reads and changes it.
#pragma once

namespace devicesim {

struct FirmwareFaults {};

struct FirmwareState {
    FirmwareFaults faults;
};

}  // namespace devicesim
