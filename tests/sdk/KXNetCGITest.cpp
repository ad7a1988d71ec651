// KXNetCGI against the simulator's web servers, and against a bare socket
// that shows what goes over the wire.

#include "BuildSettings.h"
#include "Crypto.h"
#include "KXNetCGI.h"
#include "KXNetCGITesting.h"
#include "Net.h"
#include "SimulatorFixture.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using devicesim::Device;

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const std::string kCamera = "02:1F:57:00:00:0A";  // key "q7Lm2Xv9Rt4b" on /rmlcgi
const std::string kNoKeyCamera = "02:1F:57:00:00:0B";
const std::string kRecorder = "02:1F:57:00:00:20";  // key on /rmlcgi/passwordencryption

// The time-out and the kept challenges belong to the library and not to a handle, so they would
// carry over from one test to the next; SetUp and TearDown reset them. The fleet is not started
// here, because some tests pass edits to its devices when they start it.
class CgiTest : public SimulatorFixture {
protected:
    void SetUp() override {
        KXCGITestSetTimeout(1500);
        // Tests that count challenges depend on this: a challenge kept from an earlier test would
        // spare the first request its refusal and change the counts.
        KXCGITestForgetChallenges();
    }
    void TearDown() override {
        KXCGITestSetTimeout(0);
        SimulatorFixture::TearDown();
    }

    // An empty password leaves out the colon too, giving "admin@" and the host. A port of 0 means
    // the device's HTTP port, also for the trox scheme. As in the address rules, "@" in the
    // password is doubled.
    std::string Url(const std::string& scheme, const std::string& mac, const std::string& path,
                    const std::string& password, int port = 0) {
        const Device d = DeviceOf(mac);
        std::string escaped;
        for (char c : password) escaped += c == '@' ? std::string("@@") : std::string(1, c);
        return scheme + "://admin" + (password.empty() ? "" : ":" + escaped) + "@" + d.ip + ":" +
               std::to_string(port ? port : d.httpPort) + path;
    }

    // One attempt as the program makes it; key gets the key on 0.
    int GetKey(const std::string& url, std::string* key = nullptr) {
        KXCGI_HANDLE handle = nullptr;
        // An address that is not accepted gives -1, which differs from the HTTP-like results the
        // tests expect, and there is no handle to delete.
        if (KXCGIConfigCreate(&handle, url.c_str()) != 0) return -1;
        char buffer[580] = {};
        // The library is told 500 bytes although the buffer has 580. The buffer starts zeroed, so
        // it reads as an empty string when nothing is written.
        int result = KXCGIConfigGetKey(handle, buffer, 500);
        if (key) *key = buffer;
        KXCGIConfigDelete(handle);
        return result;
    }
};

