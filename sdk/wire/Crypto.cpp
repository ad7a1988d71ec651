/*
 * Looks up OpenSSL functions at run time and builds digests, HMAC, AES-CBC encryption and hex text
 * on them. The first call that needs the library goes through Library(), which fills one shared
 * table of function pointers; later calls only read it. Code that uses the table first tests
 * loaded, or holds a context that can exist only after a successful load. A stream is constructed,
 * fed through Update and closed by one Final.
 */
#include "Crypto.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace wire::crypto {
namespace {

// The library's own calls, bound by name from the library loaded on first
// use. The declarations come from its headers, so the types are its own.
struct Calls {
    // decltype does not evaluate its operand, so naming the function here creates no link-time
    // dependency on the library.
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_md5) md5 = nullptr;
    // MD5 fetched once from the library's providers: EVP_md5 alone makes
    // every digest look it up again, which costs more than the digest of a
    // short text.
    const EVP_MD* md5Fetched = nullptr;
    decltype(&::EVP_Digest) digest = nullptr;
    decltype(&::HMAC) hmac = nullptr;
    decltype(&::EVP_MD_CTX_new) mdNew = nullptr;
    decltype(&::EVP_MD_CTX_free) mdFree = nullptr;
    decltype(&::EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&::EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) digestFinal = nullptr;
    decltype(&::EVP_aes_128_cbc) aes128Cbc = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) cipherNew = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) cipherFree = nullptr;
    decltype(&::EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&::EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&::EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal = nullptr;
    // True only when every required pointer is bound. md5Fetched does not count, since Md5 can
    // fall back to md5.
    bool loaded = false;
};

// F is deduced from the table field, so the untyped address from dlsym gets that field's
// signature. A name the library lacks leaves the field null, which the loaded test then catches.
template <typename F>
void Bind(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
}

// Threads that arrive during the first call wait in call_once until the table is complete, so
// reading it afterwards needs no lock. A failed load is not tried again: the once flag is spent
// and loaded stays false. The library handle is never closed, because the stored pointers must
// remain valid.
const Calls& Library() {
    static Calls calls;
    static std::once_flag once;
    std::call_once(once, [] {
        // The same library the headers above describe (FW_LIBCRYPTO_NAME is
        // its file name, set by the build), from the system's library path.
        void* library = dlopen(FW_LIBCRYPTO_NAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        Bind(library, "EVP_sha256", calls.sha256);
        Bind(library, "EVP_md5", calls.md5);
        // Looked up into a local and left out of the loaded test, so a library without this
        // function still serves every call here.
        decltype(&::EVP_MD_fetch) fetch = nullptr;
        Bind(library, "EVP_MD_fetch", fetch);
        if (fetch) calls.md5Fetched = fetch(nullptr, "MD5", nullptr);
        Bind(library, "EVP_Digest", calls.digest);
        Bind(library, "HMAC", calls.hmac);
        Bind(library, "EVP_MD_CTX_new", calls.mdNew);
        Bind(library, "EVP_MD_CTX_free", calls.mdFree);
        Bind(library, "EVP_DigestInit_ex", calls.digestInit);
        Bind(library, "EVP_DigestUpdate", calls.digestUpdate);
        Bind(library, "EVP_DigestFinal_ex", calls.digestFinal);
        Bind(library, "EVP_aes_128_cbc", calls.aes128Cbc);
        Bind(library, "EVP_CIPHER_CTX_new", calls.cipherNew);
        Bind(library, "EVP_CIPHER_CTX_free", calls.cipherFree);
        Bind(library, "EVP_EncryptInit_ex", calls.encryptInit);
        Bind(library, "EVP_CIPHER_CTX_set_padding", calls.setPadding);
        Bind(library, "EVP_EncryptUpdate", calls.encryptUpdate);
        Bind(library, "EVP_EncryptFinal_ex", calls.encryptFinal);
        calls.loaded = calls.sha256 && calls.md5 && calls.digest && calls.hmac && calls.mdNew &&
                       calls.mdFree && calls.digestInit && calls.digestUpdate &&
                       calls.digestFinal && calls.aes128Cbc && calls.cipherNew &&
                       calls.cipherFree && calls.encryptInit && calls.setPadding &&
                       calls.encryptUpdate && calls.encryptFinal;
    });
    return calls;
}

}  // namespace

