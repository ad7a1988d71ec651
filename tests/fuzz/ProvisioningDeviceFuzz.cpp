// The device side of the UDP provisioning protocol (the simulator's
// responder): any datagram on the device port, handled for a small fleet of
// one activated and one new device, with the answers it would send.
#include "BuildSettings.h"
#include "FuzzProvisioningHost.h"
#include "FuzzSupport.h"
#include "ProvisioningResponder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ProvisioningFleet host;
    host.Reset();
    for (const auto& answer : devicesim::AnswerProvisioningDatagram(
             host, buildsettings::kActivationKeyMaterial, data, size)) {
        // Answers are the protocol's fixed sizes, whatever came in.
        FW_FUZZ_CHECK(answer.size() == 152 || answer.size() == 285 || answer.size() == 690);
    }
    return 0;
}
