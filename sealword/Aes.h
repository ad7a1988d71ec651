// The FIPS-197 block cipher: key expansion for 16, 24 and 32-byte keys, and
// one-block encryption and decryption. No modes, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aes {

constexpr int kBlockSize = 16;
constexpr int kMaxRounds = 14;

struct KeySchedule {
    int rounds = 0;  // 10, 12 or 14
    uint8_t roundKeys[(kMaxRounds + 1) * kBlockSize] = {};
};

// keyLength must be 16, 24 or 32; returns false otherwise.
bool ExpandKey(const uint8_t* key, size_t keyLength, KeySchedule* schedule);
void EncryptBlock(const KeySchedule& schedule, const uint8_t in[kBlockSize], uint8_t out[kBlockSize]);
void DecryptBlock(const KeySchedule& schedule, const uint8_t in[kBlockSize], uint8_t out[kBlockSize]);

}  // namespace aes
