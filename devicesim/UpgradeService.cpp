/*
 * Plays the device's side of a firmware upgrade over one session. ServeUpgradeFrame answers the
 * frames that come outside a running upgrade and hands a start request to Begin, which reserves
 * the device and runs an Upgrade on the caller's thread until the session ends. Inside, Run loops:
 * Wait turns the socket, the clock and the device's state into one event, and Handle, Finish or
 * Leave acts on it while the phase goes from Receiving to Flashing to Finished. The device's slot
 * is shared with other threads, so it is touched only under core.mutex, and never during a pause
 * or socket work.
 */
#include "UpgradeService.h"

#include "FirmwareFile.h"
#include "LogText.h"
#include "Net.h"
#include "UpgradeProtocol.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace devicesim {

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Deadlines for sending one reply and for reading one frame once the socket is readable. A missed
// read deadline is treated as the client having left.
constexpr int kWriteMs = 10000;
constexpr int kReadMs = 10000;
// The device looks up from its wait this often to notice a stop, a reboot
// or the end of the write.
constexpr int kSliceMs = 200;
// A client that sends nothing for this long has left.
constexpr int kIdleLimitMs = 60000;
// After the write, how long the device waits for its client to hear that
// the upgrade finished before it reboots anyway.
constexpr int kFinishGraceMs = 3000;
// Share of the progress that the transfer covers; the write covers the rest.
constexpr int kReceiveShare = 80;

// The steady clock keeps pacing and progress right when the system time is changed.
int64_t MillisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start).count();
}

// One upgrade on one session, from its accepted start until the session ends.
// It owns the session meanwhile: it reads the client's requests from fd and
// answers them itself.
class Upgrade {
public:
    // fileSize must not be 0, because Progress divides by it; Begin guarantees that by accepting
    // only sizes above the header's. The settings are copied, so a change to the device's faults
    // or rates during the upgrade takes effect with the next one.
    Upgrade(Core& core, size_t index, uint64_t generation, int fd, const FirmwareState& settings,
            const std::string& model, const std::string& name, uint32_t fileSize)
        : core_(core),
          index_(index),
          generation_(generation),
          fd_(fd),
          settings_(settings),
          name_(name),
          fileSize_(fileSize),
          receiver_(model) {}

    Reply Run(const wire::Frame& begin);

private:
    // Over means a stop, or that the device is away or under another generation. GraceOver means
    // that the finished upgrade has waited long enough for a last query.
    enum class Event { Request, ClientGone, Over, WriteDone, GraceOver };

    bool StillCurrent() const;
    // Two fault modes make a write that never ends. Wait, Leave and the query handling all ask
    // here before they finish a write, so the phase then stays Flashing.
    bool WriteEnds() const {
        return !settings_.faults.progressUnknown && settings_.faults.progressStandsAt < 0;
    }
    int Progress() const;
    Event Wait(wire::Frame& frame);
    bool Answer(const wire::Frame& request, int32_t status, std::vector<uint8_t> payload = {});
    // The early-finish fault changes only the answer: phase_ stays Receiving and further pieces
    // are still taken. With 50 percent and a file of 1000 bytes, the client hears Finished from
    // byte 500 on, since 500 * 100 >= 50 * 1000. The 64-bit products matter, because 32 bits would
    // overflow above some 42.9 million bytes.
    bool Report(const wire::Frame& request) {
        const int early = settings_.faults.finishedAtPercent;
        if (early >= 0 && phase_ == wire::UpgradePhase::Receiving &&
            uint64_t(received_) * 100 >= uint64_t(early) * fileSize_)
            return Answer(request, wire::kOk,
                          wire::Encode(wire::UpgradeReport{wire::UpgradePhase::Finished, 100}));
        return Answer(request, wire::kOk, wire::Encode(wire::UpgradeReport{phase_, Progress()}));
    }
    // Takes the written file as the device's firmware; what the session does next.
    Reply Finish();
    // The client left or said goodbye: a write under way still completes.
    Reply Leave();
    // Sends nothing itself: callers answer the client first, since the reply returned here only
    // tells the caller to close. The device keeps its old version.
    Reply Fail(const std::string& why) {
        core_.Log(name_ + ": upgrade failed: " + why);
        return Reply{wire::kRefused, {}, After::Close};
    }
    // Handles one request; a reply when the session ends with it.
    std::optional<Reply> Handle(const wire::Frame& request);
    std::optional<Reply> Receive(const wire::Frame& request);

