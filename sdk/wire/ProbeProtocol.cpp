/*
 * Turns the search and session messages into payloads and back, and makes the random values and
 * login proofs they carry. Each Encode chains PayloadWriter calls, and the matching Decode reads
 * the same fields in the same order, since nothing on the wire names a field. Decoders fill the
 * target as they go and judge at the end through done(), so a target must be discarded when false
 * comes back. The proof binds a password to the nonce of one Hello, and the device side compares
 * proofs with ProofEquals.
 */
#include "ProbeProtocol.h"

#include "Crypto.h"
#include "Payload.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace wire {

namespace {

// The kernel's generator, from which the crypto library's own generator
// would seed itself; asked directly, a search needs no crypto library. False
// when it gave fewer bytes.
bool SystemRandom(void* out, size_t size) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from filled until the whole buffer is covered.
        const ssize_t n = getrandom(bytes + filled, size - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Nonce RandomNonce() {
    Nonce nonce{};
    if (!SystemRandom(nonce.data(), nonce.size())) {
        // Without the system's generator a nonce still must differ per hello.
        std::random_device device;
        // Overwrites the whole nonce, including bytes that a partly successful SystemRandom left;
        // each draw gives one byte, its low eight bits.
        for (auto& b : nonce) b = static_cast<uint8_t>(device());
    }
    return nonce;
}

uint32_t RandomU32() {
    uint32_t value = 0;
    if (!SystemRandom(&value, sizeof value)) value = std::random_device{}();
    return value;
}

Proof LoginProof(const Nonce& nonce, const std::string& key, const std::string& password) {
    // The message is the 16 nonce bytes followed by the password without a length or terminator,
    // so an 8-character password gives 24 bytes. Both sides must build it in this order or the
    // proofs differ.
    std::vector<uint8_t> message(nonce.begin(), nonce.end());
    message.insert(message.end(), password.begin(), password.end());
    // Without the crypto library the proof stays zero, which no device takes.
    Proof proof{};
    crypto::HmacSha256(key.data(), key.size(), message.data(), message.size(), &proof);
    // message holds a copy of the password, so it is wiped before the vector gives its memory
    // back.
    crypto::Cleanse(message.data(), message.size());
    return proof;
}

bool ProofEquals(const Proof& a, const Proof& b) {
    // Both arrays have the same fixed size by type, so one length serves for the two.
    return crypto::ConstantTimeEqual(a.data(), b.data(), a.size());
}

std::vector<uint8_t> Encode(const SearchQuery& v) {
    PayloadWriter w;
    // Nonce 1 and customer "ab" give 01 00 00 00 02 00 61 62.
    w.u32(v.nonce).text(v.customer);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, SearchQuery& v) {
    PayloadReader r(payload);
    v.nonce = r.u32();
    v.customer = r.text();
    return r.done();
}

std::vector<uint8_t> Encode(const SearchAnswer& v) {
    PayloadWriter w;
    // A field added, removed or moved here needs the same change in the decoder below. With all
    // fourteen texts empty the payload is 52 bytes: 24 of numbers and 28 of text lengths.
    w.u32(v.nonce).text(v.ip).u16(v.tcpPort).text(v.subnetMask).text(v.gateway).text(v.mac);
    w.text(v.deviceType).text(v.customerCode).u8(v.capability).text(v.dns1).text(v.dns2);
    w.text(v.model).text(v.cloudId).text(v.version).i32(v.deviceClass).text(v.deviceTime);
    w.text(v.releaseTime).text(v.startTime).u8(v.dhcpMode).u16(v.httpPort).i32(v.onvifPort);
    w.i32(v.activation).u8(v.passwordRule).u8(v.sdkFlag);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, SearchAnswer& v) {
    PayloadReader r(payload);
    v.nonce = r.u32();
    v.ip = r.text();
    v.tcpPort = r.u16();
    v.subnetMask = r.text();
    v.gateway = r.text();
    v.mac = r.text();
    v.deviceType = r.text();
    v.customerCode = r.text();
    v.capability = r.u8();
    v.dns1 = r.text();
    v.dns2 = r.text();
    v.model = r.text();
    v.cloudId = r.text();
    v.version = r.text();
    v.deviceClass = r.i32();
    v.deviceTime = r.text();
    v.releaseTime = r.text();
    v.startTime = r.text();
    v.dhcpMode = r.u8();
    v.httpPort = r.u16();
    v.onvifPort = r.i32();
    v.activation = r.i32();
    v.passwordRule = r.u8();
    v.sdkFlag = r.u8();
    // One check covers all the reads above: after a short field the later ones read as zero or
    // empty and done() is false.
    return r.done();
}

std::vector<uint8_t> Encode(const Hello& v) {
    PayloadWriter w;
    w.raw(v.nonce.data(), v.nonce.size());
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, Hello& v) {
    PayloadReader r(payload);
    // The nonce has no length in front, so a Hello payload must be exactly kNonceSize bytes.
    r.raw(v.nonce.data(), v.nonce.size());
    return r.done();
}

std::vector<uint8_t> Encode(const LoginRequest& v) {
    PayloadWriter w;
    // The user "admin" gives 40 bytes: 2 of length, 5 of text, 1 flag and 32 of proof.
    w.text(v.user).u8(v.keyed ? 1 : 0).raw(v.proof.data(), v.proof.size());
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, LoginRequest& v) {
    PayloadReader r(payload);
    v.user = r.text();
    // Any nonzero byte counts as true, though the encoder writes just 0 or 1.
    v.keyed = r.u8() != 0;
    r.raw(v.proof.data(), v.proof.size());
    return r.done();
}

std::vector<uint8_t> Encode(const LoginReply& v) {
    PayloadWriter w;
    w.text(v.serial).u8(v.channels).u8(v.deviceClass).u16(v.tcpPort).u16(v.httpPort);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, LoginReply& v) {
    PayloadReader r(payload);
    v.serial = r.text();
    v.channels = r.u8();
    v.deviceClass = r.u8();
    v.tcpPort = r.u16();
    v.httpPort = r.u16();
    return r.done();
}

std::vector<uint8_t> Encode(const ConfigRequest& v) {
    PayloadWriter w;
    // Empty data still writes its 32-bit length of 0, so a get request has 12 bytes.
    w.i32(v.command).i32(v.channel).blob(v.data);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, ConfigRequest& v) {
    PayloadReader r(payload);
    v.command = r.i32();
    v.channel = r.i32();
    v.data = r.blob();
    return r.done();
}

std::vector<uint8_t> Encode(const ModifyUserRequest& v) {
    PayloadWriter w;
    w.i32(v.operation).blob(v.newEntry).blob(v.oldEntry);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, ModifyUserRequest& v) {
    PayloadReader r(payload);
    v.operation = r.i32();
    v.newEntry = r.blob();
    v.oldEntry = r.blob();
    // The blobs carry their own lengths, so done() alone would accept entries of another size. A
    // valid payload is 6700 bytes: 4 for the operation and twice 4 + 3344.
    return r.done() && v.newEntry.size() == kUserEntrySize && v.oldEntry.size() == kUserEntrySize;
}

std::vector<uint8_t> Encode(const ImportRequest& v) {
    PayloadWriter w;
    w.blob(v.data).u8(v.rebootAfter ? 1 : 0);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, ImportRequest& v) {
    PayloadReader r(payload);
    v.data = r.blob();
    v.rebootAfter = r.u8() != 0;
    // A file of exactly 262144 bytes passes, one byte more is refused.
    return r.done() && v.data.size() <= kMaxConfigFileSize;
}

}  // namespace wire
