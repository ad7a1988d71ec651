/*
 * Plays a fleet of devices on loopback addresses: up to two TCP listeners per device, one UDP
 * socket that answers search queries, and a provisioning responder when the options ask for it. A
 * single event-loop thread works the listeners, the search socket and the timers, and hands
 * accepted connections to Connections together with the service that talks on them. Device state
 * sits in the slots inherited from Core and is shared under Core's mutex. A change of address or
 * port is stored in the slot first and then posted to the loop, which closes the old listeners and
 * binds again from what the slot holds. Start binds before the loop thread exists, and a simulator
 * that ran and was stopped can't be started again.
 */
#include "Simulator.h"

#include "CgiService.h"
#include "Connections.h"
#include "Core.h"
#include "CoreService.h"
#include "EventLoop.h"
#include "Net.h"
#include "ProbeService.h"
#include "ProvisioningResponder.h"
#include "Wire.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <random>
#include <thread>

namespace devicesim {

namespace {

constexpr int kBlockAttempts = 24;
// Search answers leave in groups of this many per millisecond, as devices
// that answer a broadcast at slightly different times.
constexpr int kAnswersPerMillisecond = 64;
// recvfrom cuts a longer datagram to this length, so the decoder then sees only its beginning.
constexpr size_t kMaxQuery = 2048;

bool ParseLoopback(const std::string& text, in_addr& out) {
    return wire::ParseIPv4(text, out) && wire::IsLoopback(out);
}

// 127.a.b.c -> 127.block.b.c; other addresses stay.
void MoveToBlock(std::string& address, int block) {
    in_addr a{};
    if (!ParseLoopback(address, a)) return;
    uint32_t host = ntohl(a.s_addr);
    host = (host & 0xFF00FFFFu) | (static_cast<uint32_t>(block) << 16);
    a.s_addr = htonl(host);
    address = wire::FormatIPv4(a);
}

void MoveToBlock(Device& d, int block) {
    for (std::string* address : {&d.ip, &d.gateway, &d.dns1, &d.dns2}) MoveToBlock(*address, block);
    // A recorder's channels point at cameras of the same fleet, which move too.
    for (wire::ChannelEntry& channel : d.control.table.channels)
        if (!channel.ip.empty()) MoveToBlock(channel.ip, block);
}

// Raises the soft limit as far as the hard limit permits and reports nothing. If that is still too
// low, the shortage shows later, as a socket that can't be opened.
void RaiseDescriptorLimit(size_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, needed);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Copies the device into the form the provisioning side uses. It reads the slot without locking,
// so the caller must hold Core's mutex; the returned copy may be used after the lock is released.
ProvisioningView ViewOf(const DeviceSlot& slot) {
    const Device& d = slot.device;
    ProvisioningView v;
    v.mac = d.mac;
    v.ip = d.ip;
    v.subnetMask = d.subnetMask;
    v.gateway = d.gateway;
    v.dns1 = d.dns1;
    v.dns2 = d.dns2;
    v.tcpPort = d.tcpPort;
    v.httpPort = d.httpPort;
    v.dhcpMode = d.dhcpMode;
    v.capability = d.capability;
    v.activation = d.activation;
    v.sdkFlag = d.sdkFlag;
    // A rebooting device hears nothing.
    v.faults.silent = d.faults.silent || slot.away;
    v.faults.delayMs = d.faults.slowMs;
    v.faults.echoOtherValues = d.faults.otherValues;
    v.faults.answerOtherMac = d.faults.otherMac;
    v.faults.refuseNetworkConfig = d.faults.refuseNetworkConfig;
    v.faults.moveDelayMs = d.faults.moveDelayMs;
    v.faults.activeDeviceResult = d.faults.activeDeviceResult;
    return v;
}

}  // namespace

class Simulator::Impl : public Core {
public:
    // Core is a base class and so is built before the members: it takes the clock and the log
    // while options is still whole, and slots already has its final size when listeners_ is sized
    // from it. From then on an index means the same device in both vectors.
    Impl(Simulator& owner, std::vector<Device> devices, SimulatorOptions options)
        : Core(std::move(devices), options.clock, options.log),
          owner_(owner),
          options_(std::move(options)),
          listeners_(slots.size()) {
        for (auto& slot : slots) {
            // The factory copy gets the same reboot time and address block as the live device, so
            // the two don't drift apart.
            if (options_.rebootMs)
                slot.device.rebootMs = slot.factory.rebootMs = *options_.rebootMs;
            if (options_.addressBlock) {
                MoveToBlock(slot.device, *options_.addressBlock);
                MoveToBlock(slot.factory, *options_.addressBlock);
            }
        }
    }

