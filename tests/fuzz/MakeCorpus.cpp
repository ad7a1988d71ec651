// Writes the seed corpora of the fuzz targets from the project's own fixtures
// (the delivered configuration and language files, the default fleet, the
// simulator's answers) and its own encoders, so a seed is a real input the
// target's parser meets.
//
//   build/tests/fuzz_make_corpus tests/fuzz/corpus
//
// Each target's folder is rewritten with files named after what they hold.
#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_root;

using Bytes = std::string;

void Seed(const char* target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = g_root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz_make_corpus: cannot write %s/%s\n", target, name.c_str());
        std::exit(1);
    }
}

Bytes SourceFile(const char* relative) {
    QFile file(QStringLiteral(FW_SOURCE_DIR "/") + QString::fromUtf8(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz_make_corpus: cannot read %s\n", relative);
        std::exit(1);
    }
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A text field as fuzz::Input::text reads it: one length byte, then the bytes.
Bytes Text(const std::string& text) {
    return Bytes(1, static_cast<char>(text.size())) + text;
}

Bytes U16(uint16_t v) {
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

Bytes Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return Bytes{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

// The first lines of a file, so seeds stay small.
Bytes Head(const Bytes& bytes, size_t lines) {
    size_t pos = 0;
    for (size_t i = 0; i < lines && pos != Bytes::npos; ++i) {
        pos = bytes.find('\n', pos);
        if (pos != Bytes::npos) ++pos;
    }
    return pos == Bytes::npos ? bytes : bytes.substr(0, pos);
}

// UTF-16 LE with a byte-order mark, from ASCII text.
Bytes Utf16(const Bytes& ascii) {
    Bytes out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

void ProfileSeeds() {
    const Bytes config = SourceFile("config/Config/Config.ini");
    const Bytes encode = SourceFile("config/Config/Encode.ini");
    const Bytes chs = Head(SourceFile("config/Lang/chs.lang"), 12);
    const Bytes crlf = "[Net]\r\nPort=5000\r\n; comment\r\n[Other]\r\nKey = \"quoted\" \r\n";
    // Code page byte (0 UTF-8, 1 CP936, 2 CP1252), section, key, file.
    Seed("profile_read", "config", Bytes(1, 0) + Text("Config") + Text("Language") + config);
    Seed("profile_read", "encode", Bytes(1, 2) + Text("ENCODE") + Text("Resolution") + encode);
    Seed("profile_read", "lang-utf8-bom", Bytes(1, 1) + Text("String") + Text("tx.Ok") + chs);
    Seed("profile_read", "utf16", Bytes(1, 0) + Text("Net") + Text("Port") + Utf16(crlf));
    Seed("profile_read", "hex-int", Bytes(1, 0) + Text("a") + Text("n") + "[A]\nN= -0x1F \n");

    // Code page byte, section, key, value, file.
    Seed("profile_write", "config-existing-key",
         Bytes(1, 0) + Text("Config") + Text("Language") + Text("1") + config);
    Seed("profile_write", "config-new-section",
         Bytes(1, 1) + Text("Search") + Text("Period") + Text("5") + config);
    Seed("profile_write", "crlf-new-key", Bytes(1, 2) + Text("Net") + Text("Mask") + Text(" 255 ") + crlf);
    Seed("profile_write", "utf16", Bytes(1, 0) + Text("Other") + Text("key") + Text("v") + Utf16(crlf));
    Seed("profile_write", "empty-file", Bytes(1, 0) + Text("S") + Text("K") + Text("'x'"));
}

void KXUrlSeeds() {
    Seed("kxurl", "live", "trox://admin:p@@w@127.0.0.5:34567/mode=real&idc=1&ids=2/ap=1");
    Seed("kxurl", "http-default-port", "http://127.0.0.9/rmlcgi/passwordencryption");
    Seed("kxurl", "no-credentials", "trox://127.0.0.1:1/");
    // Builder byte, user, password, four address bytes, port.
    Seed("kxurl", "fields-channels", Bytes(1, 0) + Text("admin") + Text("a@b:c") + Ip(127, 0, 0, 5) + U16(34567));
    Seed("kxurl", "fields-codec", Bytes(1, 1) + Text("") + Text("@@") + Ip(127, 0, 0, 11) + U16(34567));
    Seed("kxurl", "fields-upgrade", Bytes(1, 2) + Text("user") + Text("") + Ip(127, 0, 1, 2) + U16(80));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus <tests/fuzz/corpus>\n");
        return 2;
    }
    g_root = argv[1];
    ProfileSeeds();
    KXUrlSeeds();
    return 0;
}