TEST_F(CgiTest, KeyRequestsGiveTheDocumentedResults) {
    StartDefaultFleet();
    // Four kinds of outcome are told apart: 0 with a key, 204 for an accepted request whose answer
    // holds no key, 401 for refused credentials, and 400 both for a path that is not served and
    // for a connection that cannot be made.
    struct Case {
        const char* what;
        std::string url;
        int result;
        std::string key;
    } cases[] = {
        {"key on the CGI root", Url("http", kCamera, "/rmlcgi", kPassword), 0, "q7Lm2Xv9Rt4b"},
        {"wrong password", Url("http", kCamera, "/rmlcgi", "wrong"), 401, ""},
        {"empty password", Url("http", kCamera, "/rmlcgi", ""), 401, ""},
        {"path the device does not serve",
         Url("http", kCamera, "/rmlcgi/passwordencryption", kPassword), 400, ""},
        {"no https served", Url("https", kCamera, "/rmlcgi", kPassword, 443), 400, ""},
        {"nothing listens", Url("http", kCamera, "/rmlcgi", kPassword, 8099), 400, ""},
        {"answered without a key", Url("http", kNoKeyCamera, "/rmlcgi", kPassword), 204, ""},
        {"root of a device keyed elsewhere", Url("http", kRecorder, "/rmlcgi", kPassword), 204, ""},
        {"key on the second path", Url("http", kRecorder, "/rmlcgi/passwordencryption", kPassword),
         0, "Nw5ePz8Kc3Ja"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string key = "untouched";
        EXPECT_EQ(GetKey(c.url, &key), c.result);
        // The key is compared for successful requests; for the others the result alone counts.
        if (c.result == 0) {
            EXPECT_EQ(key, c.key);
        }
    }
}

TEST_F(CgiTest, PasswordWithAtSignsAndSilentDevices) {
    StartDefaultFleet([](Device& d) {
        // A password ending in "@" is the hard case for the parser. The address reads
        // "admin:a@@b@@@" and then the host: the last three signs are one doubled "@" of the
        // password and the separator.
        if (d.mac == kCamera) d.users[0].password = "a@b@";
        if (d.mac == kNoKeyCamera) d.faults.silent = true;
    });
    std::string key;
    EXPECT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", "a@b@"), &key), 0);
    EXPECT_EQ(key, "q7Lm2Xv9Rt4b");
    // Shortens the wait, since the next request is bound to run into the time-out. Silence gives
    // 408, unlike the 400 for a port where nothing listens.
    KXCGITestSetTimeout(300);
    EXPECT_EQ(GetKey(Url("http", kNoKeyCamera, "/rmlcgi", kPassword)), 408);
}

TEST_F(CgiTest, KeyThatDoesNotFitIsNotCut) {
    StartDefaultFleet([](Device& d) {
        // 600 characters cannot fit in the 500 bytes offered below.
        if (d.mac == kCamera) d.passwordKey = std::string(600, 'k');
    });
    KXCGI_HANDLE handle = nullptr;
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("http", kCamera, "/rmlcgi", kPassword).c_str()), 0);
    char buffer[580] = {};
    // The exact code is left open, but it must not be 0. A shortened key returned as a success
    // would look valid and then fail at login.
    EXPECT_NE(KXCGIConfigGetKey(handle, buffer, 500), 0);
    // The buffer was zeroed, so a first byte of 0 shows that no part of the key was left in it.
    EXPECT_EQ(buffer[0], 0);
    KXCGIConfigDelete(handle);
}

TEST_F(CgiTest, BandwidthOfARecorderThroughItsTroxAddress) {
    StartDefaultFleet();
    KXCGI_HANDLE handle = nullptr;
    const std::string url = Url("trox", kRecorder, "/rmlcgi/passwordencryption", kPassword);
    ASSERT_EQ(KXCGIConfigCreate(&handle, url.c_str()), 0);
    // The call fills four fields of 16 bytes each, at offsets 0, 16, 32 and 48.
    char texts[64];
    // Filling the buffer with a non-zero byte means each terminator found below must have been
    // written by the call. In a zeroed buffer a missing one would go unnoticed.
    std::memset(texts, 0x7F, sizeof texts);
    ASSERT_EQ(KXCGIConfigGetBandwidth(handle, texts), 0);
    EXPECT_STREQ(texts, "36Mbps");
    EXPECT_STREQ(texts + 16, "12Mbps");
    EXPECT_STREQ(texts + 32, "160Mbps");
    EXPECT_STREQ(texts + 48, "160Mbps");
    KXCGIConfigDelete(handle);

    // A camera has no bandwidth page; wrong credentials are refused.
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("trox", kCamera, "/", kPassword).c_str()), 0);
    // The handle was created without trouble; the missing page shows up when the request is made.
    // Each handle is deleted before the variable is used again.
    EXPECT_EQ(KXCGIConfigGetBandwidth(handle, texts), 400);
    KXCGIConfigDelete(handle);
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("trox", kRecorder, "/", "wrong").c_str()), 0);
    EXPECT_EQ(KXCGIConfigGetBandwidth(handle, texts), 401);
    KXCGIConfigDelete(handle);
}

TEST_F(CgiTest, LongBandwidthTextsAreCutToTheirField) {
    StartDefaultFleet([](Device& d) {
        // The first text has 19 characters, more than a field holds. The other three are short, so
        // damage from an overrun would be easy to see.
        if (d.mac == kRecorder) d.bandwidth = {"1234567890123456789", "1", "2", "3"};
    });
    KXCGI_HANDLE handle = nullptr;
    // The path here is "/", while the test above used the password-key path; the bandwidth request
    // succeeds with both.
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("trox", kRecorder, "/", kPassword).c_str()), 0);
    char texts[64];
    ASSERT_EQ(KXCGIConfigGetBandwidth(handle, texts), 0);
    // 15 characters and the terminator fill the 16 bytes, so "1234567890123456789" ends after the
    // second 5 and the next field keeps its "1".
    EXPECT_EQ(std::string(texts), "123456789012345");
    EXPECT_STREQ(texts + 16, "1");
    KXCGIConfigDelete(handle);
}

