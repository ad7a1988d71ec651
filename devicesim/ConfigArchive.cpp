/*
 * Turns a device's settings into a self-checking byte file and loads such a file back. Export
 * builds the settings section on its own, puts it behind the header and appends a SHA-256 of the
 * bytes so far. Import verifies that hash before it parses, gathers the values in a copy of the
 * settings and moves the copy into the device last, so a refusal at any point leaves the device
 * unchanged.
 */
#include "ConfigArchive.h"

#include "Payload.h"
#include "ProbeProtocol.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

namespace devicesim {

namespace {

constexpr uint8_t kMagic[8] = {'F', 'W', 'C', 'O', 'I', '\r', '\n', 0x1a};
constexpr uint32_t kFormatVersion = 1;
constexpr uint16_t kSettingsSection = 1;
constexpr size_t kDigestSize = SHA256_DIGEST_LENGTH;
constexpr size_t kMaxSettingValue = 255;

}  // namespace

std::vector<uint8_t> ExportConfiguration(const Device& device) {
    wire::PayloadWriter settings;
    settings.u32(static_cast<uint32_t>(device.settings.size()));
    for (const auto& [key, value] : device.settings) settings.text(key).text(value);

    wire::PayloadWriter file;
    file.raw(kMagic, sizeof kMagic);
    file.u32(kFormatVersion);
    file.u32(static_cast<uint32_t>(device.deviceClass));
    file.u32(1);
    file.u16(kSettingsSection).blob(settings.bytes());
    uint8_t digest[kDigestSize];
    // Taken before the digest is appended to the same writer, so it covers the header and the
    // section but not itself.
    SHA256(file.bytes().data(), file.bytes().size(), digest);
    file.raw(digest, sizeof digest);
    return file.take();
}

bool ImportConfiguration(const std::vector<uint8_t>& data, Device& device) {
    // The lower bound, 8 + 32 = 40 bytes, keeps the subtraction below from wrapping.
    if (data.size() > wire::kMaxConfigFileSize || data.size() < sizeof kMagic + kDigestSize)
        return false;
    const size_t body = data.size() - kDigestSize;
    uint8_t digest[kDigestSize];
    SHA256(data.data(), body, digest);
    if (CRYPTO_memcmp(digest, data.data() + body, kDigestSize) != 0) return false;

    wire::PayloadReader r(data.data(), body);
    uint8_t magic[sizeof kMagic];
    r.raw(magic, sizeof magic);
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    if (r.u32() != kFormatVersion) return false;
    if (r.u32() != static_cast<uint32_t>(device.deviceClass)) return false;

    // Starting from the current settings lets a key that the file leaves out keep its value.
    std::map<std::string, std::string> settings = device.settings;
    const uint32_t sections = r.u32();
    for (uint32_t i = 0; i < sections && r.ok(); ++i) {
        const uint16_t id = r.u16();
        const std::vector<uint8_t> section = r.blob();
        if (id != kSettingsSection) return false;
        wire::PayloadReader s(section);
        const uint32_t count = s.u32();
        for (uint32_t j = 0; j < count && s.ok(); ++j) {
            std::string key = s.text();
            std::string value = s.text();
            // Only settings this device has; a value it could not hold is damage.
            if (!device.settings.count(key) || value.size() > kMaxSettingValue) return false;
            // A key that comes twice takes its later value.
            settings[key] = value;
        }
        if (!s.done()) return false;
    }
    if (!r.done()) return false;
    device.settings = std::move(settings);
    return true;
}

}  // namespace devicesim
