// How libprobe lays one search answer out in the caller's 532-byte record
// (offsets in libprobe.h). Internal to libprobe; the fuzz targets reach it to
// follow a device's answer all the way into the program's device record.
#pragma once

#include "ProbeProtocol.h"

#include <cstdint>
#include <string>

namespace probe {

// Fills record (PROBE_RECORD_SIZE bytes) from the answer and the local address
// it arrived on. Every text is cut to its field with one NUL kept, so each
// field is a C string whatever the device sent.
void WriteSearchRecord(uint8_t* record, const wire::SearchAnswer& answer, const std::string& localIp);

}  // namespace probe