// The simulator's counters run on from the start, so tests take the difference between two
// readings. The values are placed by position and must follow the order of the fields in
// DeviceTraffic.
devicesim::DeviceTraffic Since(const devicesim::DeviceTraffic& now,
                               const devicesim::DeviceTraffic& before) {
    return {now.webConnections - before.webConnections, now.webRequests - before.webRequests,
            now.webChallenges - before.webChallenges,
            now.probeConnections - before.probeConnections};
}

// The password-key fetch's steps to one device, each on a handle of its own,
// share one connection and one challenge: only the first step is challenged.
TEST_F(CgiTest, StepsToOneDeviceShareItsConnectionAndChallenge) {
    StartDefaultFleet();
    // The reading is copied here, so later traffic does not change it.
    const devicesim::DeviceTraffic before = *sim().TrafficOf(kRecorder);
    std::string key;
    // This step brings no key, but its connection and challenge serve the next step, which asks
    // for a different path.
    EXPECT_EQ(GetKey(Url("http", kRecorder, "/rmlcgi", kPassword)), 204);
    EXPECT_EQ(GetKey(Url("http", kRecorder, "/rmlcgi/passwordencryption", kPassword), &key), 0);
    EXPECT_EQ(key, "Nw5ePz8Kc3Ja");
    const devicesim::DeviceTraffic used = Since(*sim().TrafficOf(kRecorder), before);
    EXPECT_EQ(used.webConnections, 1u);
    EXPECT_EQ(used.webChallenges, 1u);
    EXPECT_EQ(used.webRequests, 3u);  // the challenge, then one answered request per step
}

// A device that restarted no longer takes the nonce its last challenge gave:
// the kept answer is refused as stale and the new challenge answered at once.
// Wrong credentials stay refused, with a kept challenge or a fresh one.
TEST_F(CgiTest, StaleChallengesAreAnsweredAgainAndWrongPasswordsStillFail) {
    StartDefaultFleet({}, 20);
    // Leaves the library with a challenge of this camera that worked. The rest of the test depends
    // on it.
    ASSERT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", kPassword)), 0);
    EXPECT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", "wrong")), 401);

    int code = 0;
    const Device camera = DeviceOf(kCamera);
    // The restart is requested over the device's other port, with a separate session, so it adds
    // nothing to the web requests counted later.
    const int session = ProbeLogin(camera.ip.c_str(), camera.tcpPort, "admin", kPassword.c_str(),
                                   nullptr, &code, 0, 1, nullptr, nullptr);
    ASSERT_NE(session, 0) << code;
    ASSERT_EQ(ProbeReboot(session), 1);
    ProbeLogout(session);
    ASSERT_TRUE(sim().WaitUntilBack(kCamera, 5000));

    // Counting starts after the device is back, which leaves out the requests made before the
    // restart.
    const devicesim::DeviceTraffic before = *sim().TrafficOf(kCamera);
    std::string key;
    EXPECT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", kPassword), &key), 0);
    EXPECT_EQ(key, "q7Lm2Xv9Rt4b");
    devicesim::DeviceTraffic used = Since(*sim().TrafficOf(kCamera), before);
    // The two requests are the one that is refused with a new challenge and the one that answers
    // it. The caller sees a single successful call.
    EXPECT_EQ(used.webRequests, 2u);
    EXPECT_EQ(used.webChallenges, 1u);

    EXPECT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", "wrong")), 401);
    // A refused password must not spoil what is kept for the device: the right one works straight
    // after it.
    EXPECT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", kPassword)), 0);
}

// A request of the device's web service with a hand-made digest answer: its
// status and its challenge header, if any.
struct RawAnswer {
    // Stays 0 when there was no HTTP answer, for example when the connection failed, so it cannot
    // be mistaken for a real status.
    int status = 0;
    std::string challenge;
};