    // The loop thread must be joined before the members it uses are destroyed, and destroying a
    // std::thread that is still joinable would end the program.
    ~Impl() override { Stop(); }

    bool Start(std::string& error);
    void Stop();

    // Linear search that gives the first match, or slots.size() when no device has this address;
    // callers must test for that before indexing. The caller holds the mutex.
    size_t IndexOf(const std::string& mac) const {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].device.mac == mac) return i;
        return slots.size();
    }

    // The device's listeners follow its address and ports (loop thread).
    void Move(size_t index) {
        // Returns before the work is done. The task reads the slot when it runs, not when it was
        // posted, so two quick moves both end on the latest address. The caller is gone by then,
        // so a failed bind can only be logged.
        loop_.Post([this, index] {
            CloseListeners(index);
            connections_.ShutdownDevice(index);
            std::string error;
            if (!BindListeners(index, error)) Log(error);
        });
    }

    void Reboot(size_t index) override;

    uint16_t searchPort = 0;
    std::condition_variable changed;  // with Core::mutex: a device came back
    // Search answers scheduled and not yet sent; written on the loop thread.
    std::atomic<size_t> pendingSearchAnswers{0};

private:
    struct Listener {
        wire::Fd fd;
        // Zero means that nothing is registered with the loop.
        uint64_t watch = 0;
    };
    struct DeviceListeners {
        Listener tcp;
        Listener http;
    };
    // Chooses both the traffic counter and the service for an accepted connection.
    enum class Kind { Probe, Web };

    bool BindListener(const std::string& ip, uint16_t port, Kind kind, size_t index, Listener& out,
                      std::string& error);
    bool BindListeners(size_t index, std::string& error);
    void CloseListeners(size_t index);
    void CloseAllListeners();
    void Accept(int listenFd, Kind kind, size_t index);
    bool BindSearchSocket(std::string& error);
    void OnSearchQuery();
    void ComeBack(size_t index);

    Simulator& owner_;
    SimulatorOptions options_;
    EventLoop loop_;
    std::thread loopThread_;
    Connections connections_;
    std::vector<DeviceListeners> listeners_;  // before Start: the caller's; then the loop's
    wire::Fd search_;
    bool droppingSearchAnswers_ = false;  // loop thread: the queue overflowed, not drained since
    std::unique_ptr<ProvisioningResponder> responder_;
    // Start and Stop use this without a lock, so they must not be called at the same time.
    bool running_ = false;
};

bool Simulator::Impl::BindListener(const std::string& ip, uint16_t port, Kind kind, size_t index,
                                   Listener& out, std::string& error) {
    in_addr address{};
    if (!ParseLoopback(ip, address)) return true;  // off loopback: no listener, not an error
    wire::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Lets a device take its port again right after a reboot or move, while connections from
    // before still linger in TIME_WAIT.
    int on = 1;
    sockaddr_in local = wire::MakeAddress(address, port);
    if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd.get(), 128) != 0) {
        error = "cannot listen on " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // The handler needs the plain number, because fd is moved into out below. The number stays
    // valid for as long as the watch exists, since CloseListeners removes the watch before it
    // closes the descriptor.
    const int raw = fd.get();
    out.watch = loop_.Watch(raw, [this, raw, kind, index] { Accept(raw, kind, index); });
    out.fd = std::move(fd);
    return true;
}

