/*
 * Turns the resolution list of an ini file into a map from id to name, with one pass over the
 * bytes that switches between collecting an id and a name.
 */
#include "EncodeResolutions.h"

#include "CodePage.h"
#include "Profile.h"

#include <cstdlib>

namespace capacity {
namespace {

constexpr size_t kMaxFieldBytes = 31;
constexpr int kValueBufferChars = 262144;

int32_t DecimalId(const std::string& text) {
    // Low 32 bits, as the other number fields of the program read them.
    return static_cast<int32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

void Append(std::string& field, char c) {
    if (field.size() < kMaxFieldBytes) field.push_back(c);
}

}  // namespace

Resolutions ParseResolutionList(const std::string& ansiBytes) {
    Resolutions resolutions;
    std::string id;
    std::string name;
    bool inName = false;
    auto finish = [&] {
        // An entry that never reached a comma is dropped, and emplace leaves an id already present
        // untouched.
        if (inName) resolutions.emplace(DecimalId(id), QString::fromUtf8(name.data(), name.size()));
        id.clear();
        name.clear();
        inName = false;
    };
    for (char c : ansiBytes) {
        if (c == '|') {
            finish();
        } else if (c == ',' && !inName) {
            inName = true;
        } else {
            Append(inName ? name : id, c);
        }
    }
    // Stores a last entry that has no closing "|".
    finish();
    return resolutions;
}

Resolutions LoadResolutions(const QString& path) {
    const QString value = platform::GetProfileString(
        QStringLiteral("ENCODE"), QStringLiteral("Resolution"), QString(), path, kValueBufferChars);
    return ParseResolutionList(platform::ToAnsi(value));
}

}  // namespace capacity
