// How KXCore moves KXConfig objects over the wire: the request payload of a
// control code and the object a get's reply fills. For the KX libraries
// only; the program uses KXDeviceIoControl.
#pragma once

#include "KXConfigExport.h"

#include <cstdint>
#include <vector>

namespace kxconfig {

enum class CodeKind { Unknown, Get, Set };

// Whether a control code reads an object from the device or writes one.
KXCONFIG_API CodeKind KindOf(int code);

// The request of a control code: for a get, what the device needs from out
// (a channel number); for a set, the object in. False when the object cannot
// be sent: a wrong object for the code, a channel the object does not hold,
// a text longer than the device's field.
KXCONFIG_API bool EncodeRequest(int code, const void* in, const void* out,
                                std::vector<uint8_t>& payload);

// Fills out from the reply to a get. False, with out unchanged, when the reply
// is malformed or larger than the object can hold.
KXCONFIG_API bool DecodeReply(int code, const std::vector<uint8_t>& payload, void* out);

}  // namespace kxconfig
