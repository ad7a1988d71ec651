// Exported device configurations (files with the extension coi).
//
// Layout, little-endian:
//   8 bytes   magic "FWCOI\r\n\x1a" (text-mode transfers and truncation show)
//   u32       format version, 1
//   u32       device class (0 camera, 1 recorder): a file loads only into its class
//   u32       number of sections, then each section as
//             u16 id, u32 length, that many bytes
//   32 bytes  SHA-256 of everything before it
//
// Section 1 holds the named settings: u32 count, then per setting a key and a
// value, each a u16 length and its bytes. Later sections (encoder settings and
// the like) take new ids; a file with an id this device does not know is
// refused rather than half loaded.
#pragma once

#include "Device.h"

#include <cstdint>
#include <vector>

namespace devicesim {

std::vector<uint8_t> ExportConfiguration(const Device& device);

// Loads every section into the device, or nothing at all: false for anything
// that is not a whole, unaltered file of this format for this device class.
bool ImportConfiguration(const std::vector<uint8_t>& file, Device& device);

}  // namespace devicesim
