// fleetsim: plays a fleet of simulated devices on loopback until SIGINT or
// SIGTERM. Usage and the fleet format: devicesim/README.md.

#include "Fleet.h"
#include "LogText.h"
#include "Simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The limits and defaults named here are written again in main, so both places must change
// together.
constexpr char kUsage[] =
    "usage: fleetsim [--fleet FILE | --count N] [--search-port PORT] [--reboot-ms MS]\n"
    "                [--provisioning] [--quiet] [--help]\n"
    "  --fleet FILE       devices from a fleet file (default: the built-in default fleet)\n"
    "  --count N          N generated devices (1 to 5000) instead\n"
    "  --search-port P    UDP port of the device search (default 35600)\n"
    "  --reboot-ms MS     reboot time of every device in place of the fleet's\n"
    "  --provisioning     also answer UDP provisioning on port 5000 (replies to 5001)\n"
    "  --quiet            print only the device table and errors\n"
    "  --help             this text and the fault modes a fleet file may set\n";

// The "faults" keys of a device in a fleet file.
constexpr char kFaultModes[] =
    "fault modes (\"faults\" of a device in a fleet file; all off by default):\n"
    "  silent                   answers nothing: search, sessions, web, provisioning,\n"
    "                           live video\n"
    "  slowMs MS                every answer MS milliseconds late\n"
    "  loginError N             every login fails with code N\n"
    "  refuseRecords [N...]     configuration records refused on get and set\n"
    "  refuseCommands [...]     reboot, defaults, export, import, users, modifyUser refused\n"
    "  otherMac                 answers carry another MAC\n"
    "  otherValues              accepts writes but keeps its old values\n"
    "  modelUnconfirmed         reads its model record back without the confirming flag\n"
    "  dropAfterRequests N      closes a session on its Nth request\n"
    "  livePaused               live streams open but send nothing, connections held\n"
    "  refuseNetworkConfig      refuses full network configurations over provisioning\n"
    "  moveDelayMs MS           takes a short network configuration but moves MS ms later\n"
    "  activeDeviceResult N     answers activation, question and mail requests with N\n"
    "  refuseOpen               refuses KXCore device connections after the login\n"
    "  refuseControlCodes [N...] refuses these KXCore control codes\n"
    "  slowControlMs MS         every control-code answer MS milliseconds late\n"
    "\nfirmware upgrades of a device, key \"upgrade\":\n"
    "  flashMs N            the write of a received file takes N ms (default 4000)\n"
    "  bytesPerSecond N     the device takes the file at most this fast (default 4194304,\n"
    "                       0: unlimited)\n"
    "  faults: refuseStart          every upgrade refused at its start\n"
    "          refuseAttach         an observer may not follow the upgrade\n"
    "          progressStandsAt P   progress stops at P percent and the upgrade never ends\n"
    "          progressUnknown      progress reported as -1 and the upgrade never ends\n"
    "          dropAtPercent P      the connection is cut once P percent of the file arrived\n"
    "          finishedAtPercent P  says finished once P percent of the file arrived\n"
    "          readsOnAfterFinished the web service reads the rest of the file after it\n"
    "                               said finished early\n"
    "          slowMs N             every answer to an upgrade request N ms late\n";

// Takes the whole text or nothing: the first test turns away text without digits, the second a
// tail as in "12x". A number too large for long comes back as the largest or smallest long, which
// lies outside the ranges used here. out is overwritten even on failure, but main then prints the
// usage and ends without reading it.
bool ParseNumber(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= min && out <= max;
}

// Support is asked first, so a device without activation is not listed as inactive.
const char* ActivationText(const devicesim::Device& d) {
    if (!devicesim::IsActivationSupported(d)) return "no activation";
    return devicesim::IsActivated(d) ? "activated" : "inactive";
}

}  // namespace