    Core& core_;
    const size_t index_;
    const uint64_t generation_;
    const int fd_;
    const FirmwareState settings_;
    const std::string name_;
    const uint32_t fileSize_;
    wire::FirmwareReceiver receiver_;
    wire::UpgradePhase phase_ = wire::UpgradePhase::Receiving;
    // Bytes taken so far, which is also the offset the next piece must carry. It never exceeds
    // fileSize_.
    uint32_t received_ = 0;
    // Start of the transfer, from which Receive works out when the bytes so far are due.
    const SteadyClock::time_point started_ = SteadyClock::now();
    // Meaningful only once phase_ is Flashing; finishedAt_ likewise only once it is Finished.
    SteadyClock::time_point writeStarted_{};
    SteadyClock::time_point finishedAt_{};
};

// Takes core_.mutex, so it must not be called with that lock held. The generation is compared as
// well, so a device that is present again under another generation also ends this upgrade.
bool Upgrade::StillCurrent() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    const DeviceSlot& slot = core_.slots[index_];
    return !slot.away && slot.generation == generation_;
}

// Receiving covers 0 to 80: 500 of 1000 bytes give 500 * 80 / 1000 = 40. Flashing covers 80 to 99,
// and 100 is kept for Finished, so a client that sees 100 knows the version has been stored.
int Upgrade::Progress() const {
    int progress = 0;
    switch (phase_) {
        case wire::UpgradePhase::Receiving:
            progress = static_cast<int>(uint64_t(received_) * kReceiveShare / fileSize_);
            break;
        case wire::UpgradePhase::Flashing: {
            // The share runs from 0 to 19. With a write of 4000 ms, 2000 ms in gives 2000 * 19 /
            // 4000 = 9, so 89 is reported. A write time of 0 takes the full 19 at once, which also
            // avoids dividing by zero.
            const int64_t share =
                settings_.flashMs > 0
                    ? std::min<int64_t>(MillisecondsSince(writeStarted_), settings_.flashMs) *
                          (100 - kReceiveShare - 1) / settings_.flashMs
                    : 100 - kReceiveShare - 1;
            progress = kReceiveShare + static_cast<int>(share);
            break;
        }
        case wire::UpgradePhase::Finished:
            progress = 100;
            break;
        case wire::UpgradePhase::Failed:
            progress = 0;
            break;
    }
    if (settings_.faults.progressUnknown) return -1;
    // A cap rather than a fixed value: with 50, progress climbs normally to 50 and stays there.
    if (settings_.faults.progressStandsAt >= 0)
        progress = std::min(progress, settings_.faults.progressStandsAt);
    return progress;
}

// The idle limit counts from this call, so each request starts it anew. Due ends of the write or
// the grace time are looked at before the socket, so a client that keeps sending cannot hold them
// back.
Upgrade::Event Upgrade::Wait(wire::Frame& frame) {
    const auto idleUntil = SteadyClock::now() + milliseconds(kIdleLimitMs);
    for (;;) {
        if (core_.Stopping() || !StillCurrent()) return Event::Over;
        const auto now = SteadyClock::now();
        auto until = now + milliseconds(kSliceMs);
        if (phase_ == wire::UpgradePhase::Flashing && WriteEnds()) {
            const auto writeEnd = writeStarted_ + milliseconds(settings_.flashMs);
            if (now >= writeEnd) return Event::WriteDone;
            // Shortens the slice so that the end of the write is noticed when it comes, not up to
            // 200 ms later.
            until = std::min(until, writeEnd);
        }
        if (phase_ == wire::UpgradePhase::Finished) {
            const auto graceEnd = finishedAt_ + milliseconds(kFinishGraceMs);
            if (now >= graceEnd) return Event::GraceOver;
            until = std::min(until, graceEnd);
        }
        // A connection closed by the client also becomes readable; the read then fails and gives
        // ClientGone.
        if (wire::WaitReadable(fd_, until)) {
            return wire::ReadFrame(fd_, frame, wire::DeadlineIn(kReadMs)) == wire::IoResult::Ok
                       ? Event::Request
                       : Event::ClientGone;
        }
        if (SteadyClock::now() >= idleUntil) return Event::ClientGone;
    }
}

