// Resolution names of the channel group dialog, listed in "Encode.ini" as
// [ENCODE] Resolution=id,name|id,name|...
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <string>

namespace capacity {

using Resolutions = std::map<int32_t, QString>;

// Parses the list in its ANSI bytes: a "," ends an entry's id (read as a
// decimal number), a "|" ends its name, the last entry may omit its "|". Ids
// and names longer than 31 bytes are cut; names are UTF-8. Text without an id
// is no entry. When an id comes twice the first name stays.
Resolutions ParseResolutionList(const std::string& ansiBytes);

// Reads the list from the file at path; empty when the file, the key or the
// value is missing.
Resolutions LoadResolutions(const QString& path);

}  // namespace capacity
