// The provisioning dialogs' input rules: addresses, the proposed gateway and
// mask, the activation password rule, the recovery-mail check, the order of
// the dialogs' field checks and the message of each exchange result.
#include <gtest/gtest.h>

#include <string>

#include "ProvisioningRules.h"

namespace {

using namespace provisioning;

uint32_t A(const char* text) {
    return AddressFieldValue(QString::fromLatin1(text));
}

TEST(ProvisioningRules, AddressValidation) {
    struct Case {
        const char *address, *mask, *gateway;
        bool valid;
    } cases[] = {
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", true},
        {"10.20.30.40", "255.0.0.0", "10.1.1.1", true},
        {"172.16.5.4", "255.255.255.252", "172.16.5.5", true},
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", false},  // last octet 255
        {"192.168.1.10", "255.0.255.0", "192.168.1.1", false},     // mask not contiguous
        {"192.168.1.10", "255.255.255.0", "0.0.0.0", false},       // no gateway
        {"192.168.1.10", "255.255.255.0", "192.168.2.1", false},   // gateway in another subnet
        {"0.0.0.0", "255.255.255.0", "192.168.1.1", false},
        {"192.168.1.10", "0.0.0.0", "192.168.1.1", false},
        {"192.168.1.10", "255.255.255.", "192.168.1.1", true},    // a blank field counts 0
        {"192.168.1.10", "255.255.256.0", "192.168.1.1", false},  // no address: 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidAddressSetting(A(c.address), A(c.mask), A(c.gateway)), c.valid)
            << c.address << " " << c.mask << " " << c.gateway;
    EXPECT_EQ(AddressText(A("10.1.2.")), "10.1.2.0");
    EXPECT_EQ(A("1.2.3.4.5"), 0u);
    // Fewer than four fields is no address: not 10.1.0.0, and never the
    // 10.0.0.1 the standard conversion would send for the same text.
    for (const char* partial : {"10.1", "10.1.2", "10", ""}) EXPECT_EQ(A(partial), 0u) << partial;
    EXPECT_FALSE(IsValidAddressSetting(A("10.1"), A("255.0.0.0"), A("10.0.0.1")));
}

TEST(ProvisioningRules, ProposedGatewayAndMask) {
    struct Case {
        const char *address, *gateway, *mask;
    } cases[] = {
        {"10.1.2.3", "10.1.2.1", "255.0.0.0"},
        {"10.255.255.254", "10.255.255.1", "255.0.0.0"},
        {"10.255.255.255", "10.255.255.1", "0.0.0.0"},  // the ranges end at .254
        {"172.16.0.0", "172.16.0.1", "255.255.0.0"},
        {"172.32.0.5", "172.32.0.1", "0.0.0.0"},
        {"192.168.7.20", "192.168.7.1", "255.255.255.0"},
        {"192.168.255.255", "192.168.255.1", "0.0.0.0"},
        {"127.1.0.50", "127.1.0.1", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProposedGateway(QString::fromLatin1(c.address)), c.gateway) << c.address;
        EXPECT_EQ(ProposedMask(A(c.address)), c.mask) << c.address;
    }
}

TEST(ProvisioningRules, PasswordRule) {
    struct Case {
        QString password;
        bool accepted;
    } cases[] = {
        {"abcdefgh", false},           // one class
        {"abcdefg1", true},            // two classes
        {"abcdef1", false},            // 7 characters
        {"abcdefgh12345678", true},    // 16
        {"abcdefgh123456789", false},  // 17
        {"Abcdef g", true},            // the blank counts in the length only
        {"abcdef  ", false},           // blanks give no class
        {"ABCDEFG_", true},
        {"12345678|", true},
        // Outside ASCII never counts as special, whatever its low byte:
        // U+012E ends in 0x2E ('.'), U+0140 in 0x40 ('@').
        {QString::fromUtf8("abcdefg\u012E"), false},
        {QString::fromUtf8("abcdefg\u0140\u0140"), false},
        {QString::fromUtf8("\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587a1"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetsPasswordRule(c.password), c.accepted) << c.password.toStdString();
}

TEST(ProvisioningRules, MailAddresses) {
    struct Case {
        const char* mail;
        bool accepted;
    } cases[] = {
        {"ops@example.com", true},
        {"first.last@mail.example.com", true},  // a sub-domain
        {"ops@example.info", true},             // a four-letter ending
        {"Ops@Example.COM", true},              // upper case
        {"ops@example.co.uk", true},
        {"x_y-z+tag@my-host.org", true},
        {"ops@example.c", false},  // one-letter ending
        {"ops@example", false},
        {"ops@example..com", false},
        {"ops@-example.com", false},
        {"ops@example-.com", false},
        {"ops@@example.com", false},
        {"@example.com", false},
        {"ops@", false},
        {"ops example@example.com", false},
        {"ops@exa mple.com", false},
        {"ops@example.com.", false},
        {"plain", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidMailAddress(c.mail), c.accepted) << c.mail;
}

// A failure as the dialogs show it: its key, or "" when every check passed.
std::string Key(const char* failure) {
    return failure ? failure : "";
}

TEST(ProvisioningRules, ActivationFieldsFailOnTheFirstBrokenRule) {
    // Sixteen characters of four UTF-8 bytes: within the rule, but the
    // encrypted form outgrows its field; fifteen of three bytes still fit.
    const QString tooWide = QString::fromUtf8("\U0001F600").repeated(14) + QStringLiteral("a1");
    const QString wideFits = QString::fromUtf8("\u4E2D").repeated(14) + QStringLiteral("a1");
    struct Case {
        QString password, confirmation;
        uint8_t passwordRule;
        const char* key;
    } cases[] = {
        {"", "", 1, "tx.PasswordIsEmpty"},
        {"", "", 0, "tx.PasswordIsEmpty"},  // empty before the device's rule flag
        {"Abcdefg1", "Abcdefg1", 0, "tx.NoPwdRule"},
        {"Abcdefg1", "Abcdefg1", 2, "tx.NoPwdRule"},  // only 1 means the rule is on
        {"abcdefgh", "other", 1, "tx.PwdRule"},       // the rule before the confirmation
        {"Abcdefg1", "Abcdefg2", 1, "tx.PwdNotMatch"},
        {"Abcdefg1", "", 1, "tx.PwdNotMatch"},
        {tooWide, tooWide, 1, "tx.PasswordTooLong"},
        {wideFits, wideFits, 1, ""},
        {"Abcdefg1", "Abcdefg1", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key(CheckActivationInput(c.password, c.confirmation, c.passwordRule)), c.key)
            << c.password.toStdString() << " / " << c.confirmation.toStdString();
}

TEST(ProvisioningRules, QuestionFieldsFailOnTheFirstBrokenRule) {
    const QString longest(127, QLatin1Char('y'));  // with its NUL, the whole field
    struct Case {
        std::array<int, 3> questions;
        std::array<QString, 3> answers;
        const char* key;
    } cases[] = {
        {{0, 1, 2}, {"x", "y", "z"}, ""},
        {{0, 1, 2}, {"x", "", "z"}, "tx.AnswerNotEmpty"},
        {{0, 0, 0}, {"", "y", "z"}, "tx.AnswerNotEmpty"},  // empty before the same question
        {{4, 1, 4}, {"x", "y", "z"}, "tx.QuestionIsSame"},
        {{0, 6, 6}, {"x", "y", "z"}, "tx.QuestionIsSame"},
        {{3, 3, 2}, {"x", "y", longest + "y"}, "tx.QuestionIsSame"},  // before the length
        {{0, 1, 2}, {"x", longest, "z"}, ""},
        {{0, 1, 2}, {"x", longest + "y", "z"}, "tx.AnswerTooLong"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key(CheckQuestionsInput(c.questions, c.answers)), c.key)
            << c.questions[0] << c.questions[1] << c.questions[2] << " " << c.answers[1].size();
}

TEST(ProvisioningRules, MailFieldFailsOnTheFirstBrokenRule) {
    const QString local120(120, QLatin1Char('k'));
    struct Case {
        QString mail;
        const char* key;
    } cases[] = {
        {"", "tx.MailEmpty"},
        {"keeper@example", "tx.MailIsNotValid"},
        {local120 + "@ex.org", ""},                  // 127 bytes
        {local120 + "k@ex.org", "tx.MailTooLong"},   // 128 bytes
        {local120 + "k@ex..org", "tx.MailTooLong"},  // the length before the pattern
        {"Keeper@Mail.Example.info", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(CheckMailInput(c.mail)), c.key) << c.mail.size();
}

TEST(ProvisioningRules, ExchangeResultsAndTheirMessages) {
    struct Case {
        int result;
        const char *activation, *questions, *mail;
        bool activated, showsResult;
    } cases[] = {
        {3, "info.operate_success", "info.operate_fail", "info.operate_fail", true, false},
        {2, "tx.DeviceIsActivate", "info.operate_fail", "info.operate_fail", false, false},
        {1, "tx.ActivateFail", "info.operate_fail", "info.operate_fail", false, true},
        {14, "tx.ActivateFail", "info.operate_success", "info.operate_fail", false, true},
        {16, "tx.ActivateFail", "info.operate_fail", "info.operate_success", false, true},
        {18, "tx.ActivateFail", "info.operate_fail", "info.operate_fail", false, true},
        {19, "info.operate_fail", "info.operate_fail", "info.operate_fail", false, false},
        {0, "info.operate_fail", "info.operate_fail", "info.operate_fail", false, false},
        {-1, "info.operate_fail", "info.operate_fail", "info.operate_fail", false, false},
        {-3, "info.operate_timeout", "info.operate_timeout", "info.operate_timeout", false, false},
        {-8, "info.operate_fail", "info.operate_fail", "info.operate_fail", false, false},
    };
    for (const Case& c : cases) {
        const ExchangeOutcome activation = ActivationOutcome(c.result);
        EXPECT_EQ(Key(activation.key), c.activation) << c.result;
        EXPECT_EQ(activation.success, c.activated) << c.result;
        EXPECT_EQ(activation.showsDeviceResult, c.showsResult) << c.result;
        const ExchangeOutcome questions = QuestionsOutcome(c.result);
        const ExchangeOutcome mail = MailOutcome(c.result);
        EXPECT_EQ(Key(questions.key), c.questions) << c.result;
        EXPECT_EQ(questions.success, c.result == 14) << c.result;
        EXPECT_EQ(Key(mail.key), c.mail) << c.result;
        EXPECT_EQ(mail.success, c.result == 16) << c.result;
        EXPECT_FALSE(questions.showsDeviceResult || mail.showsDeviceResult) << c.result;
    }
}

}  // namespace
