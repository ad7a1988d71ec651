/*
 * Judges what the user typed into the provisioning dialogs and turns an exchange's numeric result
 * into a message. The address functions work on one 32-bit value with the first octet on top, so
 * masks and ranges are plain integer arithmetic. The check functions stop at the first failed test
 * and return its language key, or null, so the order of their tests decides which message appears.
 * They measure a text in the encoded form that goes into the datagram, not in characters.
 */
#include "ProvisioningRules.h"

#include <QStringList>
#include <regex>

#include "CodePage.h"
#include "Language.h"
#include "Provisioning.h"

namespace provisioning {

namespace {

// Four dotted decimal fields, a blank one counting 0.
bool ParseAddressFields(const QString& text, uint32_t* value) {
    // Four fields or nothing: "10.1" is not 10.1.0.0 (nor the 10.0.0.1 that
    // the standard conversion would make of it), it is no address yet.
    const QStringList fields = text.split(QLatin1Char('.'));
    if (fields.size() != 4) return false;
    uint32_t result = 0;
    for (const QString& field : fields) {
        uint32_t octet = 0;
        if (!field.isEmpty()) {
            bool ok = false;
            octet = field.toUInt(&ok, 10);
            // The length test refuses padded numbers such as "0010", which toUInt would read as
            // 10.
            if (!ok || octet > 255 || field.size() > 3) return false;
        }
        result = (result << 8) | octet;
    }
    *value = result;
    return true;
}

}  // namespace

uint32_t AddressFieldValue(const QString& text) {
    uint32_t value = 0;
    return ParseAddressFields(text, &value) ? value : 0;
}

bool HoldsAddress(const QString& text) {
    uint32_t value = 0;
    return ParseAddressFields(text, &value);
}

QString AddressText(uint32_t value) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value >> 24)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}

bool IsValidAddressSetting(uint32_t address, uint32_t mask, uint32_t gateway) {
    if (address == 0 || mask == 0 || gateway == 0) return false;
    if ((address & 0xFF) == 0xFF) return false;
    // Contiguous: inverting the mask gives ones only at the bottom, and one
    // more than such a value has no bit in common with it.
    const uint32_t host = ~mask;
    if ((host & (host + 1)) != 0) return false;
    return (gateway & mask) == (address & mask);
}

QString ProposedGateway(const QString& addressText) {
    const int lastDot = addressText.lastIndexOf(QLatin1Char('.'));
    const QString network = lastDot < 0 ? addressText : addressText.left(lastDot);
    return QStringLiteral("%1.%2").arg(network).arg(1);
}

QString ProposedMask(uint32_t address) {
    struct Range {
        uint32_t first, last;
        const char* mask;
    } static constexpr kRanges[] = {
        {0x0A000000, 0x0AFFFFFE, "255.0.0.0"},
        {0xAC100000, 0xAC1FFFFE, "255.255.0.0"},
        {0xC0A80000, 0xC0A8FFFE, "255.255.255.0"},
    };
    for (const Range& r : kRanges)
        if (address >= r.first && address <= r.last) return QString::fromLatin1(r.mask);
    return QStringLiteral("0.0.0.0");
}

bool MeetsPasswordRule(const QString& password) {
    static const QString kSpecial = QStringLiteral("_-!?@#$%^&*+=;<>/:,.|");
    // Counted in code points, so a character that takes two UTF-16 units counts once towards the
    // length.
    const QList<uint> characters = password.toUcs4();
    if (characters.size() < 8 || characters.size() > 16) return false;
    bool lower = false, upper = false, digit = false, special = false;
    for (uint c : characters) {
        if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else if (c < 0x80 && kSpecial.contains(QChar(c)))
            special = true;
    }
    // "abcdefgh" has one kind and fails; "abcdefg1" has two and passes.
    return int(lower) + int(upper) + int(digit) + int(special) >= 2;
}