// Returns 0 after the help text or a stop by signal, 1 when the fleet cannot be loaded or the
// simulator cannot start, and 2 for wrong arguments.
int main(int argc, char** argv) {
    std::string fleetPath;
    // 0 stands for "not given", which works because the option accepts only 1 and up.
    long count = 0;
    long searchPort = 35600;
    // -1 stands for "not given", since 0 is a valid reboot time.
    long rebootMs = -1;
    bool provisioning = false;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that is last and lacks its value matches no branch below and ends in the usage
        // text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--fleet" && hasValue) {
            fleetPath = argv[++i];
        } else if (arg == "--count" && hasValue && ParseNumber(argv[i + 1], 1, 5000, count)) {
            // The value is skipped only after it parsed. With "--count 0" the condition fails, no
            // other branch matches, and the program returns 2.
            ++i;
        } else if (arg == "--search-port" && hasValue &&
                   ParseNumber(argv[i + 1], 1, 65535, searchPort)) {
            ++i;
        } else if (arg == "--reboot-ms" && hasValue &&
                   ParseNumber(argv[i + 1], 0, 600000, rebootMs)) {
            ++i;
        } else if (arg == "--provisioning") {
            provisioning = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kFaultModes, stdout);
            // Acts as soon as it is reached, so arguments after it are not looked at, while a
            // wrong one before it has already ended the program.
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!fleetPath.empty() && count > 0) {
        std::fputs("fleetsim: give --fleet or --count, not both\n", stderr);
        return 2;
    }

    std::vector<devicesim::Device> devices;
    if (count > 0) {
        devices = devicesim::GenerateFleet(static_cast<int>(count));
    } else if (!fleetPath.empty()) {
        std::string error;
        if (!devicesim::LoadFleetFile(fleetPath, devices, error)) {
            std::fprintf(stderr, "fleetsim: %s: %s\n", platform::LogText(fleetPath).c_str(),
                         error.c_str());
            return 1;
        }
    } else {
        devices = devicesim::DefaultFleet();
    }

    // Signals are taken by sigwait below; no thread of the simulator sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the simulator starts: new threads inherit the mask. A thread started
    // earlier could take SIGINT with its default action and end the process without Stop. A signal
    // that arrives during the start stays pending until sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Output to a pipe or file would otherwise be buffered in blocks, and a script waiting for the
    // ready line would not see it in time. It has to come before the first output to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Declared before the simulator and so destroyed after it, because the log callback keeps a
    // reference to it.
    std::mutex printMutex;
    devicesim::SimulatorOptions options;
    options.searchPort = static_cast<uint16_t>(searchPort);
    options.provisioning = provisioning;
    // Left unset, the option keeps each device's own reboot time from the fleet.
    if (rebootMs >= 0) options.rebootMs = static_cast<int>(rebootMs);
    if (!quiet) {
        // May be called from the simulator's threads, so the lock keeps these lines apart from
        // each other and from the ones main prints after the start.
        options.log = [&printMutex](const std::string& line) {
            std::lock_guard<std::mutex> lock(printMutex);
            std::printf("fleetsim: %s\n", line.c_str());
        };
    }

    // Printed before the simulator is built, because the devices are moved into it below. No lock
    // is needed, as nothing else prints yet.
    for (const auto& d : devices) {
        // The model is free text from the fleet file.
        std::printf(
            "%-15s tcp %-5u http %-5u %s %-8s %-13s %s\n", d.ip.c_str(), d.tcpPort, d.httpPort,
            d.mac.c_str(), d.deviceClass == devicesim::DeviceClass::Camera ? "camera" : "recorder",
            ActivationText(d), d.model.empty() ? "(no model)" : platform::LogText(d.model).c_str());
    }

    devicesim::Simulator simulator(std::move(devices), std::move(options));
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "fleetsim: %s\n", error.c_str());
        return 1;
    }
    {
        // From here on the simulator's threads may be logging, so main takes the lock for its own
        // lines too.
        std::lock_guard<std::mutex> lock(printMutex);
        std::printf("fleetsim: ready, search port %u\n", simulator.SearchPort());
    }

    int signal = 0;
    // Needs both signals blocked, as done above, and returns at once if one is already pending.
    sigwait(&stopSignals, &signal);
    {
        std::lock_guard<std::mutex> lock(printMutex);
        std::printf("fleetsim: %s, stopping\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    }
    // Called with printMutex released: a thread that logs while stopping needs it, and Stop could
    // wait for that thread forever if main still held it.
    simulator.Stop();
    return 0;
}
