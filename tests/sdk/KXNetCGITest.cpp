// KXNetCGI against the simulator's web servers, and against a bare socket
// that shows what goes over the wire.

#include "BuildSettings.h"
#include "KXNetCGI.h"
#include "KXNetCGITesting.h"
#include "Net.h"
#include "SimulatorFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using devicesim::Device;

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const std::string kCamera = "02:1F:57:00:00:0A";  // key "q7Lm2Xv9Rt4b" on /rmlcgi
const std::string kNoKeyCamera = "02:1F:57:00:00:0B";
const std::string kRecorder = "02:1F:57:00:00:20";  // key on /rmlcgi/passwordencryption

class CgiTest : public SimulatorFixture {
protected:
    void SetUp() override { KXCGITestSetTimeout(1500); }
    void TearDown() override {
        KXCGITestSetTimeout(0);
        SimulatorFixture::TearDown();
    }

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
        if (KXCGIConfigCreate(&handle, url.c_str()) != 0) return -1;
        char buffer[580] = {};
        int result = KXCGIConfigGetKey(handle, buffer, 500);
        if (key) *key = buffer;
        KXCGIConfigDelete(handle);
        return result;
    }
};

TEST_F(CgiTest, KeyRequestsGiveTheDocumentedResults) {
    StartDefaultFleet();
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
        if (c.result == 0) {
            EXPECT_EQ(key, c.key);
        }
    }
}

TEST_F(CgiTest, PasswordWithAtSignsAndSilentDevices) {
    StartDefaultFleet([](Device& d) {
        if (d.mac == kCamera) d.users[0].password = "a@b@";
        if (d.mac == kNoKeyCamera) d.faults.silent = true;
    });
    std::string key;
    EXPECT_EQ(GetKey(Url("http", kCamera, "/rmlcgi", "a@b@"), &key), 0);
    EXPECT_EQ(key, "q7Lm2Xv9Rt4b");
    KXCGITestSetTimeout(300);
    EXPECT_EQ(GetKey(Url("http", kNoKeyCamera, "/rmlcgi", kPassword)), 408);
}

TEST_F(CgiTest, KeyThatDoesNotFitIsNotCut) {
    StartDefaultFleet([](Device& d) {
        if (d.mac == kCamera) d.passwordKey = std::string(600, 'k');
    });
    KXCGI_HANDLE handle = nullptr;
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("http", kCamera, "/rmlcgi", kPassword).c_str()), 0);
    char buffer[580] = {};
    EXPECT_NE(KXCGIConfigGetKey(handle, buffer, 500), 0);
    EXPECT_EQ(buffer[0], 0);
    KXCGIConfigDelete(handle);
}

TEST_F(CgiTest, BandwidthOfARecorderThroughItsTroxAddress) {
    StartDefaultFleet();
    KXCGI_HANDLE handle = nullptr;
    const std::string url = Url("trox", kRecorder, "/rmlcgi/passwordencryption", kPassword);
    ASSERT_EQ(KXCGIConfigCreate(&handle, url.c_str()), 0);
    char texts[64];
    std::memset(texts, 0x7F, sizeof texts);
    ASSERT_EQ(KXCGIConfigGetBandwidth(handle, texts), 0);
    EXPECT_STREQ(texts, "36Mbps");
    EXPECT_STREQ(texts + 16, "12Mbps");
    EXPECT_STREQ(texts + 32, "160Mbps");
    EXPECT_STREQ(texts + 48, "160Mbps");
    KXCGIConfigDelete(handle);

    // A camera has no bandwidth page; wrong credentials are refused.
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("trox", kCamera, "/", kPassword).c_str()), 0);
    EXPECT_EQ(KXCGIConfigGetBandwidth(handle, texts), 400);
    KXCGIConfigDelete(handle);
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("trox", kRecorder, "/", "wrong").c_str()), 0);
    EXPECT_EQ(KXCGIConfigGetBandwidth(handle, texts), 401);
    KXCGIConfigDelete(handle);
}

