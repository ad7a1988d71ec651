// The input rules of the provisioning dialogs, kept apart from the windows:
// the address validation rule (also used when a batch gives addresses), the
// gateway and mask proposed for a typed address, the activation password rule
// and the recovery-mail check.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace provisioning {

// The value of an address field as the user left it: four dotted decimal
// fields, a blank field counting 0, as an address control holds them. Text
// with fewer or more fields, or that is no such address, counts as empty: 0.
// First octet in the top byte.
uint32_t AddressFieldValue(const QString& text);
// The text is an address as above: four fields, each blank or 0 to 255.
bool HoldsAddress(const QString& text);
// "a.b.c.d" of a value (first octet in the top byte).
QString AddressText(uint32_t value);

// Address a, mask m and gateway g (first octet most significant) are valid
// when none is 0, the address's last octet is not 255, the mask is ones from
// the top then zeros, and the gateway lies in the address's subnet.
bool IsValidAddressSetting(uint32_t address, uint32_t mask, uint32_t gateway);

// The gateway proposed for an address text: the text up to its last dot,
// then ".1".
QString ProposedGateway(const QString& addressText);
// The mask proposed for an address: 255.0.0.0 for 10.0.0.0 to 10.255.255.254,
// 255.255.0.0 for 172.16.0.0 to 172.31.255.254, 255.255.255.0 for 192.168.0.0
// to 192.168.255.254, else 0.0.0.0.
QString ProposedMask(uint32_t address);

// 8 to 16 characters with at least two of: a-z, A-Z, 0-9 and the special
// characters _-!?@#$%^&*+=;<>/:,.| (other characters are allowed and count
// in the length only).
bool MeetsPasswordRule(const QString& password);

// A recovery-mail address (bytes of the ANSI code page): a local part of
// letters, digits and . _ % + -, one @, then dot-separated domain labels of
// letters, digits and inner hyphens, ending in a top-level domain of two or
// more letters.
bool IsValidMailAddress(const std::string& mail);

}  // namespace provisioning