bool Sha256(const void* data, size_t size, Digest256* out) {
    const Calls& c = Library();
    unsigned int length = 0;
    // The order matters: && stops before the pointers are used when loading failed.
    return c.loaded && c.digest(data, size, out->data(), &length, c.sha256(), nullptr) == 1 &&
           length == out->size();
}

bool Md5(const void* data, size_t size, Digest128* out) {
    const Calls& c = Library();
    unsigned int length = 0;
    if (!c.loaded) return false;
    const EVP_MD* md5 = c.md5Fetched ? c.md5Fetched : c.md5();
    return c.digest(data, size, out->data(), &length, md5, nullptr) == 1 && length == out->size();
}

std::string LowerHex(const void* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* in = static_cast<const uint8_t*>(bytes);
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        // The high nibble comes first: 0x3F gives '3' from the shift and 'f' from the mask.
        hex[2 * i] = kDigits[in[i] >> 4];
        hex[2 * i + 1] = kDigits[in[i] & 0xF];
    }
    return hex;
}

bool HmacSha256(const void* key, size_t keySize, const void* data, size_t size, Digest256* out) {
    const Calls& c = Library();
    // HMAC takes the key length as an int, so a longer key is refused before the cast could change
    // its value.
    if (!c.loaded || keySize > INT_MAX) return false;
    unsigned int length = 0;
    return c.hmac(c.sha256(), key, static_cast<int>(keySize),
                  static_cast<const unsigned char*>(data), size, out->data(), &length) != nullptr &&
           length == out->size();
}

Sha256Stream::Sha256Stream() {
    const Calls& c = Library();
    if (!c.loaded) return;
    // context_ is set only after initialisation succeeded, so a non-null value means ready for
    // Update. On failure the context is freed here, because the destructor would not see it.
    EVP_MD_CTX* context = c.mdNew();
    if (context && c.digestInit(context, c.sha256(), nullptr) != 1) {
        c.mdFree(context);
        context = nullptr;
    }
    context_ = context;
}

Sha256Stream::~Sha256Stream() {
    if (context_) Library().mdFree(static_cast<EVP_MD_CTX*>(context_));
}

bool Sha256Stream::Update(const void* data, size_t size) {
    return context_ && Library().digestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) == 1;
}

// Closes the digest, so it can succeed once per stream; the context takes no more data afterwards
// and is freed by the destructor.
bool Sha256Stream::Final(Digest256* out) {
    unsigned int length = 0;
    return context_ &&
           Library().digestFinal(static_cast<EVP_MD_CTX*>(context_), out->data(), &length) == 1 &&
           length == out->size();
}

bool Aes128CbcEncrypt(const uint8_t key[16], const uint8_t iv[16], const uint8_t* in, size_t size,
                      uint8_t* out) {
    const Calls& c = Library();
    // With padding off only whole blocks can be encrypted: 48 bytes pass, 50 are refused. The
    // INT_MAX bound protects the cast to int below.
    if (!c.loaded || size % 16 != 0 || size > INT_MAX) return false;
    EVP_CIPHER_CTX* context = c.cipherNew();
    if (!context) return false;
    int written = 0, last = 0;
    // Padding is switched off once the cipher is set and before any data goes in. Left on, 48
    // bytes of input would give 64 of output and overrun out. The final step then has nothing to
    // add, so the written total must equal size.
    const bool ok = c.encryptInit(context, c.aes128Cbc(), nullptr, key, iv) == 1 &&
                    c.setPadding(context, 0) == 1 &&
                    c.encryptUpdate(context, out, &written, in, static_cast<int>(size)) == 1 &&
                    c.encryptFinal(context, out + written, &last) == 1 &&
                    static_cast<size_t>(written + last) == size;
    c.cipherFree(context);
    return ok;
}

void Cleanse(void* data, size_t size) {
    explicit_bzero(data, size);
}

bool ConstantTimeEqual(const void* a, const void* b, size_t size) {
    const auto* x = static_cast<const volatile uint8_t*>(a);
    const auto* y = static_cast<const volatile uint8_t*>(b);
    uint8_t difference = 0;
    // Differences are collected without an early exit: 0x41 against 0x43 leaves 0x02 set whatever
    // follows. The volatile reads keep the compiler from shortening the loop. A size of 0 compares
    // equal.
    for (size_t i = 0; i < size; ++i) difference |= static_cast<uint8_t>(x[i] ^ y[i]);
    return difference == 0;
}

}  // namespace wire::crypto
