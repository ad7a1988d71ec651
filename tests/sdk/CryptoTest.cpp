// The crypto calls loaded on first use: known answers from the algorithms'
// published test vectors, and the library mapped only once a call needs it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Crypto.h"

using namespace wire::crypto;

namespace {

// Reads two digits per byte, so "abc" gives the single byte 0xab and the odd last digit is
// dropped. std::stoul throws when a pair does not begin with a number, which fails the test that
// passed the text.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

// Linux lists the process's own mappings in this file, one per line, with the path of the mapped
// file. The search stops at ".so", so a name with a version suffix matches too. If the list can't
// be opened, the loop doesn't run and the answer is false.
bool CryptoLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libcrypto.so") != std::string::npos) return true;
    return false;
}

TEST(Crypto, TheLibraryIsMappedByTheFirstCallThatNeedsIt) {
    // This holds only while nothing has loaded the library into this process. It must therefore
    // run before the digest and cipher tests, which googletest ensures by running tests in the
    // order they are defined unless told to shuffle.
    ASSERT_FALSE(CryptoLibraryMapped());
    const uint8_t a[] = {1, 2, 3};
    const uint8_t b[] = {1, 2, 4};
    EXPECT_TRUE(ConstantTimeEqual(a, a, sizeof a));
    EXPECT_FALSE(ConstantTimeEqual(a, b, sizeof a));
    // Both outcomes of the comparison have been tried by now, so neither may depend on the
    // library.
    EXPECT_FALSE(CryptoLibraryMapped());
    Digest256 digest{};
    EXPECT_TRUE(Sha256("abc", 3, &digest));
    EXPECT_TRUE(CryptoLibraryMapped());
}

TEST(Crypto, LowerHexWritesEachByteAsTwoLowerCaseDigits) {
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    // Hex is a separate implementation to compare with, and the 256 values cover every pair of
    // high and low digit.
    EXPECT_EQ(LowerHex(bytes, sizeof bytes), Hex(bytes, sizeof bytes));
    EXPECT_EQ(LowerHex(bytes, 0), std::string());
}

TEST(Crypto, DigestsGiveThePublishedAnswers) {
    const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    Digest256 digest{};
    ASSERT_TRUE(Sha256("abc", 3, &digest));
    EXPECT_EQ(Hex(digest.data(), digest.size()), kAbc);

    // The same three bytes, split as "a" and "bc", must give the digest of the single call: where
    // the input is cut may not show in the result.
    Sha256Stream stream;
    ASSERT_TRUE(stream.Ok());
    EXPECT_TRUE(stream.Update("a", 1));
    EXPECT_TRUE(stream.Update("bc", 2));
    ASSERT_TRUE(stream.Final(&digest));
    EXPECT_EQ(Hex(digest.data(), digest.size()), kAbc);

    // RFC 1321's test suite.
    Digest128 md5{};
    ASSERT_TRUE(Md5("abc", 3, &md5));
    EXPECT_EQ(Hex(md5.data(), md5.size()), "900150983cd24fb0d6963f7d28e17f72");

    // RFC 4231, test case 2.
    ASSERT_TRUE(HmacSha256("Jefe", 4, "what do ya want for nothing?", 28, &digest));
    EXPECT_EQ(Hex(digest.data(), digest.size()),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, AesCbcGivesThePublishedAnswerAndTakesWholeBlocksOnly) {
    // NIST SP 800-38A, F.2.1 (CBC-AES128.Encrypt), the first two blocks.
    const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const auto plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    std::vector<uint8_t> cipher(plain.size());
    ASSERT_TRUE(Aes128CbcEncrypt(key.data(), iv.data(), plain.data(), plain.size(), cipher.data()));
    EXPECT_EQ(Hex(cipher.data(), cipher.size()),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    // 15 bytes is one short of an AES block. The call has to refuse it instead of padding it,
    // since callers size the output to the input, as the 32 bytes above are.
    EXPECT_FALSE(Aes128CbcEncrypt(key.data(), iv.data(), plain.data(), 15, cipher.data()));
}

}  // namespace
