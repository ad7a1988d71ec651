// The provisioning dialogs' input rules: addresses, the proposed gateway and
// mask, the activation password rule and the recovery-mail check.
#include <gtest/gtest.h>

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

}  // namespace
