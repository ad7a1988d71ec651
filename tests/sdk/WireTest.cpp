/*
 * Checks the wire protocol from the frame layer up to the session helpers. The stream tests put
 * bytes in at one end of a local socket pair, either through WriteFrame or as hand-made headers,
 * then call ReadFrame at the other end with a deadline and look at its IoResult. The payload and
 * message tests need no socket: they encode into a byte vector, decode it again, and damage the
 * bytes to see them refused. Each test builds its own sockets and frames, so the tests share no
 * state and can run in any order.
 */
#include "LiveProtocol.h"
#include "Net.h"
#include "Payload.h"
#include "ProbeProtocol.h"
#include "Session.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Two connected stream ends. The constructor uses EXPECT because the ASSERT macros return from the
// function, which a constructor does not allow.
struct SocketPair {
    SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a.reset(fds[0]);
        b.reset(fds[1]);
    }
    wire::Fd a, b;
};

// Encodes a header with no payload behind it, so a test can announce a length and then send fewer
// bytes or none. The values go in unchecked, which is what lets the tests make bad ones.
std::vector<uint8_t> Header(uint32_t magic, uint16_t version, uint32_t length) {
    wire::Header h;
    h.magic = magic;
    h.version = version;
    h.command = static_cast<uint16_t>(wire::Command::GetConfig);
    h.length = length;
    std::vector<uint8_t> bytes(wire::kHeaderSize);
    wire::EncodeHeader(h, bytes.data());
    return bytes;
}

TEST(Wire, FrameCrossesAStreamWhole) {
    SocketPair pair;
    wire::Frame out;
    out.command = wire::Command::SetConfig;
    out.tag = 0xA1B2C3D4;
    out.status = wire::kRefused;
    out.payload = {1, 2, 3, 0, 255};
    // Writing and then reading on one thread works because this small frame fits in the socket's
    // buffer.
    ASSERT_EQ(wire::WriteFrame(pair.a.get(), out, wire::DeadlineIn(1000)), wire::IoResult::Ok);

    wire::Frame in;
    ASSERT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(1000)), wire::IoResult::Ok);
    EXPECT_EQ(in.command, out.command);
    EXPECT_EQ(in.tag, out.tag);
    EXPECT_EQ(in.status, out.status);
    EXPECT_EQ(in.payload, out.payload);
}

TEST(Wire, HeaderIsLittleEndianWithMagicFirst) {
    wire::Frame f;
    f.command = wire::Command::Login;
    f.tag = 0x01020304;
    f.payload = {9};
    std::vector<uint8_t> bytes = wire::EncodeFrame(f);
    ASSERT_EQ(bytes.size(), wire::kHeaderSize + 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FWIR");
    EXPECT_EQ(bytes[6], 0x01);  // command 0x0101
    EXPECT_EQ(bytes[7], 0x01);
    // Four different byte values make the order visible: 0x01020304 must start with 04.
    EXPECT_EQ(bytes[8], 0x04);  // tag, low byte first
    EXPECT_EQ(bytes[16], 1);    // length
}

// A header the reader cannot trust ends the read before any payload is
// allocated or awaited: the writer sends no payload at all, so a reader that
// believed the length would wait until the deadline.
TEST(Wire, UntrustworthyHeadersAreMalformedAtOnce) {
    // Each case spoils one field of an otherwise good header. The last length, 0xFFFFFFFF, would
    // also wrap to a small number if the header size were added to it in 32 bits.
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
    } cases[] = {
        {"bad magic", Header(0x12345678, wire::kVersion, 4)},
        {"bad version", Header(wire::kMagic, 99, 4)},
        {"length above the bound", Header(wire::kMagic, wire::kVersion, wire::kMaxPayload + 1)},
        {"length of 4 GiB", Header(wire::kMagic, wire::kVersion, 0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        ASSERT_EQ(::write(pair.a.get(), c.header.data(), c.header.size()),
                  static_cast<ssize_t>(c.header.size()));
        wire::Frame in;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(2000)),
                  wire::IoResult::Malformed);
        // Finishing in under half of the 2000 ms deadline shows that the header alone settled the
        // result, not the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_TRUE(in.payload.empty());
    }
}