bool Simulator::Impl::BindListeners(size_t index, std::string& error) {
    std::string ip;
    uint16_t tcp, http;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const DeviceSlot& slot = slots[index];
        // A device that is away gets no listeners and this counts as success; ComeBack binds them
        // later from the values the slot holds then.
        if (slot.away) return true;
        ip = slot.device.ip;
        tcp = slot.device.tcpPort;
        http = slot.device.httpPort;
    }
    DeviceListeners& l = listeners_[index];
    // A failure on the second port leaves the first listener open. Start closes the whole set in
    // that case before it tries again or gives up.
    return BindListener(ip, tcp, Kind::Probe, index, l.tcp, error) &&
           BindListener(ip, http, Kind::Web, index, l.http, error);
}

void Simulator::Impl::CloseListeners(size_t index) {
    for (Listener* l : {&listeners_[index].tcp, &listeners_[index].http}) {
        // The watch goes before the descriptor: once closed, the number can be handed to an
        // unrelated socket, which the loop would then be watching. Clearing watch makes a second
        // call harmless. Call this on the loop thread, or while that thread isn't running.
        if (l->watch) loop_.Unwatch(l->watch);
        l->watch = 0;
        l->fd.reset();
    }
}

void Simulator::Impl::CloseAllListeners() {
    for (size_t i = 0; i < listeners_.size(); ++i) CloseListeners(i);
}

// Takes connections until accept4 fails, which on this non-blocking listener is the normal end
// once the queue is empty. The accepted sockets don't inherit the non-blocking flag, so the
// services get blocking ones.
void Simulator::Impl::Accept(int listenFd, Kind kind, size_t index) {
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        {
            // Counted before the handover, so the count includes a connection whatever Connections
            // then does with it. The lock is released before the service starts.
            std::lock_guard<std::mutex> lock(mutex);
            DeviceTraffic& traffic = slots[index].traffic;
            ++(kind == Kind::Probe ? traffic.probeConnections : traffic.webConnections);
        }
        if (kind == Kind::Probe)
            connections_.Start(fd, index,
                               [this, index](int c) { ServeProbeSession(*this, c, index); });
        else
            connections_.Start(fd, index, [this, index](int c) { ServeCgi(*this, c, index); });
    }
}

bool Simulator::Impl::BindSearchSocket(std::string& error) {
    // No SO_REUSEADDR: a second simulator on the same search port must fail
    // rather than share the queries.
    wire::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Bound to every interface rather than to one device's address, because one socket hears the
    // queries for the whole fleet. OnSearchQuery discards senders that aren't on loopback.
    sockaddr_in any = wire::MakeAddress(in_addr{htonl(INADDR_ANY)}, options_.searchPort);
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        error = "cannot bind the search port " + std::to_string(options_.searchPort) + ": " +
                std::strerror(errno);
        return false;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size);
    // With a requested port of 0 the system picks one, so the real number is read back for
    // SearchPort.
    searchPort = ntohs(bound.sin_port);
    loop_.Watch(fd.get(), [this] { OnSearchQuery(); });
    search_ = std::move(fd);
    return true;
}

