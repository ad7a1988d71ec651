// The provisioning datagrams, byte for byte, against expected bytes written
// out by hand from the protocol's tables (offsets and values as literals), and
// the recognition of answers. The ciphertexts were made with the openssl
// command line: `openssl enc -aes-128-cbc -nopad -K <key> -iv <iv>` over the
// zero-filled password.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Provisioning.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace provisioning;

Bytes Zeroed(size_t size) {
    return Bytes(size, 0);
}
// Copies the characters without a terminating NUL and never grows the buffer. Neither memcpy nor
// operator[] checks bounds, so b must already hold at + text.size() bytes.
void Put(Bytes& b, size_t at, const std::string& text) {
    std::memcpy(&b[at], text.data(), text.size());
}
// The same precondition holds for raw bytes: b must reach past the last one written. The offset is
// a by-value copy, so advancing it leaves the caller's value alone.
void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
}

// One record feeds both the V2 and the V3 test, so a change here must be matched in the literals
// of both.
DeviceRecord NewValues() {
    DeviceRecord r;
    r.mac = "02:1F:57:00:00:0A";
    r.ip = "127.1.0.50";
    r.gateway = "127.1.0.1";
    r.subnetMask = "255.0.0.0";
    r.dns1 = "8.8.4.4";
    r.dns2 = "";  // empty: carried as 255.255.255.255
    r.dhcpMode = 2;
    r.password = "pa55word";
    return r;
}

// The same address as NewValues().mac, in binary form.
const uint8_t kMac0A[6] = {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A};

// Vector equality compares lengths too, so a trailing NUL or padding byte would fail this test.
TEST(ProvisioningPacket, LocateRequestIsTheBareCommandName) {
    const Bytes expected = {'O', 'R', 'V', 'E', 'K', 'A', '.', 'S',
                            'E', 'A', 'R', 'C', 'H', '.', 'V', '1'};
    EXPECT_EQ(BuildLocateRequest(), expected);
}

// The datagram is 33 bytes in all. The record's name servers, DHCP mode and password have no place
// in it and must not lengthen it.
TEST(ProvisioningPacket, NetworkConfigV2) {
    const Bytes expected = {'O',  'R',  'V',  'E',  'K',  'A',  '.',
                            'C',  'F',  'G',  '.',  'V',  '2',   // 0-12
                            0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A,  // 13-18 MAC
                            0,    0,                             // 19-20
                            127,  1,    0,    50,                // 21-24 address
                            127,  1,    0,    1,                 // 25-28 gateway
                            255,  0,    0,    0};                // 29-32 mask
    EXPECT_EQ(BuildNetworkConfigV2(NewValues()), expected);
}

TEST(ProvisioningPacket, NetworkConfigV3CarriesAnEmptyNameServerAsAllOnes) {
    // Starting from zeros makes the comparison cover the gaps as well: a byte that no Put below
    // writes is expected to be 0.
    Bytes expected = Zeroed(285);
    Put(expected, 0, "ORVEKA.CFG.V3");
    // Bytes 13-16. Byte 15 is 0 in a request; the answers test further down sets it to 1 to turn a
    // request into a device's answer.
    Put(expected, 13, {0x24, 0xEC, 0x00, 0x01});
    Put(expected, 17, {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A});
    Put(expected, 25, {0x01, 0x00, 0x00, 0x80});
    Put(expected, 49, "admin");
    Put(expected, 145, "pa55word");
    // Five addresses of four bytes each: address at 241, gateway at 245, mask at 249, name servers
    // at 253 and 257. They end at 260, which puts the DHCP mode at 261.
    Put(expected, 241, {127, 1, 0, 50, 127, 1, 0, 1, 255, 0, 0, 0, 8, 8, 4, 4, 255, 255, 255, 255});
    expected[261] = 2;
    EXPECT_EQ(BuildNetworkConfigV3(NewValues()), expected);
}

TEST(ProvisioningPacket, V3PasswordMustLeaveRoomForItsNul) {
    DeviceRecord r = NewValues();
    r.password = std::string(95, 'x');
    const Bytes fits = BuildNetworkConfigV3(r);
    ASSERT_EQ(fits.size(), 285u);
    // The field runs from 145 to 240, right before the address at 241. With 95 characters the last
    // lands on 239 and the NUL on 240.
    EXPECT_EQ(fits[145 + 94], 'x');
    EXPECT_EQ(fits[145 + 95], 0);
    // At 96 characters the NUL would fall on 241, the first address byte, so the builder returns
    // an empty vector instead of a datagram.
    r.password += 'x';
    EXPECT_TRUE(BuildNetworkConfigV3(r).empty());
}

