// Device addresses: any text through CKXUrl, and the addresses the program
// builds from a device's user, password, address and port parsed back into
// those same parts.
//
// Input: one byte picks the builder, then the user and password, four address
// bytes and the port; the whole input is also parsed as an address text.
#include <cstring>
#include <string>

#include "BatchPanelRules.h"
#include "BatchRules.h"
#include "ChannelRules.h"
#include "DeviceRecord.h"
#include "FuzzSupport.h"
#include "KXUrl.h"

namespace {

void CheckParsed(const CKXUrl& url) {
    if (!url.IsValid()) {
        FW_FUZZ_CHECK(*url.GetHost() == '\0' && url.GetPort() == 0);
        return;
    }
    FW_FUZZ_CHECK(*url.GetScheme() != '\0' && *url.GetHost() != '\0');
    FW_FUZZ_CHECK(url.GetPort() >= 1 && url.GetPort() <= 65535);
    FW_FUZZ_CHECK(url.GetPath()[0] == '/');
    FW_FUZZ_CHECK(url.GetChannel() >= 0 && url.GetStream() >= 0);
    url.IsRealMode();
    url.HasNoPasswordKey();

    // The log form names the same device and drops only the password.
    const CKXString safe = url.GetTextWithoutPassword();
    const CKXUrl again(safe.c_str());
    FW_FUZZ_CHECK(again.IsValid());
    FW_FUZZ_CHECK(std::strcmp(again.GetHost(), url.GetHost()) == 0);
    FW_FUZZ_CHECK(again.GetPort() == url.GetPort());
    FW_FUZZ_CHECK(std::strcmp(again.GetPath(), url.GetPath()) == 0);
    FW_FUZZ_CHECK(*again.GetPassword() == '\0');
}

// A user the addresses can carry: no ":", "@", "/" or NUL.
bool UsableUser(const std::string& user) {
    return user.find_first_of(std::string(":@/\0", 4)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string whole(reinterpret_cast<const char*>(data), size);
    CheckParsed(CKXUrl(whole.c_str()));

    fuzz::Input in(data, size);
    const uint8_t builder = in.u8() % 3;
    const std::string user = in.text(32);
    const std::string password = in.text(64);
    const uint8_t a = in.u8(), b = in.u8(), c = in.u8(), d = in.u8();
    const int port = 1 + in.u16() % 65535;
    if (!UsableUser(user) || password.find('\0') != std::string::npos) return 0;
    const std::string ip = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) +
                           "." + std::to_string(d);

    std::string text;
    std::string expectedUser = user;
    std::string expectedPassword = password;
    switch (builder) {
        case 0:
            text = channels::DeviceUrl(user, password, ip, port);
            break;
        case 1: {
            DeviceRecord record;
            record.userName = user;
            record.password = password;
            record.ip = ip;
            record.tcpPort = static_cast<uint16_t>(port);
            text = batchpanel::CodecDeviceAddress(record, std::string());
            if (user.empty()) expectedUser = "admin";
            break;
        }
        default:
            text = batch::UpgradeAddress("model", user, password, ip, port, port);
            break;
    }
    const CKXUrl url(text.c_str());
    CheckParsed(url);
    FW_FUZZ_CHECK(url.IsValid());
    FW_FUZZ_CHECK(expectedUser == url.GetUser());
    FW_FUZZ_CHECK(expectedPassword == url.GetPassword());
    FW_FUZZ_CHECK(ip == url.GetHost());
    FW_FUZZ_CHECK(url.GetPort() == port);
    return 0;
}
