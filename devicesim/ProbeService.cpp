/*
 * Plays the device side of one session: it greets with a fresh nonce, checks a login proof made
 * over that nonce, then answers requests one at a time until the client leaves, the device reboots
 * or the simulator stops. ServeProbeSession drives this and passes ordinary requests to Dispatch
 * under core.mutex; the Reply that comes back says through its After value whether the session
 * goes on, closes or reboots the device. Pauses, socket writes and core.Reboot run with the lock
 * released, so one slow device does not hold up the others. As the device may change between two
 * requests, the generation noted at login is compared again under the lock. Live streams and
 * upgrades go to their own services, and the answer to a device search is built here too.
 */
#include "ProbeService.h"

#include "ConfigArchive.h"
#include "CoreProtocol.h"
#include "CoreService.h"
#include "LiveProtocol.h"
#include "LiveService.h"
#include "LogText.h"
#include "Net.h"
#include "Payload.h"
#include "ServiceReply.h"
#include "UpgradeService.h"
#include "Wire.h"
#include "libprobe.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace devicesim {

namespace {

// Bounds the wait for the login frame, the reading of a request once its first bytes are there,
// and each write. Waiting for a request to begin has no such limit.
constexpr int kHandshakeMs = 10000;
// A session waits for its next request in slices so it notices a stop.
constexpr int kIdleSliceMs = 1000;
// Used in both directions: a longer model is cut when the record is read and refused when it is
// written.
constexpr size_t kMaxModelText = 127;  // what a search record's model field holds

// Reads four bytes, lowest first, whatever the host's byte order: 2C 01 00 00 gives 300. Nothing
// is checked here, so offset + 4 must lie within b; SetConfig compares the record's size before it
// calls this.
int32_t GetI32(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[offset + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// The inverse of GetI32, with the same precondition on offset. The shift is done on the unsigned
// value, so a negative number is written as its two's complement bytes.
void PutI32(std::vector<uint8_t>& b, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Low byte first: 2A 02 gives 0x022A, which is 554. Both bytes must lie within b.
uint16_t GetU16(const std::vector<uint8_t>& b, size_t offset) {
    return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

void PutU16(std::vector<uint8_t>& b, size_t offset, uint16_t v) {
    b[offset] = static_cast<uint8_t>(v);
    b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// A NUL-terminated text inside a fixed field; nothing when it has no NUL.
bool FieldText(const uint8_t* field, size_t size, std::string& out) {
    // The search stops at the field's end, so a text without a NUL cannot run on into the bytes
    // behind it. On failure out keeps what it had; a field that starts with NUL succeeds with an
    // empty text, so callers that need a value test for that themselves.
    const void* nul = std::memchr(field, 0, size);
    if (!nul) return false;
    out.assign(reinterpret_cast<const char*>(field), static_cast<const uint8_t*>(nul) - field);
    return true;
}

// A text that does not parse as an IPv4 address counts as not loopback.
bool IsLoopbackText(const std::string& ip) {
    in_addr a{};
    return wire::ParseIPv4(ip, a) && wire::IsLoopback(a);
}

// For the log line of a login; a socket whose peer cannot be read gives "?" rather than failing
// the session.
std::string PeerAddress(int fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "?";
    return wire::FormatIPv4(peer.sin_addr);
}

// ---- login -------------------------------------------------------------------

int Login(Core& core, DeviceSlot& slot, const wire::Nonce& nonce, const wire::LoginRequest& request,
          wire::LoginReply& reply) {
    // The caller holds core.mutex, since this changes the user's failure count and the slot's
    // session count. The order of the checks decides which error a client sees, and an early
    // return leaves both counts as they were.
    Device& d = slot.device;
    if (d.faults.loginError != 0) return d.faults.loginError;
    // A device waiting for activation has no password anyone could know.
    if (IsActivationSupported(d) && !IsActivated(d)) return PROBE_ERR_OTHER;
    DeviceUser* user = FindUser(d, request.user);
    if (!user) return PROBE_ERR_NO_USER;
    const auto now = std::chrono::steady_clock::now();
    // Tested before the proof, so even the right password is turned away until the time is up, and
    // attempts made meanwhile neither count nor extend the lock.
    if (now < user->lockedUntil) return PROBE_ERR_LOCKED;

    // A keyed proof is made with the device's password key; a device without
    // one cannot check it. Unkeyed logins are accepted from older clients.
    bool match = false;
    if (!request.keyed || !d.passwordKey.empty()) {
        const std::string key = request.keyed ? d.passwordKey : std::string();
        // The password itself is not sent: the device makes the same proof from the nonce of this
        // session, the key and the password it holds, and compares. A keyed request to a device
        // without a key skips this, leaves match false and so counts as a wrong password.
        match = wire::ProofEquals(wire::LoginProof(nonce, key, user->password), request.proof);
    }
    if (!match) {
        // With lockAfterFailures at 5, the fifth wrong proof in a row sets the lock but is still
        // answered as a wrong password; the sixth attempt is the first to hear that the user is
        // locked. The count restarts at 0, so after the lock runs out the user has five attempts
        // again.
        if (++user->failures >= d.lockAfterFailures) {
            user->failures = 0;
            user->lockedUntil = now + std::chrono::milliseconds(d.lockMs);
            core.Log(Core::Name(d) + ": user " + platform::LogText(request.user) + " locked");
        }
        return PROBE_ERR_PASSWORD;
    }
    // Comes after the proof, so a client with a wrong password does not learn that the device is
    // full. A correct login refused here does not clear the earlier failures.
    if (slot.sessions >= d.maxSessions) return PROBE_ERR_BUSY;
    user->failures = 0;
    slot.sessions++;
    reply.serial = d.serial;
    reply.channels = d.channels;
    reply.deviceClass = static_cast<uint8_t>(d.deviceClass);
    // These are the ports in use now, not those written for the next boot.
    reply.tcpPort = d.tcpPort;
    reply.httpPort = d.httpPort;
    return 0;
}

// ---- configuration records -----------------------------------------------------

Reply GetConfig(DeviceSlot& slot, const wire::ConfigRequest& request) {
    // The caller holds core.mutex. Each record is made as a copy and filled in there, so reading
    // changes nothing on the device.
    const Device& d = slot.device;
    if (d.faults.refuseRecords.count(request.command)) return Refused();
    Reply reply;
    switch (request.command) {
        case PROBE_CFG_PORTS:
            reply.payload = d.portsRecord;
            // The next-boot ports go in, so a client that has just written new ports reads them
            // back at once, although the device still listens on the old ones. Whatever the stored
            // record has in these two fields is overwritten.
            PutI32(reply.payload, PROBE_CFG_PORTS_HTTP, d.nextHttpPort);
            PutI32(reply.payload, PROBE_CFG_PORTS_TCP, d.nextTcpPort);
            return reply;
        case PROBE_CFG_RTSP:
            reply.payload = d.rtspRecord;
            PutU16(reply.payload, PROBE_CFG_RTSP_PORT, d.nextRtspPort);
            return reply;
        case PROBE_CFG_MODEL:
            reply.payload.assign(PROBE_CFG_MODEL_SIZE, 0);
            // Bit 0 is what SetConfig demands of a model write; the fault clears it on reading
            // while the model text stays right.
            PutI32(reply.payload, PROBE_CFG_MODEL_FLAGS, d.faults.modelUnconfirmed ? 0 : 1);
            std::memcpy(reply.payload.data() + PROBE_CFG_MODEL_TEXT, d.model.data(),
                        std::min(d.model.size(), kMaxModelText));
            return reply;
        default:
            return Refused();
    }
}

// Takes the full 32-bit value, so that it is judged before the cast to 16 bits: 65616 is refused
// here, where the cast alone would turn it into port 80.
bool ValidPort(int32_t port) {
    return port > 0 && port <= 65535;
}

Reply SetConfig(Core& core, DeviceSlot& slot, const wire::ConfigRequest& request) {
    // Each case checks the whole record before it changes anything, so a refused write leaves the
    // device as it was.
    Device& d = slot.device;
    if (d.faults.refuseRecords.count(request.command)) return Refused();
    const std::vector<uint8_t>& data = request.data;
    switch (request.command) {
        case PROBE_CFG_PORTS: {
            // The size must be known before the fields are read, since GetI32 does not check its
            // offset.
            if (data.size() != PROBE_CFG_PORTS_SIZE) return Refused();
            int32_t http = GetI32(data, PROBE_CFG_PORTS_HTTP);
            int32_t tcp = GetI32(data, PROBE_CFG_PORTS_TCP);
            if (!ValidPort(http) || !ValidPort(tcp) || http == tcp) return Refused();
            // Placed after the checks: under this fault a bad record is still refused, while a
            // good one is answered as accepted and then dropped.
            if (d.faults.otherValues) return Reply{};
            // The client's bytes are kept whole, so fields this code does not interpret read back
            // as written. The ports are held in the next-boot members, and GetConfig fills them in
            // from there.
            d.portsRecord = data;
            d.nextHttpPort = static_cast<uint16_t>(http);
            d.nextTcpPort = static_cast<uint16_t>(tcp);
            core.Log(Core::Name(d) + ": ports " + std::to_string(tcp) + "/" + std::to_string(http) +
                     " from the next boot");
            return Reply{};
        }
        case PROBE_CFG_RTSP: {
            if (data.size() != PROBE_CFG_RTSP_SIZE) return Refused();
            uint16_t rtsp = GetU16(data, PROBE_CFG_RTSP_PORT);
            // Zero is the one value to refuse, as a 16-bit field cannot hold anything above 65535.
            if (rtsp == 0) return Refused();
            if (d.faults.otherValues) return Reply{};
            d.rtspRecord = data;
            d.nextRtspPort = rtsp;
            return Reply{};
        }
        case PROBE_CFG_MODEL: {
            std::string model;
            // The size test has to stay first: the tests after it read at fixed offsets and rely
            // on the data being that long. The write also needs the device's own capability bit
            // and bit 0 of the record's flags, and a text of 1 to 127 bytes that ends inside its
            // field.
            if (data.size() != PROBE_CFG_MODEL_SIZE || !(d.capability & 0x1) ||
                !(GetI32(data, PROBE_CFG_MODEL_FLAGS) & 1) ||
                !FieldText(data.data() + PROBE_CFG_MODEL_TEXT, PROBE_CFG_MODEL_TEXT_SIZE, model) ||
                model.empty() || model.size() > kMaxModelText) {
                return Refused();
            }
            if (d.faults.otherValues) return Reply{};
            // Unlike the ports, the model changes at once and shows in the next search answer.
            d.model = model;
            core.Log(Core::Name(d) + ": model is now " + platform::LogText(model));
            return Reply{};
        }
        default:
            return Refused();
    }
}

// ---- users ------------------------------------------------------------------

Reply Users(const DeviceSlot& slot) {
    // The reply is the users' table entries laid end to end, in the order the device holds them,
    // so a device without users gives an empty payload.
    Reply reply;
    for (const DeviceUser& user : slot.device.users) {
        std::vector<uint8_t> entry = user.entry;
        // The name goes into a copy of the entry, whose name field is kept zero. Copying at most
        // one byte less than the field leaves a final NUL even after a name that was cut. The
        // password field stays zero, so passwords are not given out.
        std::memcpy(entry.data() + PROBE_UE_NAME, user.name.data(),
                    std::min(user.name.size(), static_cast<size_t>(PROBE_UE_NAME_SIZE - 1)));
        reply.payload.insert(reply.payload.end(), entry.begin(), entry.end());
    }
    return reply;
}

Reply ModifyUser(Core& core, DeviceSlot& slot, const wire::ModifyUserRequest& request) {
    Device& d = slot.device;
    if (request.operation != PROBE_USER_OP_CHANGE_PASSWORD) return Refused();
    std::string newName, oldName, newPassword, oldPassword;
    // Both entries must name the same user, so this operation cannot rename one. A field without a
    // NUL is refused before its text is used.
    if (!FieldText(request.newEntry.data() + PROBE_UE_NAME, PROBE_UE_NAME_SIZE, newName) ||
        !FieldText(request.oldEntry.data() + PROBE_UE_NAME, PROBE_UE_NAME_SIZE, oldName) ||
        !FieldText(request.newEntry.data() + PROBE_UE_PASSWORD, PROBE_UE_PASSWORD_SIZE,
                   newPassword) ||
        !FieldText(request.oldEntry.data() + PROBE_UE_PASSWORD, PROBE_UE_PASSWORD_SIZE,
                   oldPassword) ||
        newName != oldName) {
        return Refused();
    }
    DeviceUser* user = FindUser(d, newName);
    // Being logged in is not enough: the old password is compared again. The new one must not be
    // empty, even on a device without a password rule.
    if (!user || oldPassword != user->password || newPassword.empty() ||
        !MeetsPasswordRule(d, newPassword)) {
        return Refused();
    }
    if (d.faults.otherValues) return Reply{};
    user->password = newPassword;
    // The rest of the entry is taken from the client, then name and password are blanked again.
    // Users copies this entry into its reply, so without the second memset it would hand out the
    // password.
    user->entry = request.newEntry;
    std::memset(user->entry.data() + PROBE_UE_NAME, 0, PROBE_UE_NAME_SIZE);
    std::memset(user->entry.data() + PROBE_UE_PASSWORD, 0, PROBE_UE_PASSWORD_SIZE);
    core.Log(Core::Name(d) + ": password of " + platform::LogText(newName) + " changed");
    return Reply{};
}

// ---- everything else ---------------------------------------------------------

std::string InfoVersionText(const Device& d) {
    // Takes the first eight digits and skips everything else: a release time of "2024-03-15
    // 10:20:30" gives "20240315". With fewer digits the date is just shorter.
    std::string date;
    for (char c : d.releaseTime)
        if (c >= '0' && c <= '9' && date.size() < 8) date += c;
    return d.version + " Build:" + date;
}

void RestoreDefaults(DeviceSlot& slot, uint32_t flags) {
    Device& d = slot.device;
    const Device& f = slot.factory;
    // These three go back whatever the flags say. The ports survive the reset of the record bytes,
    // because they are held in the next-boot members that GetConfig writes over them.
    d.settings = f.settings;
    d.portsRecord = f.portsRecord;
    d.rtspRecord = f.rtspRecord;
    if (flags & PROBE_DEFAULTS_KEEP_NETWORK) return;
    // Everything back as it left the factory: address, ports, accounts, activation.
    d.ip = f.ip;
    d.subnetMask = f.subnetMask;
    d.gateway = f.gateway;
    d.dns1 = f.dns1;
    d.dns2 = f.dns2;
    d.dhcpMode = f.dhcpMode;
    // Set for the next boot, as for ports written through the records; the caller asks for a
    // reboot after this, so they take effect there.
    d.nextTcpPort = f.tcpPort;
    d.nextHttpPort = f.httpPort;
    d.nextRtspPort = f.rtspPort;
    d.users = f.users;
    d.activation = f.activation;
    // Emptied rather than copied from the factory state, so recovery data given with the fleet
    // does not come back.
    d.securityAnswers = {};
    d.recoveryMail.clear();
}

Reply Dispatch(Core& core, size_t index, const wire::Frame& request) {
    // The caller holds core.mutex throughout, so this must neither wait nor touch the socket; it
    // only says through After what the session does next. In the switch, break means the payload
    // did not decode and leads to the bad-request answer at the end, while a return is a finished
    // answer.
    DeviceSlot& slot = core.slots[index];
    Device& d = slot.device;
    if (wire::IsControlCodeCommand(static_cast<uint16_t>(request.command))) {
        Reply reply = ServeControlCode(core, index, request);
        // Logged when the request is taken, before a slow device's pause: a
        // test knows from it that the caller now waits on the answer.
        core.Log(Core::Name(d) + ": control code " +
                 std::to_string(static_cast<uint16_t>(request.command) - wire::kCoreOpen) + " -> " +
                 std::to_string(reply.status));
        return reply;
    }
    // The names are the texts a fleet lists in refuseCommands, so they must match its spelling
    // exactly.
    const auto refuses = [&](const char* name) { return d.faults.refuseCommands.count(name) > 0; };
    switch (request.command) {
        case wire::Command::Logout:
            return Reply{wire::kOk, {}, After::Close};
        case wire::Command::GetConfig: {
            wire::ConfigRequest r;
            if (!wire::Decode(request.payload, r)) break;
            return GetConfig(slot, r);
        }
        case wire::Command::SetConfig: {
            wire::ConfigRequest r;
            if (!wire::Decode(request.payload, r)) break;
            return SetConfig(core, slot, r);
        }
        case wire::Command::GetInfoText: {
            wire::PayloadReader r(request.payload);
            int32_t item = r.i32();
            // Wants the payload used up exactly: one that is too long is a bad request, not one
            // with ignorable extra bytes.
            if (!r.done()) break;
            if (item != PROBE_INFO_VERSION) return Refused();
            std::string text = InfoVersionText(d);
            return Reply{wire::kOk, std::vector<uint8_t>(text.begin(), text.end()),
                         After::Continue};
        }
        case wire::Command::ExportConfig:
            if (refuses("export")) return Refused();
            return Reply{wire::kOk, ExportConfiguration(d), After::Continue};
        case wire::Command::ImportConfig: {
            wire::ImportRequest r;
            if (!wire::Decode(request.payload, r)) break;
            // The fault is tested first, so a device set to refuse does not run the import at all.
            if (refuses("import") || !ImportConfiguration(r.data, d)) {
                core.Log(Core::Name(d) + ": configuration file refused");
                return Refused();
            }
            core.Log(Core::Name(d) + ": configuration loaded");
            // The client decides whether the device reboots after an import; restoring defaults
            // below always does.
            return Reply{wire::kOk, {}, r.rebootAfter ? After::Reboot : After::Continue};
        }
        case wire::Command::GetUsers:
            if (!request.payload.empty()) break;
            if (refuses("users")) return Refused();
            return Users(slot);
        case wire::Command::ModifyUser: {
            wire::ModifyUserRequest r;
            if (!wire::Decode(request.payload, r)) break;
            if (refuses("modifyUser")) return Refused();
            return ModifyUser(core, slot, r);
        }
        case wire::Command::Reboot:
            if (!request.payload.empty()) break;
            if (refuses("reboot")) return Refused();
            return Reply{wire::kOk, {}, After::Reboot};
        case wire::Command::RestoreDefaults: {
            wire::PayloadReader r(request.payload);
            uint32_t flags = r.u32();
            if (!r.done()) break;
            if (refuses("defaults")) return Refused();
            RestoreDefaults(slot, flags);
            core.Log(Core::Name(d) + ": default settings restored");
            return Reply{wire::kOk, {}, After::Reboot};
        }
        default:
            // An unknown command keeps the session open, so a client can try one and go on; a
            // known command with a malformed payload ends it.
            return Reply{wire::kUnknownCommand, {}, After::Continue};
    }
    // A request that does not decode: answer it, then end the session.
    return Reply{wire::kBadRequest, {}, After::Close};
}

bool Send(int fd, wire::Command command, uint32_t tag, int32_t status,
          std::vector<uint8_t> payload) {
    // The tag is the caller's to choose: answers carry the request's own, by which a client can
    // match them, and the greeting uses 0.
    wire::Frame frame;
    frame.command = command;
    frame.tag = tag;
    frame.status = status;
    frame.payload = std::move(payload);
    return wire::WriteFrame(fd, frame, wire::DeadlineIn(kHandshakeMs)) == wire::IoResult::Ok;
}

// Waits for the next request; false when the session is over.
bool NextRequest(Core& core, int fd, wire::Frame& frame) {
    for (;;) {
        if (core.Stopping()) return false;
        // A slice that passes without data just starts the next round, so an idle client is kept
        // for as long as it likes while a stop is noticed within about a second. Once data is
        // there, the whole frame has to arrive within the handshake time.
        if (!wire::WaitReadable(fd, wire::DeadlineIn(kIdleSliceMs))) continue;
        return wire::ReadFrame(fd, frame, wire::DeadlineIn(kHandshakeMs)) == wire::IoResult::Ok;
    }
}

}  // namespace

// Incoming bytes are read and dropped so that the client's close can be seen behind them. The
// fault is not looked at again: clearing it does not free a connection already held, which lasts
// until the client leaves or the simulator stops.
void HoldSilently(Core& core, int fd) {
    uint8_t sink[512];
    while (!core.Stopping()) {
        if (!wire::WaitReadable(fd, wire::DeadlineIn(kIdleSliceMs))) continue;
        ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        // Zero is the client's orderly close. EAGAIN and EINTR mean there was nothing to take this
        // time, so the wait goes on; other errors end the hold.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

// Takes no lock itself, so the caller must hold core.mutex while slot is read. No value means the
// device does not answer the search: it is rebooting, set silent, or has been given an address
// outside loopback, where the simulator cannot be reached.
std::optional<wire::SearchAnswer> SearchAnswerOf(const Core& core, const DeviceSlot& slot,
                                                 uint32_t nonce) {
    const Device& d = slot.device;
    if (slot.away || d.faults.silent || !IsLoopbackText(d.ip)) return std::nullopt;
    wire::SearchAnswer a;
    a.nonce = nonce;
    a.ip = d.ip;
    a.tcpPort = d.tcpPort;
    a.subnetMask = d.subnetMask;
    a.gateway = d.gateway;
    a.mac = d.faults.otherMac ? OtherMac(d.mac) : d.mac;
    a.deviceType = d.deviceType;
    a.customerCode = d.customerCode;
    a.capability = d.capability;
    a.dns1 = d.dns1;
    a.dns2 = d.dns2;
    a.model = d.model;
    a.cloudId = d.cloudId;
    a.version = d.version;
    a.deviceClass = static_cast<int32_t>(d.deviceClass);
    // The device's clock at this moment, whereas startTime below is when it last booted; both are
    // UTC texts in the same form.
    a.deviceTime = Core::FormatTime(core.Now());
    a.releaseTime = d.releaseTime;
    a.startTime = Core::FormatTime(slot.bootTime);
    a.dhcpMode = d.dhcpMode;
    a.httpPort = d.httpPort;
    a.onvifPort = d.onvifPort;
    a.activation = d.activation;
    a.passwordRule = d.passwordRule.enabled ? 1 : 0;
    a.sdkFlag = d.sdkFlag;
    return a;
}

void ServeProbeSession(Core& core, int fd, size_t index) {
    int slowMs = 0;
    std::string silentName;
    {
        // The faults and the name are copied out under the lock, because the wait that follows
        // must run without it. A slowMs of -1 stands for silent.
        std::lock_guard<std::mutex> lock(core.mutex);
        const DeviceSlot& slot = core.slots[index];
        if (slot.away) return;
        if (slot.device.faults.silent) {
            // Fall through below, outside the lock.
            slowMs = -1;
            silentName = Core::Name(slot.device);
        } else {
            slowMs = slot.device.faults.slowMs;
        }
    }
    if (slowMs < 0) {
        // Said when the connection is taken, so that a test knows a caller
        // now waits on this device.
        core.Log(silentName + ": session held without an answer (fault mode)");
        return HoldSilently(core, fd);
    }
    // This delay is the one seen when the connection was taken, and it applies to the greeting and
    // to the login answer. Later requests read the fault afresh.
    if (!core.Pause(slowMs)) return;

    // A new nonce for every connection ties the login proof to this session, so a proof recorded
    // from another one does not match.
    const wire::Nonce nonce = wire::RandomNonce();
    wire::Hello hello{nonce};
    if (!Send(fd, wire::Command::Hello, 0, wire::kOk, wire::Encode(hello))) return;

    wire::Frame frame;
    wire::LoginRequest request;
    // Nobody has logged in yet, so the frame is held to the smaller login payload limit. Anything
    // but a well-formed login closes the connection without an answer.
    if (wire::ReadFrame(fd, frame, wire::DeadlineIn(kHandshakeMs), wire::kMaxLoginPayload) !=
            wire::IoResult::Ok ||
        frame.command != wire::Command::Login || !wire::Decode(frame.payload, request)) {
        return;
    }
    if (!core.Pause(slowMs)) return;

    wire::LoginReply reply;
    uint64_t generation = 0;
    int code;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        DeviceSlot& slot = core.slots[index];
        name = Core::Name(slot.device);
        code = slot.away ? PROBE_ERR_CONNECT : Login(core, slot, nonce, request, reply);
        // Read under the same lock as the login, so a reboot right afterwards shows as a changed
        // generation at the first request.
        generation = slot.generation;
    }
    core.Log(name + ": login " + platform::LogText(request.user) + " from " + PeerAddress(fd) +
             (code == 0 ? ": ok" : ": error " + std::to_string(code)));
    if (!Send(fd, wire::Command::Login, frame.tag, code,
              code == 0 ? wire::Encode(reply) : std::vector<uint8_t>())) {
        code = PROBE_ERR_CONNECT;
    }

    int requests = 0;
    while (code == 0 && NextRequest(core, fd, frame)) {
        ++requests;
        // Handled ahead of the lock, because ServeLive runs without it and checks the generation
        // for itself. This also puts live requests ahead of the drop fault below.
        if (static_cast<uint16_t>(frame.command) == wire::kLiveOpen) {
            // A live stream takes the session over until the viewer goes.
            ServeLive(core, index, generation, fd, frame, request.keyed);
            break;
        }
        Reply answer;
        int dropAfter = 0;
        const bool upgrade = wire::IsUpgradeCommand(static_cast<uint16_t>(frame.command));
        {
            std::lock_guard<std::mutex> lock(core.mutex);
            DeviceSlot& slot = core.slots[index];
            // Ends the session without an answer if the device has rebooted or moved since the
            // login, so an old session cannot act on the device in its new state.
            if (slot.away || slot.generation != generation) break;
            dropAfter = slot.device.faults.dropAfterRequests;
            // Read for each request, so tests can change the delay in mid-session. Control codes
            // add their own: 200 ms for the device and 300 ms for its control codes hold the
            // answer 500 ms.
            slowMs = slot.device.faults.slowMs;
            if (wire::IsControlCodeCommand(static_cast<uint16_t>(frame.command)))
                slowMs += slot.device.control.faults.slowMs;
            if (!upgrade && (dropAfter == 0 || requests < dropAfter)) {
                answer = Dispatch(core, index, frame);
                // Marked under the same lock as the command that asked for the reboot, so no other
                // session can be served in between; the reboot itself follows once the answer has
                // gone.
                if (answer.after == After::Reboot) MarkAway(slot);
            }
        }
        // With dropAfterRequests at 3, two requests are answered; the third is read but not
        // carried out, and the connection closes without a reply.
        if (dropAfter != 0 && requests >= dropAfter) {
            core.Log(name + ": session dropped (fault mode)");
            break;
        }
        if (upgrade) {
            // Upgrade sessions take the lock themselves: a transfer takes a while.
            answer = ServeUpgradeFrame(core, index, generation, fd, frame);
            if (answer.after == After::Reboot) {
                std::lock_guard<std::mutex> lock(core.mutex);
                DeviceSlot& slot = core.slots[index];
                // The lock was free during the transfer, so another session may have rebooted or
                // moved the device meanwhile. That reboot stands, and this session just closes
                // rather than start a second one.
                if (slot.generation != generation) answer.after = After::Close;
                else MarkAway(slot);
            }
        }
        // A late answer is said when it is held and again just before it goes,
        // so that a test can order what its side did meanwhile.
        char request[8];
        // The code prints as six characters, such as 0x0201, which with the NUL fits the buffer.
        std::snprintf(request, sizeof request, "0x%04x", static_cast<unsigned>(frame.command));
        if (slowMs > 0)
            core.Log(name + ": answer to request " + request + " held " + std::to_string(slowMs) +
                     " ms (fault mode)");
        bool sent = core.Pause(slowMs);
        if (sent && slowMs > 0)
            core.Log(name + ": held answer to request " + request + " goes out");
        sent = sent && Send(fd, frame.command, frame.tag, answer.status, std::move(answer.payload));
        if (answer.after == After::Reboot) {
            // Marked away above: it must come back whether the reply got out or not.
            core.Reboot(index);
            break;
        }
        if (!sent || answer.after == After::Close) break;
    }

    if (code == 0) {
        std::lock_guard<std::mutex> lock(core.mutex);
        DeviceSlot& slot = core.slots[index];
        // A changed generation means the count now belongs to sessions of the rebooted device, so
        // an old session must not take one off it.
        if (slot.generation == generation && slot.sessions > 0) slot.sessions--;
    }
}

}  // namespace devicesim
