// Firmware files as the simulated devices take them, shared by the device
// check, the tool that writes them and the tests. All integers little-endian:
//
//   offset 0   4 bytes  magic "FWFM"
//   offset 4   u16      format version (kFirmwareFormat)
//   offset 6   u16      header size (kFirmwareHeaderSize)
//   offset 8   u32      body size in bytes
//   offset 12  32 bytes model text the file is for, NUL-padded (at most 31 bytes)
//   offset 44  32 bytes version text the device shows afterwards, NUL-padded
//   offset 76  20 bytes release time "YYYY-MM-DD hh:mm:ss", NUL-padded, may be empty
//   offset 96  32 bytes SHA-256 of the body
//   offset 128          the body
//
// A device refuses a file whose header does not decode, whose size differs
// from the header's, whose body does not match its digest, or that was made
// for another model. Nothing here reads past the bytes it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wire {

constexpr uint16_t kFirmwareFormat = 1;
constexpr size_t kFirmwareHeaderSize = 128;
constexpr size_t kFirmwareModelSize = 32;
constexpr size_t kFirmwareVersionSize = 32;
constexpr size_t kFirmwareReleaseSize = 20;
// Bounded well below what a device could hold, so a wrong size in a header
// cannot make a device wait for gigabytes.
constexpr uint32_t kMaxFirmwareBody = 256u << 20;

using Sha256 = std::array<uint8_t, 32>;

struct FirmwareHeader {
    std::string model;
    std::string version;
    std::string releaseTime;
    uint32_t bodySize = 0;
    Sha256 bodyDigest{};
};

// What a device concludes about a received file.
enum class FirmwareCheck { Ok, BadHeader, OtherModel, BadSize, BadDigest };
const char* FirmwareCheckText(FirmwareCheck check);

// The header's bytes; false when a text does not fit its field.
bool EncodeFirmwareHeader(const FirmwareHeader& header, uint8_t out[kFirmwareHeaderSize]);
// False for another magic, format or header size, a body above
// kMaxFirmwareBody, or a text field without its terminating NUL.
bool DecodeFirmwareHeader(const uint8_t* data, size_t size, FirmwareHeader& header);

Sha256 Sha256Of(const uint8_t* data, size_t size);

// A whole valid file for model and version with a body of bodySize bytes that
// follow from seed (the same arguments give the same file). Empty when a text
// does not fit or bodySize exceeds kMaxFirmwareBody.
std::vector<uint8_t> MakeFirmwareFile(const std::string& model, const std::string& version,
                                      const std::string& releaseTime, uint32_t bodySize,
                                      uint32_t seed = 1);

// Checks a file as it arrives, without keeping it: the header as soon as its
// bytes are in, the digest over the body as it streams. Feed never reads past
// what it is given and ignores bytes beyond the header's size (Finish then
// reports BadSize).
class FirmwareReceiver {
public:
    explicit FirmwareReceiver(std::string deviceModel);
    ~FirmwareReceiver();
    FirmwareReceiver(const FirmwareReceiver&) = delete;
    FirmwareReceiver& operator=(const FirmwareReceiver&) = delete;

    // Ok while nothing is wrong so far; the first fault sticks.
    FirmwareCheck Feed(const uint8_t* data, size_t size);
    // The verdict on the whole file once every byte was fed; later calls give
    // the same verdict.
    FirmwareCheck Finish();
    const FirmwareHeader& header() const { return header_; }
    uint64_t received() const { return received_; }

private:
    struct Digest;
    std::string model_;
    FirmwareHeader header_;
    std::vector<uint8_t> headerBytes_;
    bool headerDone_ = false;
    bool finished_ = false;
    uint64_t received_ = 0;
    uint64_t bodyReceived_ = 0;
    FirmwareCheck fault_ = FirmwareCheck::Ok;
    std::unique_ptr<Digest> digest_;
};

}  // namespace wire
