// Fleet files of the device simulator (JSON, devicesim/README.md): any text
// as a fleet; a fleet that parses must be one the simulator can play, so its
// devices' configuration exports load back into them.
#include "ConfigArchive.h"
#include "Fleet.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<devicesim::Device> devices;
    std::string error;
    const bool parsed =
        devicesim::ParseFleet(std::string(reinterpret_cast<const char*>(data), size), devices, error);
    FW_FUZZ_CHECK(parsed || !error.empty());
    if (!parsed) return 0;
    for (devicesim::Device& device : devices) {
        FW_FUZZ_CHECK(!device.mac.empty() && !device.ip.empty());
        const std::vector<uint8_t> exported = devicesim::ExportConfiguration(device);
        FW_FUZZ_CHECK(devicesim::ImportConfiguration(exported, device));
    }
    return 0;
}