bool IsValidMailAddress(const std::string& mail) {
    static const std::regex kPattern(
        R"([0-9A-Za-z._%+\-]+@([0-9A-Za-z]([0-9A-Za-z\-]*[0-9A-Za-z])?\.)+[A-Za-z]{2,63})",
        std::regex::ECMAScript);
    // The whole text has to match, not a part of it: "a@b-c.com" passes, "a@b-.com" does not, as a
    // label cannot end in a hyphen.
    return std::regex_match(mail, kPattern);
}

const char* CheckActivationInput(const QString& password, const QString& confirmation,
                                 uint8_t passwordRule) {
    if (password.isEmpty()) return LANGKEY("tx.PasswordIsEmpty");
    if (passwordRule != 1) return LANGKEY("tx.NoPwdRule");
    if (!MeetsPasswordRule(password)) return LANGKEY("tx.PwdRule");
    if (confirmation != password) return LANGKEY("tx.PwdNotMatch");
    // Sixteen characters outside ASCII can need more room than the field has.
    const std::string utf8 = platform::ToCodePage(password, platform::kCodePageUtf8);
    // The text has two digits per encrypted byte, in blocks of 16 bytes. Up to 48 UTF-8 bytes give
    // at most 96 digits; 49 bytes already fill a fourth block, and its 128 digits leave no room
    // for the NUL in a field of 128.
    if (!FitsField(EncryptActivationPassword(utf8), kActiveTextField))
        return LANGKEY("tx.PasswordTooLong");
    return nullptr;
}

const char* CheckQuestionsInput(const std::array<int, 3>& questionIndexes,
                                const std::array<QString, 3>& answers) {
    for (const QString& answer : answers)
        if (answer.isEmpty()) return LANGKEY("tx.AnswerNotEmpty");
    const auto& q = questionIndexes;
    // Comparing positions is enough because the three lists hold the same questions in the same
    // order.
    if (q[0] == q[1] || q[0] == q[2] || q[1] == q[2]) return LANGKEY("tx.QuestionIsSame");
    for (const QString& answer : answers)
        if (!FitsField(platform::ToAnsi(answer), kActiveTextField))
            return LANGKEY("tx.AnswerTooLong");
    return nullptr;
}

const char* CheckMailInput(const QString& mail) {
    if (mail.isEmpty()) return LANGKEY("tx.MailEmpty");
    const std::string ansi = platform::ToAnsi(mail);
    if (!FitsField(ansi, kActiveTextField)) return LANGKEY("tx.MailTooLong");
    if (!IsValidMailAddress(ansi)) return LANGKEY("tx.MailIsNotValid");
    return nullptr;
}

namespace {

// Other device results and a request that was not sent share the general failure message, without
// a number.
ExchangeOutcome RecoveryOutcome(int result, int succeeded) {
    if (result == succeeded) return {LANGKEY("info.operate_success"), true, false};
    if (result == kResultTimeout) return {LANGKEY("info.operate_timeout"), false, false};
    return {LANGKEY("info.operate_fail"), false, false};
}

}  // namespace

ExchangeOutcome ActivationOutcome(int result) {
    if (result == kDeviceActivated) return {LANGKEY("info.operate_success"), true, false};
    if (result == kDeviceAlreadyActivated) return {LANGKEY("tx.DeviceIsActivate"), false, false};
    // Must follow the two tests above, as 2 and 3 lie in this range as well. A device result of 1
    // counts as a refusal here, although kResultOk has the same number.
    if (result >= kDeviceResultMin && result <= kDeviceResultMax)
        return {LANGKEY("tx.ActivateFail"), false, true};
    if (result == kResultTimeout) return {LANGKEY("info.operate_timeout"), false, false};
    return {LANGKEY("info.operate_fail"), false, false};
}

ExchangeOutcome QuestionsOutcome(int result) {
    return RecoveryOutcome(result, kDeviceQuestionsSet);
}

ExchangeOutcome MailOutcome(int result) {
    return RecoveryOutcome(result, kDeviceMailSet);
}

}  // namespace provisioning