TEST_F(CgiTest, LongBandwidthTextsAreCutToTheirField) {
    StartDefaultFleet([](Device& d) {
        if (d.mac == kRecorder) d.bandwidth = {"1234567890123456789", "1", "2", "3"};
    });
    KXCGI_HANDLE handle = nullptr;
    ASSERT_EQ(KXCGIConfigCreate(&handle, Url("trox", kRecorder, "/", kPassword).c_str()), 0);
    char texts[64];
    ASSERT_EQ(KXCGIConfigGetBandwidth(handle, texts), 0);
    EXPECT_EQ(std::string(texts), "123456789012345");
    EXPECT_STREQ(texts + 16, "1");
    KXCGIConfigDelete(handle);
}

TEST(KXNetCGI, AddressesThatDoNotParseGiveNoHandle) {
    KXCGI_HANDLE handle = reinterpret_cast<KXCGI_HANDLE>(1);
    EXPECT_NE(KXCGIConfigCreate(&handle, "not an address"), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(KXCGIConfigCreate(&handle, "ftp://admin:pw@127.0.0.5:21/"), 0);
    EXPECT_NE(KXCGIConfigCreate(&handle, nullptr), 0);
    EXPECT_EQ(KXCGIConfigDelete(nullptr), 0);
}

// A listening socket on a free port of 127.0.0.1, standing in for a device's
// web service; invalid when one cannot be had.
wire::Fd ListenOnLoopback(int* port) {
    wire::Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    in_addr loopback{};
    if (!server.valid() || !wire::ParseIPv4("127.0.0.1", loopback)) return wire::Fd();
    sockaddr_in address = wire::MakeAddress(loopback, 0);
    socklen_t size = sizeof address;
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
        for (int i = 0; i < 2; ++i) {
            wire::Fd client(::accept(server.get(), nullptr, nullptr));
            std::string head;
            char buffer[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                if (!wire::WaitReadable(client.get(), wire::DeadlineIn(3000))) return;
                ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
                if (n <= 0) return;
                head.append(buffer, static_cast<size_t>(n));
            }
            requests += head;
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
    const std::string url =
        "http://admin:Sup3r@@secret@127.0.0.1:" + std::to_string(port) + "/rmlcgi";
    ASSERT_EQ(KXCGIConfigCreate(&handle, url.c_str()), 0);
    char key[580] = {};
    EXPECT_EQ(KXCGIConfigGetKey(handle, key, 500), 0);
    EXPECT_STREQ(key, "xyz");
    KXCGIConfigDelete(handle);
    device.join();

    EXPECT_EQ(requests.compare(0, 20, "GET /rmlcgi HTTP/1.1"), 0);
    EXPECT_NE(requests.find("Authorization: Digest "), std::string::npos);
    EXPECT_EQ(requests.find("Basic"), std::string::npos);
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
        while (served < kRequests && wire::WaitReadable(server.get(), wire::DeadlineIn(3000))) {
            wire::Fd client(::accept(server.get(), nullptr, nullptr));
            ++connections;
            std::string head;
            char buffer[1024];
            while (served < kRequests) {
                const size_t end = head.find("\r\n\r\n");
                if (end != std::string::npos) {
                    head.erase(0, end + 4);
                    const std::string reply =
                        "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nPasswordKey=xyz\r\n";
                    ::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
                    ++served;
                    continue;
                }
                if (!wire::WaitReadable(client.get(), wire::DeadlineIn(3000))) break;
                const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<size_t>(n));
            }
        }
    });

    for (int i = 0; i < kRequests; ++i) {
        KXCGI_HANDLE handle = nullptr;
        const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                                (i % 2 ? "/rmlcgi/passwordencryption" : "/rmlcgi");
        ASSERT_EQ(KXCGIConfigCreate(&handle, url.c_str()), 0);
        char key[64] = {};
        EXPECT_EQ(KXCGIConfigGetKey(handle, key, sizeof key), 0);
        KXCGIConfigDelete(handle);
    }
    device.join();
    EXPECT_EQ(connections, 1);
}

}  // namespace