// A header that announces a large payload costs nothing until the payload
// comes: the buffer holds what arrived, and the opening of a session refuses
// anything larger than its small frames.
TEST(Wire, PayloadBufferGrowsOnlyWithTheBytesThatArrive) {
    {
        SocketPair pair;
        // The bound itself is an allowed length, so this read goes on to wait for the payload and
        // ends in Timeout, not Malformed.
        const std::vector<uint8_t> h = Header(wire::kMagic, wire::kVersion, wire::kMaxPayload);
        ASSERT_EQ(::write(pair.a.get(), h.data(), h.size()), static_cast<ssize_t>(h.size()));
        ASSERT_EQ(::write(pair.a.get(), "abc", 3), 3);
        wire::Frame in;
        EXPECT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(50)), wire::IoResult::Timeout);
        // Checks capacity, not size, because memory reserved ahead for the announced length would
        // show only there.
        EXPECT_LT(in.payload.capacity(), 64u * 1024u);
    }
    {
        SocketPair pair;
        const std::vector<uint8_t> h =
            Header(wire::kMagic, wire::kVersion, wire::kMaxLoginPayload + 1);
        ASSERT_EQ(::write(pair.a.get(), h.data(), h.size()), static_cast<ssize_t>(h.size()));
        wire::Frame in;
        // The last argument lowers the length bound for this one read; one byte above it is
        // refused from the header.
        EXPECT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(2000), wire::kMaxLoginPayload),
                  wire::IoResult::Malformed);
    }
    {
        SocketPair pair;  // a large frame still arrives whole
        wire::Frame out;
        out.payload.assign(wire::kMaxPayload, 7);
        // The write needs its own thread: a frame this large may overfill the socket buffer, and
        // WriteFrame would then wait for a reader that has not started. The lambda borrows pair
        // and out, so the join must come before they go out of scope.
        std::thread writer([&] { wire::WriteFrame(pair.a.get(), out, wire::DeadlineIn(5000)); });
        wire::Frame in;
        EXPECT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(5000)), wire::IoResult::Ok);
        writer.join();
        EXPECT_EQ(in.payload, out.payload);
    }
}

TEST(Wire, StreamEndsAndSilenceAreTold) {
    {
        SocketPair pair;  // half a frame, then the peer goes
        std::vector<uint8_t> h = Header(wire::kMagic, wire::kVersion, 10);
        ASSERT_EQ(::write(pair.a.get(), h.data(), h.size()), static_cast<ssize_t>(h.size()));
        ASSERT_EQ(::write(pair.a.get(), "abc", 3), 3);
        // Three of the ten announced bytes have arrived. Closing the writing end makes the reader
        // see the end of the stream; with it open the result would be Timeout.
        pair.a.reset();
        wire::Frame in;
        EXPECT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(1000)),
                  wire::IoResult::Closed);
    }
    {
        SocketPair pair;  // nothing at all
        wire::Frame in;
        EXPECT_EQ(wire::ReadFrame(pair.b.get(), in, wire::DeadlineIn(50)), wire::IoResult::Timeout);
    }
}

TEST(Wire, DatagramMustBeExactlyOneFrame) {
    wire::Frame f;
    f.command = wire::Command::SearchQuery;
    f.payload = {1, 2, 3, 4};
    std::vector<uint8_t> bytes = wire::EncodeFrame(f);
    wire::Frame in;
    EXPECT_TRUE(wire::DecodeDatagram(bytes.data(), bytes.size(), in));
    // One byte short, then one byte too long, then less than a header: the length in the header
    // must match the datagram's size exactly.
    EXPECT_FALSE(wire::DecodeDatagram(bytes.data(), bytes.size() - 1, in));
    bytes.push_back(0);
    EXPECT_FALSE(wire::DecodeDatagram(bytes.data(), bytes.size(), in));
    EXPECT_FALSE(wire::DecodeDatagram(bytes.data(), 3, in));
}

TEST(Payload, ReadsPastTheEndFailAndYieldZeros) {
    wire::PayloadWriter w;
    w.u16(0xBEEF).text("mac").blob(std::vector<uint8_t>{7, 8});
    std::vector<uint8_t> bytes = w.take();

    wire::PayloadReader r(bytes);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.text(), "mac");
    EXPECT_EQ(r.blob(), (std::vector<uint8_t>{7, 8}));
    EXPECT_TRUE(r.done());
    // Everything has been consumed, and that alone is no error; it is this further read that gives
    // 0 and turns ok() false.
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());

    // A length field that points past the end.
    std::vector<uint8_t> lying = {0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    // Taken low byte first, the length is 0x7FFFFFFF with a single byte behind it.
    wire::PayloadReader liar(lying);
    EXPECT_TRUE(liar.blob().empty());
    EXPECT_FALSE(liar.ok());
}