// Command and tag are copied from the request so that the client can match the reply to it. False
// means the pause or the write failed, and callers then mostly go to Leave.
bool Upgrade::Answer(const wire::Frame& request, int32_t status, std::vector<uint8_t> payload) {
    if (!core_.Pause(settings_.faults.slowMs)) return false;
    wire::Frame reply;
    reply.command = request.command;
    reply.tag = request.tag;
    reply.status = status;
    reply.payload = std::move(payload);
    return wire::WriteFrame(fd_, reply, wire::DeadlineIn(kWriteMs)) == wire::IoResult::Ok;
}

// The check and the new version share one lock, so a device that went away meanwhile does not get
// the version. After::Reboot here mainly signals success: Run and Handle go on to let the client
// hear of it before the session ends.
Reply Upgrade::Finish() {
    const wire::FirmwareHeader& header = receiver_.header();
    {
        std::lock_guard<std::mutex> lock(core_.mutex);
        DeviceSlot& slot = core_.slots[index_];
        if (slot.away || slot.generation != generation_)
            return Reply{wire::kRefused, {}, After::Close};
        slot.device.version = header.version;
        // A header without a release time leaves the device's present one.
        if (!header.releaseTime.empty()) slot.device.releaseTime = header.releaseTime;
    }
    phase_ = wire::UpgradePhase::Finished;
    finishedAt_ = SteadyClock::now();
    core_.Log(name_ + ": firmware " + platform::LogText(header.version) + " written");
    return Reply{wire::kOk, {}, After::Reboot};
}

// What happens depends on the phase. A finished upgrade still reboots, a write that can end is
// waited out and then finished, and anything else is dropped with the old version kept.
Reply Upgrade::Leave() {
    if (phase_ == wire::UpgradePhase::Finished) return Reply{wire::kOk, {}, After::Reboot};
    if (phase_ == wire::UpgradePhase::Flashing && WriteEnds()) {
        // The rest of the write: with 4000 ms and a client that leaves after 1500, the pause is
        // 2500 ms.
        const auto left = writeStarted_ + milliseconds(settings_.flashMs) - SteadyClock::now();
        const int ms = static_cast<int>(std::chrono::duration_cast<milliseconds>(left).count());
        if (!core_.Pause(ms)) return Reply{wire::kRefused, {}, After::Close};
        return Finish();
    }
    core_.Log(name_ + ": upgrade abandoned by the client");
    return Reply{wire::kRefused, {}, After::Close};
}

