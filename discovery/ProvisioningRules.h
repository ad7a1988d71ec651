// The input rules of the provisioning dialogs, kept apart from the windows:
// the address validation rule (also used when a batch gives addresses), the
// gateway and mask proposed for a typed address, the activation password rule,
// the recovery-mail check, the checks of the activation and recovery dialogs'
// fields, and what the user is told about an exchange's result.
//
// A failed check or an outcome is a language key: the dialogs show it as it
// is, so a rule and its message cannot drift apart.
#pragma once

#include <QString>
#include <array>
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

// The activation dialog's fields, checked in the order the user is told:
// an empty password, a device without the password rule (passwordRule is the
// record's flag, 1 when the device has it), the rule itself, a confirmation
// that differs, and an encrypted password that does not fit its field.
// Returns the language key of the first failure, or null when all pass.
const char* CheckActivationInput(const QString& password, const QString& confirmation,
                                 uint8_t passwordRule);

// The security-question fields: questionIndexes are the positions chosen in
// the three lists, answers the three answers. An empty answer, then a
// question chosen twice, then an answer whose ANSI form does not fit its
// field. The language key of the first failure, or null.
const char* CheckQuestionsInput(const std::array<int, 3>& questionIndexes,
                                const std::array<QString, 3>& answers);

// The recovery-mail field: empty, then too long for its field in the ANSI
// code page (checked first, as it also bounds the pattern's work), then not
// an address. The language key of the first failure, or null.
const char* CheckMailInput(const QString& mail);

// What one exchange of the activation datagram tells the user.
struct ExchangeOutcome {
    const char* key;  // the message's language key
    bool success;     // the device did what was asked
    // The device refused with a result of its own (1 to 18): the message
    // shows that number after its text.
    bool showsDeviceResult;
};

// The outcome of an activation: 3 activated, 2 already activated, another
// device result refused (with its number), -3 no answer, anything else failed.
ExchangeOutcome ActivationOutcome(int result);
// The outcome of setting the questions (device result 14) or the mail (16):
// that result succeeded, -3 no answer, anything else failed.
ExchangeOutcome QuestionsOutcome(int result);
ExchangeOutcome MailOutcome(int result);

}  // namespace provisioning