// Drains the socket, and for each valid query collects the answers under the lock, grouped by the
// time they are due. The sending happens later, in one timer per group, so a slow device delays
// neither the others nor the loop.
void Simulator::Impl::OnSearchQuery() {
    uint8_t buffer[kMaxQuery];
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t n = ::recvfrom(search_.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return;
        wire::Frame frame;
        wire::SearchQuery query;
        // Only queries from this machine, and only well-formed ones, are answered.
        if (!wire::IsLoopback(from.sin_addr) ||
            !wire::DecodeDatagram(buffer, static_cast<size_t>(n), frame) ||
            frame.command != wire::Command::SearchQuery || !wire::Decode(frame.payload, query)) {
            continue;
        }

        struct Outgoing {
            in_addr source;
            std::vector<uint8_t> bytes;
        };
        std::map<EventLoop::Time, std::vector<Outgoing>> due;
        const auto now = std::chrono::steady_clock::now();
        int answers = 0;
        size_t dropped = 0;
        // Counted in a local and stored once. No update is lost, because the timers that lower the
        // counter run on this same loop thread.
        size_t pending = pendingSearchAnswers.load();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const DeviceSlot& slot : slots) {
                auto answer = SearchAnswerOf(*this, slot, query.nonce);
                if (!answer) continue;
                // When the queue is full the scan goes on, only counting. Slots are visited in
                // order, so the devices at the end of the list are the ones that go unheard.
                if (pending >= Simulator::kMaxPendingSearchAnswers) {
                    ++dropped;
                    continue;
                }
                ++pending;
                wire::Frame reply;
                reply.command = wire::Command::SearchAnswer;
                reply.payload = wire::Encode(*answer);
                Outgoing out;
                wire::ParseIPv4(slot.device.ip, out.source);
                out.bytes = wire::EncodeFrame(reply);
                // The integer division spreads the fleet: answers 0 to 63 leave at once, 64 to 127
                // after 1 ms, and 200 answers make groups of 64, 64, 64 and 8. A device's own
                // slowness is added on top, so answer 130 from a device with slowMs 500 leaves
                // after 502 ms.
                auto when = now + std::chrono::milliseconds(slot.device.faults.slowMs +
                                                            answers / kAnswersPerMillisecond);
                due[when].push_back(std::move(out));
                ++answers;
            }
        }
        // Stored before the timers are set, so each group subtracts from a total that already
        // includes it.
        pendingSearchAnswers.store(pending);
        Log("search from " + wire::FormatIPv4(from.sin_addr) + ": " + std::to_string(answers) +
            " devices answer");
        // Logged once per overflow, not once per query; the flag clears only when the queue has
        // drained to zero.
        if (dropped && !droppingSearchAnswers_) {
            Log("search answers queue full: dropping answers");
            droppingSearchAnswers_ = true;
        }
        for (auto& [when, group] : due) {
            // The group moves into the timer, which owns the encoded bytes until they are sent,
            // and from is copied because it is local to this pass.
            loop_.At(when, [this, from, group = std::move(group)] {
                const size_t left = pendingSearchAnswers.load() - group.size();
                pendingSearchAnswers.store(left);
                if (left == 0) droppingSearchAnswers_ = false;
                for (const Outgoing& out : group) {
                    // Each answer leaves from its device's own address.
                    SendFrom(search_.get(), from, out.bytes, out.source.s_addr);
                }
            });
        }
    }
}

void Simulator::Impl::Reboot(size_t index) {
    int rebootMs;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(mutex);
        rebootMs = slots[index].device.rebootMs;
        name = Name(slots[index].device);
    }
    Log(name + ": rebooting for " + std::to_string(rebootMs) + " ms");
    // Listeners belong to the loop thread, so the shutdown is posted to it. The reboot time runs
    // from the moment the loop takes up the task, not from this call.
    loop_.Post([this, index, rebootMs] {
        CloseListeners(index);
        connections_.ShutdownDevice(index);
        loop_.At(std::chrono::steady_clock::now() + std::chrono::milliseconds(rebootMs),
                 [this, index] { ComeBack(index); });
    });
}