std::optional<Reply> Upgrade::Receive(const wire::Frame& request) {
    wire::UpgradeDataRequest data;
    if (!wire::Decode(request.payload, data)) {
        Answer(request, wire::kBadRequest);
        return Fail("a piece of the file did not decode");
    }
    // Pieces must follow each other without gap or repeat: after 3000 bytes only offset 3000 is
    // taken. The unsigned subtraction cannot wrap, because this same test keeps received_ within
    // fileSize_.
    if (phase_ != wire::UpgradePhase::Receiving || data.offset != received_ ||
        data.data.size() > fileSize_ - received_) {
        Answer(request, wire::kRefused);
        return Fail("a piece of the file out of place");
    }
    // The file is checked as it arrives, so a bad one can be refused before the commit.
    const wire::FirmwareCheck check = receiver_.Feed(data.data.data(), data.data.size());
    received_ += static_cast<uint32_t>(data.data.size());
    if (check != wire::FirmwareCheck::Ok) {
        Answer(request, wire::kRefused);
        return Fail(std::string("firmware file refused: ") + wire::FirmwareCheckText(check));
    }
    const int dropAt = settings_.faults.dropAtPercent;
    // The piece that reaches the limit gets no answer; the client just sees the connection end.
    if (dropAt >= 0 && uint64_t(received_) * 100 >= uint64_t(dropAt) * fileSize_) {
        core_.Log(name_ + ": upgrade connection dropped (fault mode)");
        return Reply{wire::kRefused, {}, After::Close};
    }
    if (settings_.bytesPerSecond > 0) {
        // Takes the file no faster than the device's rate.
        const int64_t due = int64_t(received_) * 1000 / settings_.bytesPerSecond;
        // Paced on the total, not on each piece. At 1000000 bytes per second, 500000 bytes are due
        // at 500 ms, so at 300 ms the answer waits another 200. A transfer behind its rate does
        // not wait.
        if (!core_.Pause(static_cast<int>(std::max<int64_t>(0, due - MillisecondsSince(started_)))))
            return Reply{wire::kRefused, {}, After::Close};
    }
    if (!Report(request)) return Leave();
    return std::nullopt;
}

std::optional<Reply> Upgrade::Handle(const wire::Frame& request) {
    using wire::UpgradeCommand;
    if (request.command == wire::Command::Logout) {
        Answer(request, wire::kOk);
        return Leave();
    }
    if (wire::Is(request, UpgradeCommand::Data)) return Receive(request);
    if (wire::Is(request, UpgradeCommand::Commit)) {
        // A repeated commit is refused but leaves the write and the session going, unlike a
        // misplaced piece, which ends both.
        if (phase_ != wire::UpgradePhase::Receiving) {
            if (!Answer(request, wire::kRefused)) return Leave();
            return std::nullopt;
        }
        // A short file is refused by its size alone, without asking the receiver for its final
        // check.
        const wire::FirmwareCheck check =
            received_ == fileSize_ ? receiver_.Finish() : wire::FirmwareCheck::BadSize;
        if (check != wire::FirmwareCheck::Ok) {
            Answer(request, wire::kRefused);
            return Fail(std::string("firmware file refused: ") + wire::FirmwareCheckText(check));
        }
        // Set before the report, so the answer to the commit already says Flashing.
        phase_ = wire::UpgradePhase::Flashing;
        writeStarted_ = SteadyClock::now();
        core_.Log(name_ + ": writing firmware " + platform::LogText(receiver_.header().version));
        if (!Report(request)) return Leave();
        return std::nullopt;
    }
    if (wire::Is(request, UpgradeCommand::Query)) {
        // The write may end after Wait last looked at the clock but before this query arrives.
        // Finishing here lets the client hear Finished now instead of 99 percent.
        if (phase_ == wire::UpgradePhase::Flashing && WriteEnds() &&
            SteadyClock::now() >= writeStarted_ + milliseconds(settings_.flashMs)) {
            Reply done = Finish();
            if (done.after != After::Reboot) return done;
        }
        const bool sent = Report(request);
        // The client has been told, or can no longer be reached; either way the reboot need not
        // wait for the grace time.
        if (phase_ == wire::UpgradePhase::Finished) return Reply{wire::kOk, {}, After::Reboot};
        if (!sent) return Leave();
        return std::nullopt;
    }
    int32_t status = wire::kUnknownCommand;
    if (wire::Is(request, UpgradeCommand::Attach))
        status = settings_.faults.refuseAttach ? wire::kRefused : wire::kOk;
    else if (wire::Is(request, UpgradeCommand::Open) || wire::Is(request, UpgradeCommand::Begin))
        status = wire::kRefused;  // this session's upgrade runs already
    if (!Answer(request, status)) return Leave();
    return std::nullopt;
}