std::string Md5Hex(const std::string& text) {
    // A failed hash is reported through EXPECT, and the function goes on with the zeroed digest.
    // Digest authentication needs the hex digits in lower case, since these strings are hashed
    // again.
    wire::crypto::Digest128 digest{};
    EXPECT_TRUE(wire::crypto::Md5(text.data(), text.size(), &digest));
    return wire::crypto::LowerHex(digest.data(), digest.size());
}

// Goes round the library and writes the request by hand, so that a test can choose nonce and count
// freely, including ones the library would not send.
RawAnswer RawGet(const Device& device, const std::string& authorization) {
    RawAnswer answer;
    wire::Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    in_addr ip{};
    if (!socket.valid() || !wire::ParseIPv4(device.ip, ip)) return answer;
    const sockaddr_in address = wire::MakeAddress(ip, device.httpPort);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return answer;
    std::string request = "GET /rmlcgi HTTP/1.1\r\nHost: " + device.ip + "\r\n";
    // An empty text sends no Authorization header, which is how the first challenge is obtained.
    if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
    // Asking the server to close lets the loop below read until the end of the connection, with no
    // need to work out the length of the body.
    request += "Connection: close\r\n\r\n";
    ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[1024];
    // The deadline is set anew in each round, so 3000 ms limits the silence between two pieces and
    // not the whole reply.
    while (wire::WaitReadable(socket.get(), wire::DeadlineIn(3000))) {
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    // "HTTP/1.1 " has 9 characters, so the number starts right after it. For "HTTP/1.1 401
    // Unauthorized" atoi reads 401 and stops at the space.
    if (reply.compare(0, 9, "HTTP/1.1 ") == 0) answer.status = std::atoi(reply.c_str() + 9);
    const size_t header = reply.find("WWW-Authenticate: ");
    // The header name, colon and space make 18 characters. The value runs from there to the end of
    // the line, so both the start of the header and those 18 are taken off the position of the
    // line break.
    if (header != std::string::npos)
        answer.challenge = reply.substr(header + 18, reply.find("\r\n", header) - header - 18);
    return answer;
}

// Cuts out the text between the quotes: nonce=" has 7 characters, so nonce="abc" gives abc. A
// challenge without a nonce gives an empty string.
std::string NonceOf(const std::string& challenge) {
    const size_t start = challenge.find("nonce=\"");
    if (start == std::string::npos) return std::string();
    return challenge.substr(start + 7, challenge.find('"', start + 7) - start - 7);
}

// Computes the digest answer for qop=auth by hand. The realm must be the device's own, and the
// path must be the one RawGet requests, because both go into the hashes.
std::string Answer(const std::string& nonce, unsigned count, const std::string& password) {
    char nc[9];
    // The count is sent as eight hex digits, so 5 becomes 00000005; the ninth byte holds the
    // terminator. The same text must appear in the hash and in the header.
    std::snprintf(nc, sizeof nc, "%08x", count);
    const std::string ha1 = Md5Hex("admin:FleetDevice:" + password);
    const std::string ha2 = Md5Hex("GET:/rmlcgi");
    // The client nonce is fixed, which is enough here because the nonce and count are what the
    // test varies. It has to match the cnonce field below.
    const std::string response = Md5Hex(ha1 + ":" + nonce + ":" + nc + ":0a4f113b:auth:" + ha2);
    return "Digest username=\"admin\", realm=\"FleetDevice\", nonce=\"" + nonce +
           "\", uri=\"/rmlcgi\", qop=auth, nc=" + nc + ", cnonce=\"0a4f113b\", response=\"" +
           response + "\", algorithm=MD5";
}

// The device takes an answer only on a nonce it handed out, once per nonce
// count and with the count rising; the right password on any other nonce or
// count gets a challenge marked stale, a wrong one a plain challenge.
TEST_F(CgiTest, DeviceTakesOnlyItsOwnNoncesWithRisingCounts) {
    StartDefaultFleet();
    const Device camera = DeviceOf(kCamera);
    const RawAnswer first = RawGet(camera, std::string());
    ASSERT_EQ(first.status, 401);
    // A request with no answer at all gets a plain challenge: stale is kept for answers with the
    // right password.
    EXPECT_EQ(first.challenge.find("stale"), std::string::npos);
    const std::string nonce = NonceOf(first.challenge);
    ASSERT_FALSE(nonce.empty());

    // The order of the cases matters, since they share one nonce and the device remembers the
    // highest count it took. After 1 and 5, the count 3 is too low. Count 6 is first tried with a
    // wrong password and then accepted with the right one, so a refused answer does not use it up.
    struct Case {
        const char* what;
        Device device;
        std::string authorization;
        int status;
        bool stale;
    } cases[] = {
        {"first count", camera, Answer(nonce, 1, kPassword), 200, false},
        {"the same count again", camera, Answer(nonce, 1, kPassword), 401, true},
        {"a higher count", camera, Answer(nonce, 5, kPassword), 200, false},
        {"a lower count", camera, Answer(nonce, 3, kPassword), 401, true},
        {"wrong password", camera, Answer(nonce, 6, "wrong"), 401, false},
        {"count not taken by the refused answer", camera, Answer(nonce, 6, kPassword), 200, false},
        {"another device's nonce", DeviceOf(kNoKeyCamera), Answer(nonce, 7, kPassword), 401, true},
        {"a nonce never handed out", camera, Answer("0123456789abcdef", 1, kPassword), 401, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawAnswer answer = RawGet(c.device, c.authorization);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.challenge.find("stale=true") != std::string::npos, c.stale);
        // Each refusal must bring a new nonce, or the client would have nothing to answer with.
        if (c.status == 401) {
            EXPECT_FALSE(NonceOf(answer.challenge).empty());
        }
    }
}

TEST(KXNetCGI, AddressesThatDoNotParseGiveNoHandle) {
    // Starts from a non-null value, so that the null check below shows that a failed create clears
    // the handle.
    KXCGI_HANDLE handle = reinterpret_cast<KXCGI_HANDLE>(1);
    EXPECT_NE(KXCGIConfigCreate(&handle, "not an address"), 0);
    EXPECT_EQ(handle, nullptr);
    // This address is well formed, but its scheme is not one the library takes.
    EXPECT_NE(KXCGIConfigCreate(&handle, "ftp://admin:pw@127.0.0.5:21/"), 0);
    EXPECT_NE(KXCGIConfigCreate(&handle, nullptr), 0);
    // Deleting null succeeds, so a caller may clean up after a failed create without checking
    // first.
    EXPECT_EQ(KXCGIConfigDelete(nullptr), 0);
}

// A listening socket on a free port of 127.0.0.1, standing in for a device's
// web service; invalid when one cannot be had.
wire::Fd ListenOnLoopback(int* port) {
    wire::Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    in_addr loopback{};
    if (!server.valid() || !wire::ParseIPv4("127.0.0.1", loopback)) return wire::Fd();
    // Port 0 lets the system pick a free port, which keeps parallel test runs apart. getsockname
    // then reads back which one it was.
    sockaddr_in address = wire::MakeAddress(loopback, 0);
    socklen_t size = sizeof address;
    // The socket is already listening when it is returned, so a client can connect before the
    // device thread reaches accept. The port is written on success alone.
    if (::bind(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server.get(), 4) != 0 ||
        ::getsockname(server.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return wire::Fd();
    *port = ntohs(address.sin_port);
    return server;
}

// What the client sends: the address's credentials travel as digest
// authentication, never in the request line and never readable.
TEST(KXNetCGI, CredentialsTravelAsDigestAuthenticationOnly) {
    int port = 0;
    const wire::Fd server = ListenOnLoopback(&port);
    ASSERT_TRUE(server.valid());

    std::string requests;
    std::thread device([&] {
        // Plays a device that needs authentication: the first request gets a challenge and the
        // second gets the key. Each reply closes the connection, so the second request arrives on
        // a new one.
        for (int i = 0; i < 2; ++i) {
            wire::Fd client(::accept(server.get(), nullptr, nullptr));
            std::string head;
            char buffer[1024];
            // The head ends at the blank line, which may arrive in several pieces. A GET has no
            // body, so nothing more needs reading.
            while (head.find("\r\n\r\n") == std::string::npos) {
                // A client that goes quiet or closes ends the thread here, so that the join below
                // can finish.
                if (!wire::WaitReadable(client.get(), wire::DeadlineIn(3000))) return;
                ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
                if (n <= 0) return;
                head.append(buffer, static_cast<size_t>(n));
            }
            requests += head;
            // The lengths must be exact, as the client may read by them: "PasswordKey=xyz" has 15
            // characters, and with the line break that makes 17.
            const std::string reply =
                i == 0 ? "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", "
                         "qop=\"auth\", nonce=\"abc\", algorithm=MD5\r\nContent-Length: "
                         "0\r\nConnection: close\r\n\r\n"
                       : "HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: "
                         "close\r\n\r\nPasswordKey=xyz\r\n";
            ::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    });

    KXCGI_HANDLE handle = nullptr;
    // The doubled sign stands for one "@", so the password is Sup3r@secret.
    const std::string url =
        "http://admin:Sup3r@@secret@127.0.0.1:" + std::to_string(port) + "/rmlcgi";
    ASSERT_EQ(KXCGIConfigCreate(&handle, url.c_str()), 0);
    char key[580] = {};
    EXPECT_EQ(KXCGIConfigGetKey(handle, key, 500), 0);
    EXPECT_STREQ(key, "xyz");
    KXCGIConfigDelete(handle);
    // The thread writes requests without a lock, so the text may be read after the join and not
    // before.
    device.join();

    EXPECT_EQ(requests.compare(0, 20, "GET /rmlcgi HTTP/1.1"), 0);
    // The text holds the heads of both requests, so the checks cover the first attempt, made
    // before any challenge, as well as the answer to it.
    EXPECT_NE(requests.find("Authorization: Digest "), std::string::npos);
    EXPECT_EQ(requests.find("Basic"), std::string::npos);
    // The two halves of the password are searched for separately, which finds it whether the "@"
    // between them was sent once or doubled.
    EXPECT_EQ(requests.find("Sup3r"), std::string::npos);
    EXPECT_EQ(requests.find("secret"), std::string::npos);
}

// Requests to one device, each on a handle of its own, share its connection
// while the device keeps it open.
TEST(KXNetCGI, HandlesOfOneDeviceShareItsConnection) {
    int port = 0;
    const wire::Fd server = ListenOnLoopback(&port);
    ASSERT_TRUE(server.valid());

    constexpr int kRequests = 3;
    int connections = 0;
    std::thread device([&] {
        int served = 0;
        // Each round of this loop is one connection, and the inner loop serves as many requests as
        // arrive on it. A client that connected anew for each request would bring the count to 3.
        while (served < kRequests && wire::WaitReadable(server.get(), wire::DeadlineIn(3000))) {
            wire::Fd client(::accept(server.get(), nullptr, nullptr));
            ++connections;
            std::string head;
            char buffer[1024];
            while (served < kRequests) {
                // The buffer is checked before waiting for more data, because the next head may
                // already have come in with the last piece. Erasing just the served head keeps
                // that rest.
                const size_t end = head.find("\r\n\r\n");
                if (end != std::string::npos) {
                    head.erase(0, end + 4);
                    // There is no "Connection: close" here, and in HTTP/1.1 that means the
                    // connection stays open for the next request.
                    const std::string reply =
                        "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nPasswordKey=xyz\r\n";
                    ::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
                    ++served;
                    continue;
                }
                // When the client is silent or closes, control goes back to accept with the number
                // served so far, so a second connection would be counted and not refused.
                if (!wire::WaitReadable(client.get(), wire::DeadlineIn(3000))) break;
                const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<size_t>(n));
            }
        }
    });

    for (int i = 0; i < kRequests; ++i) {
        KXCGI_HANDLE handle = nullptr;
        // The requests go to /rmlcgi, /rmlcgi/passwordencryption and /rmlcgi again, so the
        // connection is shared by device and not by path.
        const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                                (i % 2 ? "/rmlcgi/passwordencryption" : "/rmlcgi");
        ASSERT_EQ(KXCGIConfigCreate(&handle, url.c_str()), 0);
        char key[64] = {};
        EXPECT_EQ(KXCGIConfigGetKey(handle, key, sizeof key), 0);
        // Each handle is deleted before the next is created, so the connection has to outlive the
        // handle that opened it.
        KXCGIConfigDelete(handle);
    }
    device.join();
    // Read after the join, as the device thread changes this count without a lock.
    EXPECT_EQ(connections, 1);
}

}  // namespace
