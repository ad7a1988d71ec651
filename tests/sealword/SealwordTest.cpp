#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "Sealword.h"

namespace {

std::string Encrypt(const char block[16]) {
    char out[40];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(EncryptString(block, out), 2);
    EXPECT_EQ(out[32], '\0');
    return std::string(out);
}

std::string Decrypt(const std::string& hex) {
    char out[17] = {};
    EXPECT_EQ(DecryptString(hex.c_str(), out), 16);
    return std::string(out, 16);
}

TEST(Sealword, RoundTripsEveryKindOfBlockIncludingZeroBytes) {
    std::mt19937 random(7);
    for (int n = 0; n < 200; ++n) {
        char block[16];
        for (char& c : block) c = static_cast<char>(random() & 0xFF);
        if (n % 3 == 0) block[n % 16] = '\0';
        const std::string hex = Encrypt(block);
        ASSERT_EQ(hex.size(), 32u);
        for (char c : hex) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << hex;
        EXPECT_EQ(Decrypt(hex), std::string(block, 16));
    }
}

TEST(Sealword, ReadsAllSixteenBytesEvenAfterTheTextEnds) {
    char a[16] = "C0000";
    char b[16] = "C0000";
    b[10] = 'z';  // beyond the terminating zero, still part of the block
    EXPECT_NE(Encrypt(a), Encrypt(b));
}

TEST(Sealword, LowerAndUpperCaseHexDecodeAlike) {
    char block[16] = "C0000C1234";
    std::string hex = Encrypt(block);
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Decrypt(lower), Decrypt(hex));
    EXPECT_EQ(Decrypt(hex), std::string(block, 16));
}

// The pair rules decide which cipher byte reaches the decryptor: check them by
// re-encrypting what comes out.
std::string CipherOf(const std::string& hex) {
    const std::string plain = Decrypt(hex);
    char out[33];
    EncryptString(plain.data(), out);
    return out;
}

TEST(Sealword, PairRulesForLettersBeyondFAndOtherCharacters) {
    const std::string zeros(32, '0');
    struct Case {
        const char* pair;
        const char* expected;
    } cases[] = {
        {"G1", "01"},  // (16 * 16 + 1) kept to 8 bits
        {"g1", "01"},
        {"zz", "53"},  // 35 * 16 + 35 = 595, kept to 8 bits: 83
        {" 1", "00"},  // a blank gives 0
        {"1?", "00"},
        {"\xC3\xA9", "00"},  // bytes of 0x80 or more give 0
    };
    for (const Case& c : cases) {
        std::string hex = std::string(c.pair) + zeros.substr(2);
        EXPECT_EQ(CipherOf(hex), std::string(c.expected) + zeros.substr(2)) << c.pair;
    }
}

TEST(Sealword, ShortInputStopsAtItsEndAndGivesZeroBytes) {
    // "AB" then the terminating zero: the rest of the block is zero bytes and
    // nothing past the text is read (the sanitizers watch this).
    const char* text = strdup("AB");
    EXPECT_EQ(CipherOf(text), "AB" + std::string(30, '0'));
    free(const_cast<char*>(text));
}

}  // namespace