Reply Upgrade::Run(const wire::Frame& begin) {
    // Answers the start request itself; every later reply belongs to a frame read by Wait.
    if (!Report(begin)) return Leave();
    for (;;) {
        wire::Frame request;
        switch (Wait(request)) {
            case Event::Over:
                return Reply{wire::kRefused, {}, After::Close};
            case Event::ClientGone:
                return Leave();
            case Event::WriteDone: {
                Reply done = Finish();
                if (done.after != After::Reboot) return done;
                break;  // the client hears it at its next query
            }
            case Event::GraceOver:
                return Reply{wire::kOk, {}, After::Reboot};
            case Event::Request:
                if (auto end = Handle(request)) return *end;
                break;
        }
    }
}

Reply Begin(Core& core, size_t index, uint64_t generation, int fd, const wire::Frame& request) {
    wire::UpgradeBeginRequest begin;
    if (!wire::Decode(request.payload, begin)) return Reply{wire::kBadRequest, {}, After::Close};
    FirmwareState settings;
    std::string model, name;
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        Device& d = core.slots[index].device;
        FirmwareState& firmware = d.firmware;
        settings = firmware;
        model = d.model;
        name = Core::Name(d);
        // The first size test comes before the subtraction, which would otherwise wrap for a file
        // smaller than its header.
        taken = !firmware.faults.refuseStart && !firmware.upgrading &&
                begin.fileSize > wire::kFirmwareHeaderSize &&
                begin.fileSize - wire::kFirmwareHeaderSize <= wire::kMaxFirmwareBody;
        // Tested and set under one lock, so of two sessions that start at once only one gets the
        // device.
        if (taken) firmware.upgrading = true;
    }
    if (!taken) {
        core.Log(name + ": upgrade of " + std::to_string(begin.fileSize) + " bytes refused");
        if (!core.Pause(settings.faults.slowMs)) return Reply{wire::kRefused, {}, After::Close};
        return Refused();
    }
    core.Log(name + ": upgrade started, " + std::to_string(begin.fileSize) + " bytes");

    Reply end =
        Upgrade(core, index, generation, fd, settings, model, name, begin.fileSize).Run(request);
    {
        // Reached however Run returns, so a failed or abandoned upgrade does not block the next
        // one.
        std::lock_guard<std::mutex> lock(core.mutex);
        core.slots[index].device.firmware.upgrading = false;
    }
    // The upgrade answered its requests itself and the session ends with it:
    // the reply the caller would send now has no request left to answer.
    ::shutdown(fd, SHUT_RDWR);
    return end;
}

}  // namespace

Reply ServeUpgradeFrame(Core& core, size_t index, uint64_t generation, int fd,
                        const wire::Frame& request) {
    using wire::UpgradeCommand;
    int slowMs = 0;
    bool refuseOpen = false;
    {
        // The lock is released before Begin, which takes it again; std::mutex must not be locked
        // twice by one thread.
        std::lock_guard<std::mutex> lock(core.mutex);
        const DeviceSlot& slot = core.slots[index];
        if (slot.away || slot.generation != generation)
            return Reply{wire::kRefused, {}, After::Close};
        slowMs = slot.device.firmware.faults.slowMs;
        // An upgrade session is a KXCore connection like any other.
        refuseOpen = slot.device.control.faults.refuseOpen;
    }
    // Handled before the pause, because Begin and the upgrade apply slowMs to their own answers;
    // after it, the first answer would be twice as late.
    if (wire::Is(request, UpgradeCommand::Begin))
        return Begin(core, index, generation, fd, request);
    if (!core.Pause(slowMs)) return Reply{wire::kRefused, {}, After::Close};
    if (wire::Is(request, UpgradeCommand::Open)) {
        if (!request.payload.empty()) return Reply{wire::kBadRequest, {}, After::Close};
        return refuseOpen ? Refused() : Reply{};
    }
    // Pieces, queries and observers belong to a started upgrade.
    if (wire::Is(request, UpgradeCommand::Data) || wire::Is(request, UpgradeCommand::Commit) ||
        wire::Is(request, UpgradeCommand::Query) || wire::Is(request, UpgradeCommand::Attach)) {
        return Refused();
    }
    // An unknown command leaves the session open.
    return Reply{wire::kUnknownCommand, {}, After::Continue};
}

}  // namespace devicesim