// Runs on the loop thread when the reboot time is over. Ports changed for the next boot take
// effect here.
void Simulator::Impl::ComeBack(size_t index) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(mutex);
        DeviceSlot& slot = slots[index];
        Device& d = slot.device;
        d.tcpPort = d.nextTcpPort;
        d.httpPort = d.nextHttpPort;
        d.rtspPort = d.nextRtspPort;
        ApplyCoreStateAtBoot(d);
        slot.bootTime = Now();
        // Must come before BindListeners, which does nothing for a device that is still away.
        slot.away = false;
        name =
            Name(d) + " tcp " + std::to_string(d.tcpPort) + " http " + std::to_string(d.httpPort);
    }
    std::string error;
    if (!BindListeners(index, error)) Log(error);
    Log(name + ": back");
    // Notified after the bind, so a waiter woken by this call finds the listeners already
    // attempted.
    changed.notify_all();
}

bool Simulator::Impl::Start(std::string& error) {
    if (running_) return true;
    if (Stopping()) {
        error = "a stopped simulator does not start again";
        return false;
    }
    if (!loop_.valid()) {
        error = "cannot create the event loop";
        return false;
    }
    // Two listeners per device, the most connections allowed at once, and 256 to spare: 1000
    // devices ask for 2256 plus Connections::kMaxOpen.
    RaiseDescriptorLimit(slots.size() * 2 + Connections::kMaxOpen + 256);
    if (!BindSearchSocket(error)) return false;

    std::mt19937 random(std::random_device{}());
    // A random block may already be in use by another process, so it is worth drawing again. Fixed
    // addresses would fail the same way each time and get one try.
    const int attempts = options_.pickFreeAddressBlock ? kBlockAttempts : 1;
    bool bound = false;
    for (int attempt = 0; attempt < attempts && !bound; ++attempt) {
        if (options_.pickFreeAddressBlock) {
            const int block = std::uniform_int_distribution<int>(16, 250)(random);
            // Live and factory addresses move together. A retry needs no undo, because MoveToBlock
            // overwrites the block of the attempt before.
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& slot : slots) {
                MoveToBlock(slot.device, block);
                MoveToBlock(slot.factory, block);
            }
        }
        bound = true;
        // Stops at the first device that can't bind. The listeners opened so far are then closed,
        // so that a failed attempt leaves none behind on the old block.
        for (size_t i = 0; i < slots.size() && bound; ++i) bound = BindListeners(i, error);
        if (!bound) CloseAllListeners();
    }
    if (!bound) {
        search_.reset();
        return false;
    }

    // Set before the responder starts, because Stop does nothing while this is false and is what
    // cleans up if the responder fails.
    running_ = true;
    // Until this line the calling thread owned the listeners; from here they are the loop's.
    loopThread_ = std::thread([this] { loop_.Run(); });
    if (options_.provisioning) {
        responder_ = std::make_unique<ProvisioningResponder>(owner_);
        if (options_.log) responder_->SetLogSink(options_.log);
        if (!responder_->Start()) {
            error = "cannot bind the provisioning port 5000";
            Stop();
            return false;
        }
    }
    Log("playing " + std::to_string(slots.size()) + " devices, search port " +
        std::to_string(searchPort) + (options_.provisioning ? ", provisioning on 5000" : ""));
    // Failed attempts may have left a message although a later block was free.
    error.clear();
    return true;
}

// The order matters. The loop is joined first, so that no new connection can be accepted and the
// listeners can be closed from this thread; only then are the open connections shut down and their
// ends awaited. Since it joins the loop thread, it must not be called from it.
void Simulator::Impl::Stop() {
    if (!running_) return;
    BeginStop();
    if (responder_) responder_->Stop();
    loop_.Quit();
    loopThread_.join();
    CloseAllListeners();
    search_.reset();
    connections_.ShutdownAll();
    connections_.JoinAll();
    running_ = false;
    changed.notify_all();
}

// ---- Simulator -------------------------------------------------------------

