// The few primitives of the system's crypto library that the program and the
// device libraries use, with the library loaded on the first call that needs
// it instead of at start: a run that never logs in to a device, activates one
// or upgrades one never maps it.
//
// Contracts:
// - Every call is thread-safe. A call that needs the library returns false
//   when it cannot be loaded (the caller then fails as its protocol fails).
// - Cleanse and ConstantTimeEqual need no library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wire::crypto {

using Digest256 = std::array<uint8_t, 32>;
using Digest128 = std::array<uint8_t, 16>;

bool Sha256(const void* data, size_t size, Digest256* out);
// MD5, for the protocols that still name it (HTTP digest authentication).
bool Md5(const void* data, size_t size, Digest128* out);
bool HmacSha256(const void* key, size_t keySize, const void* data, size_t size, Digest256* out);

// bytes as two lower-case hex digits each, the way digests, nonces and
// ciphertexts are written into texts.
std::string LowerHex(const void* bytes, size_t size);

// SHA-256 over data given in pieces; Ok() is false when the library could not
// be loaded, and Update and Final then do nothing and fail.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    bool Ok() const { return context_ != nullptr; }
    bool Update(const void* data, size_t size);
    bool Final(Digest256* out);

private:
    void* context_ = nullptr;
};

// AES-128 in CBC mode without padding: size is a whole number of 16-byte
// blocks, out has room for size bytes.
bool Aes128CbcEncrypt(const uint8_t key[16], const uint8_t iv[16], const uint8_t* in, size_t size,
                      uint8_t* out);

// Clears secrets in a way the compiler keeps.
void Cleanse(void* data, size_t size);
// Compares in a time that does not depend on where the bytes differ.
bool ConstantTimeEqual(const void* a, const void* b, size_t size);

}  // namespace wire::crypto
