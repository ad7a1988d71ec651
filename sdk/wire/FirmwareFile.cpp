/*
 * Writes and checks firmware files made of a fixed header followed by a body. The encoder and
 * decoder share one set of offsets, and MakeFirmwareFile builds a body, digests it and puts the
 * encoded header in front. FirmwareReceiver does the reverse on pieces of any length: Feed
 * collects the header, checks it, then streams the body into a digest, and Finish compares length
 * and digest. The first fault is kept in fault_ and decides every later answer.
 */
#include "FirmwareFile.h"

#include "Bytes.h"
#include "Crypto.h"

#include <algorithm>
#include <cstring>

namespace wire {

namespace {

constexpr uint8_t kMagic[4] = {'F', 'W', 'F', 'M'};
constexpr size_t kSizeOffset = 8;
constexpr size_t kModelOffset = 12;
// Each offset is the previous one plus that field's size, giving 12, 44, 76 and 96. The digest's
// 32 bytes then end at 128, which the assertion below checks when a size changes.
constexpr size_t kVersionOffset = kModelOffset + kFirmwareModelSize;
constexpr size_t kReleaseOffset = kVersionOffset + kFirmwareVersionSize;
constexpr size_t kDigestOffset = kReleaseOffset + kFirmwareReleaseSize;
static_assert(kDigestOffset + 32 == kFirmwareHeaderSize, "the header's fields fill it");

// A text and its terminator must fit the field.
bool PutText(uint8_t* field, size_t size, const std::string& text) {
    // A 31-byte text fits a 32-byte field, a 32-byte one does not. An embedded NUL is refused
    // because GetText would cut the text there.
    if (text.size() >= size || text.find('\0') != std::string::npos) return false;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool GetText(const uint8_t* field, size_t size, std::string& out) {
    // The search stays inside the field; bytes after the first NUL are ignored.
    const void* nul = std::memchr(field, 0, size);
    if (!nul) return false;
    out.assign(reinterpret_cast<const char*>(field), static_cast<const uint8_t*>(nul) - field);
    return true;
}

}  // namespace

// Defined here so that FirmwareFile.h need not include Crypto.h.
struct FirmwareReceiver::Digest {
    crypto::Sha256Stream stream;
};

const char* FirmwareCheckText(FirmwareCheck check) {
    switch (check) {
        case FirmwareCheck::Ok:
            return "ok";
        case FirmwareCheck::BadHeader:
            return "not a firmware file";
        case FirmwareCheck::OtherModel:
            return "made for another model";
        case FirmwareCheck::BadSize:
            return "size differs from its header";
        case FirmwareCheck::BadDigest:
            return "body does not match its digest";
    }
    return "?";
}

bool EncodeFirmwareHeader(const FirmwareHeader& header, uint8_t out[kFirmwareHeaderSize]) {
    std::memset(out, 0, kFirmwareHeaderSize);
    std::memcpy(out, kMagic, sizeof kMagic);
    PutU16(out + 4, kFirmwareFormat);
    PutU16(out + 6, static_cast<uint16_t>(kFirmwareHeaderSize));
    PutU32(out + kSizeOffset, header.bodySize);
    std::memcpy(out + kDigestOffset, header.bodyDigest.data(), header.bodyDigest.size());
    // These checks run after out has been partly filled, so its contents mean nothing when the
    // result is false.
    return header.bodySize <= kMaxFirmwareBody &&
           PutText(out + kModelOffset, kFirmwareModelSize, header.model) &&
           PutText(out + kVersionOffset, kFirmwareVersionSize, header.version) &&
           PutText(out + kReleaseOffset, kFirmwareReleaseSize, header.releaseTime);
}

bool DecodeFirmwareHeader(const uint8_t* data, size_t size, FirmwareHeader& header) {
    if (!data || size < kFirmwareHeaderSize) return false;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0 || GetU16(data + 4) != kFirmwareFormat ||
        GetU16(data + 6) != kFirmwareHeaderSize) {
        return false;
    }
    // From here on header is changed even if a later check fails; use it only after a true result.
    header.bodySize = GetU32(data + kSizeOffset);
    std::memcpy(header.bodyDigest.data(), data + kDigestOffset, header.bodyDigest.size());
    return header.bodySize <= kMaxFirmwareBody &&
           GetText(data + kModelOffset, kFirmwareModelSize, header.model) &&
           GetText(data + kVersionOffset, kFirmwareVersionSize, header.version) &&
           GetText(data + kReleaseOffset, kFirmwareReleaseSize, header.releaseTime);
}

Sha256 Sha256Of(const uint8_t* data, size_t size) {
    Sha256 digest{};
    crypto::Sha256(data, size, &digest);
    return digest;
}

std::vector<uint8_t> MakeFirmwareFile(const std::string& model, const std::string& version,
                                      const std::string& releaseTime, uint32_t bodySize,
                                      uint32_t seed) {
    if (bodySize > kMaxFirmwareBody) return {};
    std::vector<uint8_t> file(kFirmwareHeaderSize + bodySize);
    // xorshift32: a body that does not compress to nothing, the same for the
    // same seed.
    uint32_t state = seed ? seed : 0x9E3779B9u;
    // The state must not be zero, since shifts and XORs would keep it zero and every body byte
    // with it.
    for (size_t i = kFirmwareHeaderSize; i < file.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        file[i] = static_cast<uint8_t>(state);
    }
    FirmwareHeader header;
    header.model = model;
    header.version = version;
    header.releaseTime = releaseTime;
    header.bodySize = bodySize;
    header.bodyDigest = Sha256Of(file.data() + kFirmwareHeaderSize, bodySize);
    if (!EncodeFirmwareHeader(header, file.data())) return {};
    return file;
}

FirmwareReceiver::FirmwareReceiver(std::string deviceModel)
    : model_(std::move(deviceModel)), digest_(std::make_unique<Digest>()) {
    headerBytes_.reserve(kFirmwareHeaderSize);
}

// Defaulted here, where Digest is complete, as the unique_ptr needs that to delete it.
FirmwareReceiver::~FirmwareReceiver() = default;

FirmwareCheck FirmwareReceiver::Feed(const uint8_t* data, size_t size) {
    received_ += size;
    if (fault_ != FirmwareCheck::Ok) return fault_;
    if (!headerDone_) {
        // Takes only what the header still lacks. With 100 bytes held and 200 arriving, 28
        // complete it and 172 go on as body.
        const size_t take = std::min(size, kFirmwareHeaderSize - headerBytes_.size());
        headerBytes_.insert(headerBytes_.end(), data, data + take);
        data += take;
        size -= take;
        if (headerBytes_.size() < kFirmwareHeaderSize) return fault_;
        headerDone_ = true;
        if (!DecodeFirmwareHeader(headerBytes_.data(), headerBytes_.size(), header_))
            return fault_ = FirmwareCheck::BadHeader;
        // A device takes only what was made for it, and says so before the body.
        if (header_.model != model_) return fault_ = FirmwareCheck::OtherModel;
    }
    // The inner min keeps the subtraction from wrapping once more than bodySize has arrived.
    const uint64_t room = header_.bodySize - std::min<uint64_t>(bodyReceived_, header_.bodySize);
    const size_t take = static_cast<size_t>(std::min<uint64_t>(size, room));
    if (take > 0) digest_->stream.Update(data, take);
    // Counts size, not take, so that Finish sees the excess. For a body of 100, pieces of 60 and
    // 50 digest 100 bytes but count 110, which gives BadSize.
    bodyReceived_ += size;
    return fault_;
}

FirmwareCheck FirmwareReceiver::Finish() {
    if (fault_ != FirmwareCheck::Ok || finished_) return fault_;
    // Set before the checks because the digest can be closed only once; a repeated call returns
    // the stored verdict.
    finished_ = true;
    if (!headerDone_) return fault_ = FirmwareCheck::BadHeader;
    // Tested before the digest, so a truncated body is reported as a wrong size.
    if (bodyReceived_ != header_.bodySize) return fault_ = FirmwareCheck::BadSize;
    Sha256 digest{};
    if (!digest_->stream.Final(&digest) || digest != header_.bodyDigest) {
        return fault_ = FirmwareCheck::BadDigest;
    }
    return FirmwareCheck::Ok;
}

}  // namespace wire