Simulator::Simulator(std::vector<Device> devices, SimulatorOptions options)
    : impl_(std::make_unique<Impl>(*this, std::move(devices), std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it. Impl's destructor stops a
// running simulator.
Simulator::~Simulator() = default;

bool Simulator::Start(std::string* error) {
    std::string reason;
    bool ok = impl_->Start(reason);
    // On success this writes an empty string over whatever the caller had there.
    if (error) *error = reason;
    return ok;
}

void Simulator::Stop() {
    impl_->Stop();
}

// Zero until Start has bound the search socket.
uint16_t Simulator::SearchPort() const {
    return impl_->searchPort;
}

size_t Simulator::PendingSearchAnswers() const {
    return impl_->pendingSearchAnswers.load();
}

std::vector<Device> Simulator::Devices() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<Device> devices;
    for (const auto& slot : impl_->slots) devices.push_back(slot.device);
    return devices;
}

std::optional<Device> Simulator::FindDevice(const std::string& mac) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    if (i == impl_->slots.size()) return std::nullopt;
    return impl_->slots[i].device;
}

// False for an unknown device too, so it can't be used to tell whether one exists.
bool Simulator::IsAway(const std::string& mac) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    return i < impl_->slots.size() && impl_->slots[i].away;
}

std::optional<DeviceTraffic> Simulator::TrafficOf(const std::string& mac) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const size_t i = impl_->IndexOf(mac);
    if (i >= impl_->slots.size()) return std::nullopt;
    return impl_->slots[i].traffic;
}

bool Simulator::WaitUntilBack(const std::string& mac, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    if (i == impl_->slots.size()) return false;
    // Returns true at once if the device isn't away, and false when the time runs out. The wait
    // releases the mutex, which ComeBack needs in order to clear the flag, and the condition is
    // tested again after each wakeup.
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return !impl_->slots[i].away; });
}

bool Simulator::UpdateDevice(const std::string& mac, const std::function<void(Device&)>& change) {
    size_t i;
    bool moved;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        i = impl_->IndexOf(mac);
        if (i == impl_->slots.size()) return false;
        DeviceSlot& slot = impl_->slots[i];
        Device& d = slot.device;
        const Device before = d;
        // The callback runs with the mutex held, so it must not call back into the simulator's
        // locking methods such as FindDevice; that would deadlock.
        change(d);
        // Ports set here are the device's ports now, not at the next boot.
        if (d.tcpPort != before.tcpPort) d.nextTcpPort = d.tcpPort;
        if (d.httpPort != before.httpPort) d.nextHttpPort = d.httpPort;
        if (d.rtspPort != before.rtspPort) d.nextRtspPort = d.rtspPort;
        // Only the address and the two ports that have listeners count as a move. A new RTSP port
        // leaves the connections alone.
        moved = d.ip != before.ip || d.tcpPort != before.tcpPort || d.httpPort != before.httpPort;
        if (moved) {
            slot.generation++;
            // Move shuts down the device's connections, so its session count starts again from
            // zero. This happens under the same lock as the change itself.
            slot.sessions = 0;
        }
    }
    if (moved) impl_->Move(i);
    return true;
}

std::vector<ProvisioningView> Simulator::ProvisioningDevices() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<ProvisioningView> views;
    for (const auto& slot : impl_->slots) views.push_back(ViewOf(slot));
    return views;
}

std::optional<ProvisioningView> Simulator::FindProvisioningDevice(const std::string& mac) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    if (i == impl_->slots.size()) return std::nullopt;
    return ViewOf(impl_->slots[i]);
}

bool Simulator::CheckAdminPassword(const std::string& mac, const std::string& user,
                                   const std::string& password) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    if (i == impl_->slots.size()) return false;
    Device& d = impl_->slots[i].device;
    // A device that supports activation accepts no password until it is activated; one without
    // that feature goes straight to the user check. The user must also be in group 0.
    if (IsActivationSupported(d) && !IsActivated(d)) return false;
    const DeviceUser* u = FindUser(d, user);
    return u && u->group == 0 && u->password == password;
}