// Block counts follow UTF-8 bytes, not characters. A full 16-byte password gets no extra padding
// block and gives 32 hex digits; 17 bytes are filled up to 32 and give 64. An empty password gives
// empty text, not an encrypted block of zeros.
TEST(ProvisioningPacket, ActivationPasswordIsEncryptedWholeBlocksInLowerCaseHex) {
    struct Case {
        const char* password;
        const char* hex;
    } cases[] = {
        {"", ""},
        // 16 UTF-8 bytes: one block.
        {"Abcdefgh12345678", "7edd1bb75256a4c789f31ab96f4f7d94"},
        // 17 UTF-8 bytes (16 characters, the last one two bytes): two blocks.
        {"Pass1234word567\xC3\xA9",
         "212c9aaf1801c2cd48bf4f0c66fa564b9b970b1a8d966d76396e50ce55a7c915"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncryptActivationPassword(c.password), c.hex) << c.password;
    // The key material is a setting: other material, other text.
    EXPECT_NE(EncryptActivationPassword("Abcdefgh12345678", "0005882624652167pTyFnKmxEgNhUrQo"),
              "7edd1bb75256a4c789f31ab96f4f7d94");
}

TEST(ProvisioningPacket, ActivationRequest) {
    for (const char* password : {"Abcdefgh12345678", "Pass1234word567\xC3\xA9"}) {
        // The ciphertext itself is checked against literals in the test above; here it is
        // computed, so this test pins only where it goes in the datagram.
        const std::string hex = EncryptActivationPassword(password);
        Bytes expected = Zeroed(690);
        Put(expected, 0, "ORVEKA.ACTIVEDEVICE.V2");
        // The four bytes at 22 tell apart the requests that share this name and size: 1 for
        // activation, 2 for mail, 4 for questions.
        Put(expected, 22, {1, 0, 0, 0});
        Put(expected, 26, {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A});
        // The hex goes in as text, not as decoded bytes. The two-block password fills 34 to 97,
        // and the rest of the field up to the mail text at 162 stays zero.
        Put(expected, 34, hex);
        EXPECT_EQ(BuildActivateRequest("02:1F:57:00:00:0A", hex), expected) << password;
    }
}

TEST(ProvisioningPacket, QuestionsAndMailRequests) {
    Bytes questions = Zeroed(690);
    Put(questions, 0, "ORVEKA.ACTIVEDEVICE.V2");
    Put(questions, 22, {4, 0, 0, 0});
    Put(questions, 26, {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A});
    // Each question takes 132 bytes, a four-byte id with the low byte first and then 128 bytes of
    // text, hence 290, 422 and 554. The third ends at 685, just before the result that answers
    // carry at 686.
    Put(questions, 290, {3, 0, 0, 0});
    Put(questions, 294, "Ada");
    Put(questions, 422, {9, 0, 0, 0});
    Put(questions, 426, "Chess");
    Put(questions, 554, {15, 0, 0, 0});
    Put(questions, 558, std::string(127, 'z'));  // the longest that fits
    EXPECT_EQ(BuildQuestionsRequest("02:1f:57:00:00:0a", {3, 9, 15},
                                    {"Ada", "Chess", std::string(127, 'z')}),
              questions);

    // The mail text has the 128 bytes from 162 to 289. The MAC is passed with dashes here and in
    // lower case above, and both must give the same six bytes.
    Bytes mail = Zeroed(690);
    Put(mail, 0, "ORVEKA.ACTIVEDEVICE.V2");
    Put(mail, 22, {2, 0, 0, 0});
    Put(mail, 26, {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A});
    Put(mail, 162, "ops@example.org");
    EXPECT_EQ(BuildMailRequest("02-1F-57-00-00-0A", "ops@example.org"), mail);

    // A record without a MAC names no device.
    const Bytes noMac = BuildMailRequest("", "ops@example.org");
    // The size is asserted first because the iterators below would run past the end of an empty
    // vector.
    ASSERT_EQ(noMac.size(), 690u);
    EXPECT_EQ(Bytes(noMac.begin() + 26, noMac.begin() + 32), Bytes(6, 0));
}

TEST(ProvisioningPacket, TextsThatDoNotFitAreNeverCutShort) {
    // One byte more than fits: 128 characters fill a field completely and leave no NUL. A single
    // long answer among three is enough to make the whole request empty.
    const std::string tooLong(128, 'a');
    EXPECT_TRUE(BuildMailRequest("02:1F:57:00:00:0A", tooLong).empty());
    EXPECT_TRUE(BuildQuestionsRequest("02:1F:57:00:00:0A", {1, 2, 3}, {"a", tooLong, "c"}).empty());
    EXPECT_TRUE(BuildActivateRequest("02:1F:57:00:00:0A", tooLong).empty());
}

// ---------------------------------------------------------------------------
// Answers.

Bytes LocateAnswerFrom(const char* name, std::initializer_list<uint8_t> mac, size_t size = 152) {
    Bytes b = Zeroed(size);
    Put(b, 0, name);
    // The MAC occupies 106 to 111, so a buffer under 112 bytes cannot take it.
    if (size >= 112) Put(b, 106, mac);
    return b;
}

TEST(ProvisioningPacket, LocateAnswers) {
    struct Case {
        Bytes datagram;
        std::string keptMac;
        LocateAnswer expected;
    } cases[] = {
        {LocateAnswerFrom("ORVEKA.SEARCH.V1", {0x02, 0x1F, 0x57, 0, 0, 0x0A}), "021F5700000A",
         LocateAnswer::Match},
        {LocateAnswerFrom("orveka.Search.v1", {0x02, 0x1F, 0x57, 0, 0, 0x0A}), "021f5700000a",
         LocateAnswer::Match},
        {LocateAnswerFrom("ORVEKA.SEARCH.V1", {0x02, 0x1F, 0x57, 0, 0, 0x0B}), "021F5700000A",
         LocateAnswer::OtherDevice},
        {LocateAnswerFrom("ORVEKA.SEARCH.V2", {0x02, 0x1F, 0x57, 0, 0, 0x0A}), "021F5700000A",
         LocateAnswer::OtherCommand},
        {LocateAnswerFrom("ORVEKA.SEARCH.V1", {}, 151), "021F5700000A", LocateAnswer::OtherSize},
        {LocateAnswerFrom("ORVEKA.SEARCH.V1", {0x02, 0x1F, 0x57, 0, 0, 0x0A}, 153), "021F5700000A",
         LocateAnswer::OtherSize},
    };
    // Only exactly 152 bytes count: the 153-byte case has the right name and MAC and is still
    // OtherSize. Letter case matters neither in the name nor in the kept MAC.
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyLocateAnswer(c.datagram.data(), c.datagram.size(), c.keptMac), c.expected)
            << c.keptMac << " " << c.datagram.size();
    // This is the form in which the cases above pass the kept MAC: digits only, without
    // separators.
    EXPECT_EQ(KeepMacDigits("02:1F:57:00:00:0A"), "021F5700000A");
}

