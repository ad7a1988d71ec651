/*
 * Changes a device's model text and reports success only after reading it back. WriteModel has the
 * record built from zeros, sends it, clears the same buffer, fetches the record again and has it
 * compared with the wanted text. A failure at either library call or in the comparison gives the
 * same -1.
 */
#include "ModelChange.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libprobe.h"

namespace modelchange {

void BuildModelRecord(const std::string& model, uint8_t* record, size_t size) {
    std::memset(record, 0, size);
    if (size < PROBE_CFG_MODEL_TEXT) return;
    record[PROBE_CFG_MODEL_FLAGS] = 1;
    // One zero byte always stays after the text.
    const size_t room = size - PROBE_CFG_MODEL_TEXT - 1;
    std::memcpy(record + PROBE_CFG_MODEL_TEXT, model.data(),
                std::min({model.size(), kMaxModelBytes, room}));
}

bool ReadBackConfirms(const uint8_t* record, size_t size, const std::string& model) {
    if (size < PROBE_CFG_MODEL_TEXT) return false;
    // Assembled byte by byte, low byte first, so neither the host's byte order nor the record's
    // alignment matters.
    const uint32_t flags = uint32_t(record[0]) | uint32_t(record[1]) << 8 |
                           uint32_t(record[2]) << 16 | uint32_t(record[3]) << 24;
    if (!(flags & 1)) return false;
    const auto* text = reinterpret_cast<const char*>(record + PROBE_CFG_MODEL_TEXT);
    const size_t room = size - PROBE_CFG_MODEL_TEXT;
    const size_t length = std::find(text, text + room, '\0') - text;
    return std::string(text, length) == model;
}

int WriteModel(int handle, const std::string& model) {
    if (model.size() > kMaxModelBytes) return -1;
    std::vector<uint8_t> record(PROBE_CFG_MODEL_SIZE);
    BuildModelRecord(model, record.data(), record.size());
    if (ProbeSetConfig(handle, PROBE_CFG_MODEL, -1, record.data(), int(record.size()), -1) != 1)
        return -1;
    // Without this, a get call that left the buffer untouched would be confirmed by our own bytes,
    // which already hold the flag and the text.
    std::fill(record.begin(), record.end(), 0);
    int length = 0;
    if (ProbeGetConfig(handle, PROBE_CFG_MODEL, -1, record.data(), int(record.size()), &length, -1,
                       0, 0) != 1)
        return -1;
    return ReadBackConfirms(record.data(), record.size(), model) ? 1 : -1;
}

}  // namespace modelchange
