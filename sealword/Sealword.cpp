#include "Sealword.h"

#include <cstdint>
#include <cstring>

#include "Aes.h"
#include "BuildSettings.h"

namespace {

static_assert(sizeof(buildsettings::kSealwordKey) == 17, "the Sealword key is 16 characters");

// The schedule lives on the caller's stack: the library keeps no state.
void ExpandSealwordKey(aes::KeySchedule* schedule) {
    aes::ExpandKey(reinterpret_cast<const uint8_t*>(buildsettings::kSealwordKey), 16, schedule);
}

// Value of one hexadecimal character; -1 for anything else. Letters beyond F
// keep their place in the alphabet (G is 16), and the pair arithmetic below
// keeps the byte to 8 bits, as the scrambled texts in the field expect.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 87;
    if (c >= 'A' && c <= 'Z') return c - 55;
    return -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int EncryptString(const char* in, char* out) {
    aes::KeySchedule schedule;
    ExpandSealwordKey(&schedule);
    uint8_t cipher[16];
    aes::EncryptBlock(schedule, reinterpret_cast<const uint8_t*>(in), cipher);
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[cipher[i] >> 4];
        out[2 * i + 1] = kDigits[cipher[i] & 0x0F];
    }
    out[32] = '\0';
    return 2;
}

extern "C" __attribute__((visibility("default"))) int DecryptString(const char* in, char* out) {
    // Exactly 32 characters are read; a terminating zero met earlier ends the
    // text, and every pair from there on gives the byte 0.
    uint8_t cipher[16];
    bool ended = false;
    for (int i = 0; i < 16; ++i) {
        int pair[2] = {-1, -1};
        for (int k = 0; k < 2 && !ended; ++k) {
            const unsigned char c = static_cast<unsigned char>(in[2 * i + k]);
            if (c == '\0') ended = true;
            pair[k] = HexValue(c);
        }
        cipher[i] = (pair[0] < 0 || pair[1] < 0) ? 0 : static_cast<uint8_t>(pair[0] * 16 + pair[1]);
    }
    aes::KeySchedule schedule;
    ExpandSealwordKey(&schedule);
    uint8_t plain[16];
    aes::DecryptBlock(schedule, cipher, plain);
    std::memcpy(out, plain, 16);
    return 16;
}
