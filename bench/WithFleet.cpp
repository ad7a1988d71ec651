// Runs one command beside a generated fleet on loopback, with the environment
// that points the program's search at that fleet (the same settings
// bench_startup gives the program) and a runtime folder of its own, so that
// the program's single-instance lock is in no other copy's way. No deadline:
// the command may run under a slow tool such as callgrind.
//
//   bench_with_fleet <devices> <command> [arguments...]
//
// The exit status is the command's (1 when the fleet or the command could not
// be started). scripts/code-order uses it to record what the program runs up
// to FLEETWARDEN_BENCH_EXIT=listed.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "BenchSupport.h"

extern char** environ;

int main(int argc, char** argv) {
    const int devices = argc > 2 ? std::atoi(argv[1]) : 0;
    if (devices <= 0) {
        std::fprintf(stderr, "usage: bench_with_fleet <devices> <command> [arguments...]\n");
        return 1;
    }
    bench::ForkedFleet fleet(devices);
    if (!fleet.SearchPort()) return 1;

    char runtime[] = "/tmp/fw-fleet-run-XXXXXX";
    if (!mkdtemp(runtime)) return 1;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("FLEETWARDEN_BROADCAST", "127.255.255.255", 1);
    setenv("FW_PROBE_SEARCH_ADDR", "127.255.255.255", 1);
    setenv("FW_PROBE_SEARCH_PORT", std::to_string(fleet.SearchPort()).c_str(), 1);

    pid_t pid = 0;
    int status = 0;
    const int spawned = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_with_fleet: %s: %s\n", argv[2], std::strerror(spawned));
    } else {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The program leaves its lock file behind.
    if (DIR* folder = opendir(runtime)) {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                unlink((std::string(runtime) + "/" + entry->d_name).c_str());
        closedir(folder);
    }
    rmdir(runtime);
    if (spawned != 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
