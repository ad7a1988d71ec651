// Configuration files (.coi) as a device imports them: any bytes, into a
// camera and a recorder of the default fleet. Random bytes rarely carry the
// right digest, so one input byte asks for the digest to be made right,
// letting the run reach the sections behind it.
//
// Input: one byte (bit 0: seal the digest), then the file.
#include "ConfigArchive.h"
#include "FirmwareFile.h"
#include "Fleet.h"
#include "FuzzSupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<devicesim::Device> fleet = devicesim::DefaultFleet();
    fuzz::Input in(data, size);
    const bool seal = in.u8() & 1;
    const std::string rest = in.rest();
    std::vector<uint8_t> file(rest.begin(), rest.end());
    if (seal && file.size() >= 32) {
        const wire::Sha256 digest = wire::Sha256Of(file.data(), file.size() - 32);
        std::copy(digest.begin(), digest.end(), file.end() - 32);
    }
    for (const devicesim::DeviceClass kind :
         {devicesim::DeviceClass::Camera, devicesim::DeviceClass::Recorder}) {
        devicesim::Device device = *std::find_if(fleet.begin(), fleet.end(),
                                                 [&](const auto& d) { return d.deviceClass == kind; });
        const devicesim::Device before = device;
        if (!devicesim::ImportConfiguration(file, device)) {
            // All or nothing: a refused file leaves the device as it was.
            FW_FUZZ_CHECK(devicesim::ExportConfiguration(device) ==
                          devicesim::ExportConfiguration(before));
            continue;
        }
        // What was loaded exports again and loads again.
        FW_FUZZ_CHECK(devicesim::ImportConfiguration(devicesim::ExportConfiguration(device), device));
    }
    return 0;
}
