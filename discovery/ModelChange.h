// The model text of one device, written as libprobe's model record and read
// back to confirm: the device list's model change runs this once the user
// has given the new text. No widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modelchange {

// The longest model text the program writes into the record.
constexpr size_t kMaxModelBytes = 64;

// The record written for model (ANSI bytes, cut to kMaxModelBytes): zeros,
// flags bit 0 set, the text at its offset.
void BuildModelRecord(const std::string& model, uint8_t* record, size_t size);

// True when a record read back confirms model: flags bit 0 set and the text,
// up to its terminating zero (or the end of the record), equal to model byte
// for byte.
bool ReadBackConfirms(const uint8_t* record, size_t size, const std::string& model);

// Writes model to the logged-in device handle and reads it back: 1 when the
// device confirms the new text, -1 otherwise. A text longer than
// kMaxModelBytes is refused before anything is sent: it is never cut, so on
// success the device holds exactly model, which the caller then records.
int WriteModel(int handle, const std::string& model);

}  // namespace modelchange