TEST(ProvisioningPacket, NetworkConfigV3Answers) {
    const Bytes request = BuildNetworkConfigV3(NewValues());
    ASSERT_EQ(request.size(), 285u);
    // The device's answer: the request with byte 15 set and a nonzero result.
    auto answer = [&request](const std::function<void(Bytes&)>& change) {
        // Each case gets its own copy, so the request stays intact for the comparison. The change
        // runs last and can therefore undo what the lines above it set, as the refused case does
        // with byte 29.
        Bytes b = request;
        Put(b, 0, "Orveka.cfg.v3");
        b[15] = 1;
        b[29] = 1;
        change(b);
        return b;
    };
    // OtherValues needs a genuine answer whose settings differ: byte 244 is the last octet of the
    // address, 260 that of the second name server, 261 the DHCP mode. The unchanged request also
    // has a zero at 29, yet it must not read as Refused; byte 15, still 0, tells it apart.
    struct Case {
        const char* what;
        Bytes datagram;
        CfgV3Answer expected;
    } cases[] = {
        {"confirmed", answer([](Bytes&) {}), CfgV3Answer::Confirmed},
        {"refused", answer([](Bytes& b) { b[29] = 0; }), CfgV3Answer::Refused},
        {"another address", answer([](Bytes& b) { b[244] = 51; }), CfgV3Answer::OtherValues},
        {"another second name server", answer([](Bytes& b) { b[260] = 0; }),
         CfgV3Answer::OtherValues},
        {"DHCP on", answer([](Bytes& b) { b[261] = 1; }), CfgV3Answer::OtherValues},
        {"our own request", request, CfgV3Answer::NotTheAnswer},
        {"another device", answer([](Bytes& b) { b[22] = 0x0B; }), CfgV3Answer::NotTheAnswer},
        {"no magic", answer([](Bytes& b) { b[28] = 0; }), CfgV3Answer::NotTheAnswer},
        {"other name", answer([](Bytes& b) { b[12] = '2'; }), CfgV3Answer::NotTheAnswer},
        {"short", answer([](Bytes& b) { b.pop_back(); }), CfgV3Answer::NotTheAnswer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyNetworkConfigV3Answer(request, c.datagram.data(), c.datagram.size()),
                  c.expected)
            << c.what;
}

TEST(ProvisioningPacket, ActivationAnswers) {
    auto answer = [](const char* name, uint8_t lastMacByte, uint8_t result, size_t size = 690) {
        Bytes b = Zeroed(size);
        Put(b, 0, name);
        Put(b, 26, {0x02, 0x1F, 0x57, 0x00, 0x00, lastMacByte});
        // The result begins at 686, and only its low byte is set. The 689-byte case keeps a zero
        // there, since its size alone must reject it.
        if (size >= 690) b[686] = result;
        return b;
    };
    MacBytes mac;
    std::memcpy(mac.data(), kMac0A, 6);
    // Results 3 and 18 are accepted while 0 and 19 are not. The number is handed out even for
    // another device or a bad result, but stays 0 when the size or the name is wrong.
    struct Case {
        Bytes datagram;
        ActiveAnswer expected;
        int32_t result;
    } cases[] = {
        {answer("ORVEKA.ACTIVEDEVICE.V2", 0x0A, 3), ActiveAnswer::Result, 3},
        {answer("orveka.activedevice.v2", 0x0A, 18), ActiveAnswer::Result, 18},
        {answer("ORVEKA.ACTIVEDEVICE.V2", 0x0B, 3), ActiveAnswer::OtherDevice, 3},
        {answer("ORVEKA.ACTIVEDEVICE.V2", 0x0A, 0), ActiveAnswer::BadResult, 0},
        {answer("ORVEKA.ACTIVEDEVICE.V2", 0x0A, 19), ActiveAnswer::BadResult, 19},
        {answer("ORVEKA.ACTIVEDEVICE.V3", 0x0A, 3), ActiveAnswer::OtherCommand, 0},
        {answer("ORVEKA.ACTIVEDEVICE.V2", 0x0A, 3, 689), ActiveAnswer::OtherSize, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a number left by the previous one cannot pass for this one's.
        int32_t result = 0;
        EXPECT_EQ(ClassifyActiveDeviceAnswer(c.datagram.data(), c.datagram.size(), mac, &result),
                  c.expected)
            << c.result;
        EXPECT_EQ(result, c.result);
    }
}

TEST(ProvisioningPacket, MacTextsAndAddresses) {
    const MacBytes expected = {0x02, 0x1F, 0x57, 0x00, 0x00, 0x0A};
    EXPECT_EQ(ParseMac("02:1F:57:00:00:0A"), expected);
    EXPECT_EQ(ParseMac("02-1f-57-00-00-0a"), expected);
    // An empty text gives six zero bytes, which is what the mail request without a MAC carries.
    EXPECT_EQ(ParseMac(""), MacBytes{});
    EXPECT_EQ(FormatMacDashed(expected), "02-1F-57-00-00-0A");
    using Octets = std::array<uint8_t, 4>;
    EXPECT_EQ(AddressOctets("192.168.2.113"), (Octets{192, 168, 2, 113}));
    EXPECT_EQ(AddressOctets(""), (Octets{255, 255, 255, 255}));
    // Unreadable text is treated like empty text and gives all ones, the value the V3 test expects
    // for its empty second name server.
    EXPECT_EQ(AddressOctets("not an address"), (Octets{255, 255, 255, 255}));
}

TEST(ProvisioningPacket, DestinationFollowsTheEnvironmentAndStaysHomeOnNonsense) {
    // Copied into a string because setenv and unsetenv below may invalidate the pointer getenv
    // returned. Unset and empty both end up as "".
    const std::string saved =
        std::getenv("FLEETWARDEN_BROADCAST") ? std::getenv("FLEETWARDEN_BROADCAST") : "";
    struct Case {
        const char* value;  // null: unset
        const char* address;
    } cases[] = {
        {"127.255.255.255", "127.255.255.255"},
        {"127.0.0.1", "127.0.0.1"},
        {"not-an-address", "127.255.255.255"},
        {"", "127.255.255.255"},  // set, though empty
        {nullptr, "255.255.255.255"},  // only computed here; nothing is sent
    };
    for (const Case& c : cases) {
        // An empty value still goes through setenv, since set-but-empty and unset lead to
        // different destinations.
        if (c.value)
            setenv("FLEETWARDEN_BROADCAST", c.value, 1);
        else
            unsetenv("FLEETWARDEN_BROADCAST");
        const sockaddr_in to = BroadcastDestination();
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, c.address) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(ntohs(to.sin_port), 5000);
    }
    setenv("FLEETWARDEN_BROADCAST", saved.empty() ? "127.255.255.255" : saved.c_str(), 1);
}

}  // namespace
