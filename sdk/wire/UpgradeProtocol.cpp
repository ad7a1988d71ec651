/*
 * Encodes and decodes the upgrade messages through PayloadWriter and PayloadReader, where each
 * pair must keep the same field order. The decoders also enforce value limits, so a message can be
 * complete and still be refused.
 */
#include "UpgradeProtocol.h"

#include "Payload.h"

namespace wire {

std::vector<uint8_t> Encode(const UpgradeReport& v) {
    PayloadWriter w;
    w.u8(static_cast<uint8_t>(v.phase)).i32(v.progress);
    return w.take();
}

std::vector<uint8_t> Encode(const UpgradeBeginRequest& v) {
    PayloadWriter w;
    w.u32(v.fileSize);
    return w.take();
}

std::vector<uint8_t> Encode(const UpgradeDataRequest& v) {
    PayloadWriter w;
    w.u32(v.offset).blob(v.data);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, UpgradeReport& v) {
    PayloadReader r(payload);
    const uint8_t phase = r.u8();
    v.progress = r.i32();
    // The phase is checked as a raw number before the cast, so 4 or more never becomes an
    // UpgradePhase. A progress of -1 passes, 101 does not.
    if (!r.done() || phase > static_cast<uint8_t>(UpgradePhase::Flashing) || v.progress < -1 ||
        v.progress > 100) {
        return false;
    }
    v.phase = static_cast<UpgradePhase>(phase);
    return true;
}

bool Decode(const std::vector<uint8_t>& payload, UpgradeBeginRequest& v) {
    PayloadReader r(payload);
    v.fileSize = r.u32();
    return r.done();
}

bool Decode(const std::vector<uint8_t>& payload, UpgradeDataRequest& v) {
    PayloadReader r(payload);
    v.offset = r.u32();
    v.data = r.blob();
    // The offset is not checked against the file size here, since this message does not carry it.
    return r.done() && v.data.size() <= kMaxUpgradeChunk;
}

}  // namespace wire
