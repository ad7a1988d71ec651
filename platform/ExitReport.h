// What a program measured by the start-up benchmark prints before it ends:
// "libraries N", the shared libraries it has mapped. It then ends at once,
// skipping every destructor, so that what is measured is the way there and
// nothing after it. Used by the program under FLEETWARDEN_BENCH_EXIT and by
// the benchmark's minimal baseline program alike.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace platform {

inline int MappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            libraries.insert(line.substr(slash));
    }
    return static_cast<int>(libraries.size());
}

[[noreturn]] inline void ReportLibrariesAndExit() {
    std::printf("libraries %d\n", MappedLibraries());
    std::fflush(stdout);
    _exit(0);
}

}  // namespace platform
