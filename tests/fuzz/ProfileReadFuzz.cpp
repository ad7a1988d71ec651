// Profile files as the program reads them: any bytes, in any of the code
// pages the program can be set to, read by section and key.
//
// Input: one byte picks the ANSI code page, then the section and key names
// asked for, then the file's bytes.
#include <QStringList>

#include "CodePage.h"
#include "FuzzSupport.h"
#include "Profile.h"

namespace {
constexpr unsigned kCodePages[] = {65001, 936, 1252};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::SetAnsiCodePage(kCodePages[in.u8() % 3]);
    const QString section = QString::fromUtf8(in.text(64).c_str());
    const QString key = QString::fromUtf8(in.text(64).c_str());
    const std::string file = in.rest();
    const QString path = fuzz::ScratchFile("read.ini", QByteArray(file.data(), qsizetype(file.size())));

    const QString value = platform::GetProfileString(section, key, QStringLiteral("default"), path, 8);
    FW_FUZZ_CHECK(value.size() <= 7);
    platform::GetProfileInt(section, key, -1, path);
    for (const QString& name : platform::GetProfileKeys(section, path)) {
        const QString full = platform::GetProfileString(section, name, QString(), path);
        FW_FUZZ_CHECK(full.size() <= 1499);
        platform::GetProfileInt(section, name, 0, path);
    }
    return 0;
}
