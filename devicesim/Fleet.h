// Fleets: the devices a simulator plays, from a JSON file (format in
// devicesim/README.md), the default fleet built into the library, or a
// generated count.
#pragma once

#include "Device.h"

#include <string>
#include <vector>

namespace devicesim {

// False with a reason when the text is not a valid fleet; unknown keys,
// duplicate MACs and duplicate addresses are errors.
bool ParseFleet(const std::string& json, std::vector<Device>& devices, std::string& error);
bool LoadFleetFile(const std::string& path, std::vector<Device>& devices, std::string& error);

// devicesim/fleets/default.json as built in.
std::vector<Device> DefaultFleet();

// count devices on 127.0.1.2 onwards (250 per /24, never a .0, .1 or .255
// host), cameras and recorders alternating, all activated with the default
// device password.
std::vector<Device> GenerateFleet(int count);

}  // namespace devicesim
