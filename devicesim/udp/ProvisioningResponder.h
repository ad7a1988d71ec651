#pragma once

// The device side of the "ORVEKA.*" UDP provisioning protocol: one socket on
// the device port answers for every device of a ProvisioningHost, to the
// program's reply port.
//
// Safety: the simulator plays devices on this machine only. Datagrams from
// outside 127.0.0.0/8 are ignored, and an answer goes out only to a loopback
// address.

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProvisioningHost.h"

namespace devicesim {

struct ProvisioningResponderOptions {
    uint16_t devicePort = 5000;
    uint16_t replyPort = 5001;
    // Address the socket is bound to. 0.0.0.0 also receives the loopback
    // broadcast (127.255.255.255) that the program is pointed at in tests.
    std::string bindAddress = "0.0.0.0";
    // Where answers go: empty means the sender's address. Must be a loopback
    // address (127.255.255.255 plays a broadcast answer).
    std::string replyAddress;
    // Activation cipher: 16 characters of IV, then 16 of key. Empty means the
    // build setting.
    std::string activationKeyMaterial;
};

class ProvisioningResponder {
public:
    // Answers of slow devices wait in one queue. Past this many, a new answer
    // is dropped, as a device whose send queue is full drops datagrams: a
    // flood of requests must not turn into a flood of memory.
    static constexpr size_t kMaxPendingAnswers = 1024;

    // Receives the lines the responder logs; never given a password, key,
    // answer or mail address.
    using LogSink = std::function<void(const std::string&)>;

    explicit ProvisioningResponder(ProvisioningHost& host,
                                   ProvisioningResponderOptions options = {});
    ProvisioningResponder(ProvisioningHost& host, uint16_t devicePort, uint16_t replyPort);
    ~ProvisioningResponder();

    ProvisioningResponder(const ProvisioningResponder&) = delete;
    ProvisioningResponder& operator=(const ProvisioningResponder&) = delete;

    // Set before Start.
    void SetLogSink(LogSink sink);

    // Binds the socket and starts the receiving thread. False (and nothing
    // started) when the options are unusable or the bind fails. Starting a
    // running responder returns true and changes nothing.
    bool Start();
    // Stops the thread and closes the socket; answers still waiting (slow
    // devices) and moves not yet made (late movers) are dropped. Start may be
    // called again afterwards.
    void Stop();
    bool IsRunning() const { return m_running.load(); }
    // Answers of slow devices waiting to go out.
    size_t PendingAnswers() const { return m_pendingAnswers.load(); }

private:
    void Run();

    ProvisioningHost& m_host;
    ProvisioningResponderOptions m_options;
    LogSink m_log;
    int m_socket = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<size_t> m_pendingAnswers{0};
    std::thread m_thread;
};

}  // namespace devicesim

namespace devicesim {

// The answers (and the host's changes) one datagram gives, as the responder's
// thread would make them, without a socket: for the tests and fuzz targets
// that reach the datagram handling directly. A late mover moves at once.
// keyMaterial as in the options (32 characters); with any other length
// nothing is answered.
std::vector<std::vector<uint8_t>> AnswerProvisioningDatagram(ProvisioningHost& host,
                                                             const std::string& keyMaterial,
                                                             const uint8_t* data, size_t size);

// Sends bytes to `to` from the address source when it is not 0: a socket
// bound to every address then names a device's own address as the sender,
// as a real device's datagram does.
ssize_t SendFrom(int socket, const sockaddr_in& to, const std::vector<uint8_t>& bytes,
                 in_addr_t source);

}  // namespace devicesim
