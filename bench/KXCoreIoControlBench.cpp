// What KXDeviceIoControl adds to a control-code round trip: the same requests
// once through the library and once as bare frames on a socket of our own
// (the baseline, measured in the same run against the same simulated device),
// reported as time per call and as a ratio.
//
//   build/bin/bench_kxcore_iocontrol [calls]

#include "BuildSettings.h"
#include "CoreProtocol.h"
#include "Fleet.h"
#include "KXCore.h"
#include "Net.h"
#include "ProbeProtocol.h"
#include "Simulator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the mean time of one call, or -1 as soon as a timed call fails. The warm-up is a tenth
// of the count plus one, so even a count below 10 gets one untimed call (5000 gives 501); failures
// there are ignored.
double MicrosecondsPerCallOnce(int calls, const std::function<bool()>& call) {
    for (int i = 0; i < calls / 10 + 1; ++i) call();  // warm up
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        if (!call()) return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

// The best of three rounds, so a busy machine spoils neither side more.
double MicrosecondsPerCall(int calls, const std::function<bool()>& call) {
    // -1 stands for no round finished yet, so the first valid time is always taken. One failed
    // round fails the whole measurement instead of being left out of the minimum.
    double best = -1;
    for (int round = 0; round < 3; ++round) {
        const double t = MicrosecondsPerCallOnce(calls, call);
        if (t < 0) return -1;
        if (best < 0 || t < best) best = t;
    }
    return best;
}

// A bare session: login and open by hand, then one frame out and one in per call.
bool OpenBare(const devicesim::Device& d, wire::Fd& fd) {
    in_addr ip{};
    wire::ParseIPv4(d.ip, ip);
    // One deadline covers the connect and both exchanges below, so the whole handshake gets 5
    // seconds, not each step.
    const auto deadline = wire::DeadlineIn(5000);
    if (wire::ConnectTcp(wire::MakeAddress(ip, d.tcpPort), deadline, fd) != wire::ConnectResult::Ok)
        return false;
    wire::Frame frame;
    wire::Hello hello;
    // The device speaks first: its hello carries the nonce that the login proof is computed from,
    // so it must be read before the login can be built.
    if (wire::ReadFrame(fd.get(), frame, deadline) != wire::IoResult::Ok ||
        !wire::Decode(frame.payload, hello))
        return false;
    wire::LoginRequest login;
    login.user = "admin";
    login.proof = wire::LoginProof(hello.nonce, "", buildsettings::kDefaultDevicePassword);
    // The same frame holds the request and then its reply, so the status tested after the read is
    // the device's answer, not the 0 set here.
    frame = wire::Frame{wire::Command::Login, 1, 0, wire::Encode(login)};
    if (wire::WriteFrame(fd.get(), frame, deadline) != wire::IoResult::Ok ||
        wire::ReadFrame(fd.get(), frame, deadline) != wire::IoResult::Ok || frame.status != 0)
        return false;
    frame = wire::Frame{static_cast<wire::Command>(wire::kCoreOpen), 2, 0, {}};
    return wire::WriteFrame(fd.get(), frame, deadline) == wire::IoResult::Ok &&
           wire::ReadFrame(fd.get(), frame, deadline) == wire::IoResult::Ok && frame.status == 0;
}

}  // namespace

// Both sessions are opened to one camera before any timing, so connecting and logging in stay out
// of the figures. Exits with 2 for a bad count and 1 when the setup or a measured call fails.
int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
    // atoi gives 0 for text that is not a number, so that ends here too.
    if (calls <= 0) {
        std::fprintf(stderr, "usage: bench_kxcore_iocontrol [calls]\n");
        return 2;
    }
    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    options.log = [](const std::string&) {};
    devicesim::Simulator simulator(devicesim::DefaultFleet(), options);
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "bench_kxcore_iocontrol: %s\n", error.c_str());
        return 1;
    }
    const devicesim::Device camera = *simulator.FindDevice("02:1F:57:00:00:0B");
    const std::string address = "trox://admin:" +
                                std::string(buildsettings::kDefaultDevicePassword) + "@" +
                                camera.ip + ":" + std::to_string(camera.tcpPort) + "/";
    KXHANDLE handle = 0;
    wire::Fd bare;
    if (KXDeviceOpen(&handle, CKXUrl(address.c_str()), nullptr, nullptr) != KXCORE_OK ||
        !OpenBare(camera, bare)) {
        std::fprintf(stderr, "bench_kxcore_iocontrol: cannot open the device\n");
        return 1;
    }

    std::printf("%-28s %12s %12s %8s\n", "control code", "bare us", "KXCore us", "ratio");
    for (int code : {wire::kCodeDeviceInfo, wire::kCodeGetCodec}) {
        // Counted up before use, so the first request carries 101, clear of the tags 1 and 2 of
        // the handshake. It runs on through warm-up and rounds.
        uint32_t tag = 100;
        const double base = MicrosecondsPerCall(calls, [&] {
            wire::Frame frame{wire::ControlCodeCommand(code), ++tag, 0,
                              code == wire::kCodeGetCodec ? wire::Encode(wire::ChannelRequest{0})
                                                          : std::vector<uint8_t>()};
            const auto deadline = wire::DeadlineIn(5000);
            if (wire::WriteFrame(bare.get(), frame, deadline) != wire::IoResult::Ok ||
                wire::ReadFrame(bare.get(), frame, deadline) != wire::IoResult::Ok)
                return false;
            // The reply is decoded inside the timed call, because the library side also ends with
            // a filled structure; without this the ratio would charge parsing to the library
            // alone.
            if (code == wire::kCodeGetCodec) {
                wire::ChannelCodec codec;
                return wire::Decode(frame.payload, codec);
            }
            wire::DeviceInfo info;
            return wire::Decode(frame.payload, info);
        });
        const double library = MicrosecondsPerCall(calls, [&] {
            if (code == wire::kCodeGetCodec) {
                CKXCodeCfg cfg;
                // The input argument below is null, so the channel travels in the same object that
                // receives the settings and must be set before each call.
                cfg.SetChannelNo(0);
                return KXDeviceIoControl(handle, code, nullptr, &cfg, 5000) == KXCORE_OK;
            }
            CKXDeviceInfo info;
            return KXDeviceIoControl(handle, code, nullptr, &info, 5000) == KXCORE_OK;
        });
        // Catches the -1 of a failed round and also keeps a zero baseline out of the division
        // below.
        if (base <= 0 || library <= 0) {
            std::fprintf(stderr, "bench_kxcore_iocontrol: a call failed\n");
            return 1;
        }
        std::printf("%-28s %12.1f %12.1f %8.2f\n",
                    code == wire::kCodeGetCodec ? "103 encoder settings" : "1 device info", base,
                    library, library / base);
    }
    KXDeviceClose(handle);
    simulator.Stop();
    return 0;
}
