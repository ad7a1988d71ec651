// make_firmware: writes a firmware file that the simulated devices of one
// model take (format in sdk/wire/FirmwareFile.h), to try the batch upgrade on
// the simulated fleet.
//
//   make_firmware --model MODEL --version VERSION [--release "YYYY-MM-DD hh:mm:ss"]
//                 [--size BYTES] FILE

#include "FirmwareFile.h"
#include "LogText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: make_firmware --model MODEL --version VERSION [--release TIME] [--size BYTES] FILE\n"
    "  --model MODEL      the model text of the devices that take the file (1 to 31 bytes)\n"
    "  --version VERSION  the version they show afterwards (1 to 31 bytes)\n"
    "  --release TIME     their release time afterwards, \"YYYY-MM-DD hh:mm:ss\" (default: kept)\n"
    "  --size BYTES       size of the body, 1 to 268435456 (default 2097152)\n";

// Accepts a string only when strtoul consumed it whole and the number is in range, so an empty
// text, "2M" and "0" are refused. A number too big for unsigned long comes back as its maximum and
// fails the upper bound. out is overwritten even on refusal, which does no harm because main then
// exits.
bool ParseSize(const char* text, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && out >= 1 && out <= wire::kMaxFirmwareBody;
}

}  // namespace

int main(int argc, char** argv) {
    std::string model, version, release, path;
    unsigned long size = 2u << 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that stands last has no value, so it matches no option branch; its leading '-'
        // also keeps it from being taken as the path, and it ends at the usage text with exit code
        // 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--model" && hasValue) {
            model = argv[++i];
        } else if (arg == "--version" && hasValue) {
            version = argv[++i];
        } else if (arg == "--release" && hasValue) {
            // The size is checked before i moves on, so a bad value leads to the usage branch
            // instead of being skipped.
            release = argv[++i];
        } else if (arg == "--size" && hasValue && ParseSize(argv[i + 1], size)) {
            ++i;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (path.empty() && !arg.empty() && arg[0] != '-') {
            // Only one path is taken: a second one finds path filled and falls through to the
            // usage text.
            path = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (model.empty() || version.empty() || path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Different models and versions get different bodies.
    uint32_t seed = 2166136261u;
    // Each byte is XORed in and the result multiplied, wrapping at 32 bits, so the same model and
    // version give the same seed on every run. The "/" keeps pairs such as "A1" with "2" and "A"
    // with "12" apart. Release and size do not enter the seed.
    for (char c : model + "/" + version) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    const std::vector<uint8_t> file =
        wire::MakeFirmwareFile(model, version, release, static_cast<uint32_t>(size), seed);
    // Checked before fopen, because "wb" would already have emptied an existing file at that path.
    if (file.empty()) {
        std::fputs("make_firmware: a model, version or release text is too long\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose writes out what is still buffered, so its result counts too. It stands on the left of
    // && so that the file is closed even after a short write.
    if (out) written = std::fclose(out) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "make_firmware: cannot write %s: %s\n",
                     platform::LogText(path).c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s: firmware %s for %s, %zu bytes\n", platform::LogText(path).c_str(),
                platform::LogText(version).c_str(), platform::LogText(model).c_str(), file.size());
    return 0;
}
