// Sealword: one 16-byte block to 32 upper-case hexadecimal characters and back,
// AES-128 under the library's built-in key. No state, nothing allocated across
// the boundary: the caller owns every buffer.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Encrypts exactly 16 bytes of in (a zero byte is data) and writes 32 upper-case
// hexadecimal characters and a terminating zero to out (at least 33 bytes).
// Returns 2.
int EncryptString(const char* in, char* out);

// Reads exactly 32 hexadecimal characters of in, decrypts the block and writes
// the 16 plain bytes to out, without a terminating zero. Returns 16.
int DecryptString(const char* in, char* out);

#ifdef __cplusplus
}
#endif