// Makes its checks before the first assignment, so a refused change leaves the device untouched.
// For the address, gateway and mask an empty string means keep. The DNS fields are optional
// instead: unset means keep, while a value is stored unchecked, even an empty one.
bool Simulator::ApplyNetworkChange(const std::string& mac, const NetworkChange& change) {
    size_t i;
    bool moved;
    std::string line;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        i = impl_->IndexOf(mac);
        if (i == impl_->slots.size() || impl_->slots[i].away) return false;
        in_addr a{};
        for (const std::string* text : {&change.ip, &change.gateway, &change.subnetMask})
            if (!text->empty() && !wire::ParseIPv4(*text, a)) return false;
        // Two devices on one address would fight over its ports.
        for (size_t j = 0; j < impl_->slots.size(); ++j)
            if (j != i && !change.ip.empty() && impl_->slots[j].device.ip == change.ip)
                return false;

        DeviceSlot& slot = impl_->slots[i];
        Device& d = slot.device;
        const std::string oldIp = d.ip;
        if (!change.ip.empty()) d.ip = change.ip;
        if (!change.gateway.empty()) d.gateway = change.gateway;
        if (!change.subnetMask.empty()) d.subnetMask = change.subnetMask;
        if (change.dns1) d.dns1 = *change.dns1;
        if (change.dns2) d.dns2 = *change.dns2;
        if (change.dhcpMode) d.dhcpMode = *change.dhcpMode;
        // Listeners depend on the address alone here, so a new gateway or mask doesn't cut
        // connections. Sending the device its present address isn't a move either.
        moved = d.ip != oldIp;
        if (moved) {
            slot.generation++;
            slot.sessions = 0;
        }
        line = d.mac + ": network settings changed, address " + oldIp + " -> " + d.ip;
    }
    impl_->Log(line);
    if (moved) impl_->Move(i);
    return true;
}

ActivationOutcome Simulator::ActivateDevice(const std::string& mac,
                                            const std::string& adminPassword) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    if (i == impl_->slots.size()) return ActivationOutcome::Refused;
    Device& d = impl_->slots[i].device;
    if (!IsActivationSupported(d)) return ActivationOutcome::Refused;
    if (IsActivated(d)) return ActivationOutcome::AlreadyActivated;
    // The password must have 1 to 95 characters and also meet the device's own rule.
    if (adminPassword.empty() || adminPassword.size() >= 96 || !MeetsPasswordRule(d, adminPassword))
        return ActivationOutcome::Refused;
    DeviceUser* admin = FindUser(d, "admin");
    if (!admin) {
        d.users.insert(d.users.begin(), DeviceUser{"admin", "", 0, {}, 0, {}});
        CompleteDevice(d);
        // Taken only now, because inserting into the vector invalidates earlier pointers into it.
        admin = &d.users.front();
    }
    admin->password = adminPassword;
    // Sets one bit and keeps the others, so 0x1 becomes 0x3.
    d.activation |= 0x2;
    impl_->Log(Core::Name(d) + ": activated");
    return ActivationOutcome::Activated;
}

bool Simulator::SetSecurityQuestions(const std::string& mac,
                                     const std::array<SecurityAnswer, 3>& answers) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    // An unknown device and one not yet activated both give false, with nothing stored.
    if (i == impl_->slots.size() || !IsActivated(impl_->slots[i].device)) return false;
    impl_->slots[i].device.securityAnswers = answers;
    impl_->Log(Core::Name(impl_->slots[i].device) + ": security questions set");
    return true;
}

bool Simulator::SetRecoveryMail(const std::string& mac, const std::string& mail) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t i = impl_->IndexOf(mac);
    if (i == impl_->slots.size() || !IsActivated(impl_->slots[i].device)) return false;
    // Stored as given: the form isn't checked, and an empty string replaces the earlier address.
    impl_->slots[i].device.recoveryMail = mail;
    impl_->Log(Core::Name(impl_->slots[i].device) + ": recovery mail set");
    return true;
}

}  // namespace devicesim