TEST(ProbeProtocol, SearchAnswerSurvivesEncodingAndEveryTruncationIsRefused) {
    wire::SearchAnswer a;
    a.nonce = 77;
    a.ip = "127.0.0.9";
    a.tcpPort = 34567;
    a.mac = "02:1F:57:00:00:0A";
    a.model = "FW-IPC";
    a.deviceClass = 1;
    // A negative value shows that the sign survives the encoding.
    a.onvifPort = -5;
    a.sdkFlag = 3;
    std::vector<uint8_t> bytes = wire::Encode(a);

    wire::SearchAnswer back;
    ASSERT_TRUE(wire::Decode(bytes, back));
    EXPECT_EQ(back.ip, a.ip);
    EXPECT_EQ(back.tcpPort, a.tcpPort);
    EXPECT_EQ(back.mac, a.mac);
    EXPECT_EQ(back.deviceClass, 1);
    EXPECT_EQ(back.onvifPort, -5);
    EXPECT_EQ(back.sdkFlag, 3);

    // Tries each proper prefix, from no bytes up to one byte short, so a cut inside or between
    // fields is refused alike.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(wire::Decode(cut, back)) << "cut at " << n;
    }
    bytes.push_back(0);
    EXPECT_FALSE(wire::Decode(bytes, back));
}

TEST(ProbeProtocol, ProofDependsOnNonceKeyAndPassword) {
    wire::Nonce n1 = wire::RandomNonce();
    wire::Nonce n2 = wire::RandomNonce();
    ASSERT_NE(n1, n2);
    // The reference proof; each comparison below that expects a difference changes exactly one
    // input.
    const wire::Proof p = wire::LoginProof(n1, "", "secret");
    EXPECT_TRUE(wire::ProofEquals(p, wire::LoginProof(n1, "", "secret")));
    EXPECT_FALSE(wire::ProofEquals(p, wire::LoginProof(n2, "", "secret")));
    EXPECT_FALSE(wire::ProofEquals(p, wire::LoginProof(n1, "key", "secret")));
    EXPECT_FALSE(wire::ProofEquals(p, wire::LoginProof(n1, "", "secreT")));
}

}  // namespace

// The libraries that open sessions from an address (KXCore, KXPanel) take the
// device from it the same way.
// A frame that carries no picture is not a frame: a decoder would take its
// empty packet for the end of the stream.
TEST(LiveProtocol, FrameWithoutDataDoesNotDecode) {
    wire::LiveFrameData frame;
    frame.width = 640;
    frame.height = 360;
    wire::LiveFrameData out;
    // Only the data is missing here. The same frame decodes once it has some, so the refusal comes
    // from the empty data and not from the other fields.
    EXPECT_FALSE(wire::Decode(wire::Encode(frame), out));
    frame.data = {0, 0, 0, 1, 0x65};
    ASSERT_TRUE(wire::Decode(wire::Encode(frame), out));
    EXPECT_EQ(out.data, frame.data);
    EXPECT_EQ(out.width, 640);
}

TEST(Session, EndpointIsADottedAddressAndAPortOfOneTo65535) {
    struct Case {
        const char* host;
        int port;
        bool ok;
    };
    // Ports 65536 and -1 would become 0 and 65535 if cut to 16 bits, so the range has to be
    // checked on the int. Host names are not looked up, and an address needs all four parts.
    for (const Case& c :
         {Case{"127.0.0.11", 30001, true}, Case{"127.0.0.11", 1, true},
          Case{"127.0.0.11", 65535, true}, Case{"127.0.0.11", 0, false},
          Case{"127.0.0.11", 65536, false}, Case{"127.0.0.11", -1, false},
          Case{"camera.local", 80, false}, Case{"127.0.0", 80, false}, Case{"", 80, false}}) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        in_addr ip{};
        // A marker value: after a refusal the port must still be 7, so the output is left
        // untouched.
        uint16_t port = 7;
        EXPECT_EQ(wire::ParseEndpoint(c.host, c.port, ip, port), c.ok);
        EXPECT_EQ(port, c.ok ? c.port : 7);
        if (c.ok) {
            EXPECT_EQ(ntohl(ip.s_addr), 0x7F00000Bu);
        }
    }
}

// Null and empty arguments are both passed over, and the result is an empty string when none is
// left.
TEST(Session, FirstKeyGivenWins) {
    EXPECT_EQ(wire::FirstKey("a", "b", "c"), "a");
    EXPECT_EQ(wire::FirstKey(nullptr, "", "c"), "c");
    EXPECT_EQ(wire::FirstKey("", "b"), "b");
    EXPECT_EQ(wire::FirstKey(nullptr, nullptr, nullptr), "");
}
