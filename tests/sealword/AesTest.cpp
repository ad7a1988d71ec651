/*
 * Checks the AES block functions against published examples for the three key sizes. Each example
 * goes from hex text to bytes, its key is expanded once, and that one schedule serves both
 * encryption and decryption.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Aes.h"

namespace {

// Takes two digits at a time, so "2b" gives 43; an odd last digit is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The worked examples of the AES standard (its appendices B and C).
const Vector kVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(Aes, StandardVectorsEncryptAndDecrypt) {
    for (const Vector& v : kVectors) {
        const auto key = FromHex(v.key);
        aes::KeySchedule schedule;
        ASSERT_TRUE(aes::ExpandKey(key.data(), key.size(), &schedule));
        // Key bytes / 4 + 6: 16, 24 and 32 bytes give 10, 12 and 14 rounds.
        EXPECT_EQ(schedule.rounds, static_cast<int>(key.size() / 4 + 6));
        const auto plain = FromHex(v.plain);
        const auto cipher = FromHex(v.cipher);
        uint8_t out[16];
        aes::EncryptBlock(schedule, plain.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher) << v.key;
        // Starts from the published cipher text, not from out, so an encryption error cannot be
        // hidden by a matching one in decryption.
        aes::DecryptBlock(schedule, cipher.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain) << v.key;
    }
}

TEST(Aes, RefusesOtherKeyLengths) {
    const uint8_t key[20] = {};
    aes::KeySchedule schedule;
    // 20 is a whole number of 4-byte words, so divisibility alone must not be enough to accept a
    // key.
    EXPECT_FALSE(aes::ExpandKey(key, 20, &schedule));
    EXPECT_FALSE(aes::ExpandKey(key, 0, &schedule));
}

}  // namespace
