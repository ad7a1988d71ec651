// What a device keeps for firmware upgrade sessions, and the faults of this
// half. Part of Device; UpgradeService reads and changes it.
#pragma once

namespace devicesim {

// Faults of upgrade sessions, so tests and people reach every way an upgrade
// can fail. A percent of -1 is off.
struct FirmwareFaults {
    bool refuseStart = false;   // every upgrade is refused at its start
    bool refuseAttach = false;  // an observer may not follow the upgrade
    // Reported progress goes no higher than this, and the write never ends:
    // the upgrade stays running until the client gives up.
    int progressStandsAt = -1;
    bool progressUnknown = false;  // reports progress -1 and the write never ends
    // The connection is cut once this share of the file has arrived.
    int dropAtPercent = -1;
    // Says the upgrade is finished once this share of the file has arrived
    // (0: in its answer to the start), though it has not the whole file.
    int finishedAtPercent = -1;
    // After such an early answer the web service still reads the rest of the
    // file, where it would otherwise close the connection at once.
    bool readsOnAfterFinished = false;
    int slowMs = 0;  // every answer to an upgrade request this many milliseconds late
};

struct FirmwareState {
    // How long writing a received file takes, and how fast the device takes
    // the file in (0: as fast as the connection carries it). The defaults let
    // a person watch the progress of a few megabytes.
    int flashMs = 4000;
    int bytesPerSecond = 4 << 20;
    // An upgrade holds the device from its start until its session ends; a
    // second one is refused meanwhile.
    bool upgrading = false;
    FirmwareFaults faults;
};

}  // namespace devicesim
