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

#include "BuildSettings.h"
#include "ConfigArchive.h"
#include "CoreProtocol.h"
#include "CoreService.h"
#include "DeviceRecord.h"
#include "FirmwareFile.h"
#include "FuzzProvisioningHost.h"
#include "FuzzSimulator.h"
#include "KXChannelObjects.h"
#include "KXCodeCfg.h"
#include "KXConfigCodec.h"
#include "KXDeviceObjects.h"
#include "ProbeProtocol.h"
#include "ProbeService.h"
#include "Provisioning.h"
#include "ProvisioningResponder.h"
#include "Wire.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set once in main before the first seeder runs; Seed builds its paths from it.
fs::path g_root;

using Bytes = std::string;

// Writes one seed to <root>/<target>/<name>, creating the folder when needed. A second call with
// the same target and name replaces the first file. A failure ends the whole program, so callers
// have nothing to check.
void Seed(const char* target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = g_root / target;
    fs::create_directories(folder);
    // Binary mode matters because seeds hold exact line endings and zero bytes; a text stream may
    // rewrite "\n" on some platforms.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers opening as
    // well as writing.
    if (!out) {
        std::fprintf(stderr, "fuzz_make_corpus: cannot write %s/%s\n", target, name.c_str());
        std::exit(1);
    }
}

Bytes SourceFile(const char* relative) {
    // FW_SOURCE_DIR has to be a string literal, since it is joined with "/" at compile time.
    QFile file(QStringLiteral(FW_SOURCE_DIR "/") + QString::fromUtf8(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz_make_corpus: cannot read %s\n", relative);
        std::exit(1);
    }
    const QByteArray bytes = file.readAll();
    // The size is passed along so that zero bytes in the file do not cut the copy short.
    return Bytes(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A text field as fuzz::Input::text reads it: one length byte, then the bytes.
Bytes Text(const std::string& text) {
    // "Net" becomes 03 4E 65 74. The length must fit one byte: a text of 256 characters would be
    // written with length 0, and its characters would then be read as the fields that follow.
    return Bytes(1, static_cast<char>(text.size())) + text;
}

Bytes U16(uint16_t v) {
    // Low byte first: 34567 is 0x8707 and gives 07 87. The braces list the characters one by one,
    // whereas Bytes(1, x) with parentheses means one copy of x.
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

Bytes Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return Bytes{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

// The first lines of a file, so seeds stay small.
Bytes Head(const Bytes& bytes, size_t lines) {
    // pos moves to just behind each line feed found. For "a\nb\nc" and 2 lines it goes 0, 2, 4,
    // and "a\nb\n" is returned. A file with fewer line feeds than asked for drives pos to npos and
    // is returned whole.
    size_t pos = 0;
    for (size_t i = 0; i < lines && pos != Bytes::npos; ++i) {
        pos = bytes.find('\n', pos);
        if (pos != Bytes::npos) ++pos;
    }
    return pos == Bytes::npos ? bytes : bytes.substr(0, pos);
}

// UTF-16 LE with a byte-order mark, from ASCII text.
Bytes Utf16(const Bytes& ascii) {
    // Each input byte becomes one code unit with a zero high byte, so "A" gives 41 00. That is
    // right for ASCII; a multi-byte UTF-8 character would come out as several separate characters.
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
    // The leading byte is an index into the target's code page table, taken modulo 3, and not a
    // code page number.
    Seed("profile_read", "encode", Bytes(1, 2) + Text("ENCODE") + Text("Resolution") + encode);
    Seed("profile_read", "lang-utf8-bom", Bytes(1, 1) + Text("String") + Text("tx.Ok") + chs);
    Seed("profile_read", "utf16", Bytes(1, 0) + Text("Net") + Text("Port") + Utf16(crlf));
    // The names are asked for in lower case while the file has them in upper case, and the number
    // is negative, hexadecimal (-31) and set between blanks.
    Seed("profile_read", "hex-int", Bytes(1, 0) + Text("a") + Text("n") + "[A]\nN= -0x1F \n");

    // Code page byte, section, key, value, file.
    Seed("profile_write", "config-existing-key",
         Bytes(1, 0) + Text("Config") + Text("Language") + Text("1") + config);
    Seed("profile_write", "config-new-section",
         Bytes(1, 1) + Text("Search") + Text("Period") + Text("5") + config);
    // The section exists but the key does not. The blanks around 255 are deliberate: the target
    // trims the value before comparing, so it expects "255" back.
    Seed("profile_write", "crlf-new-key", Bytes(1, 2) + Text("Net") + Text("Mask") + Text(" 255 ") + crlf);
    Seed("profile_write", "utf16", Bytes(1, 0) + Text("Other") + Text("key") + Text("v") + Utf16(crlf));
    // No bytes follow the value, so the write starts from an empty file. The quotes are part of
    // the value written, and the target expects x without them when it reads back.
    Seed("profile_write", "empty-file", Bytes(1, 0) + Text("S") + Text("K") + Text("'x'"));
    // A UTF-16 file of its byte-order mark alone, and one whose odd last byte
    // stays behind the lines a write adds.
    Seed("profile_write", "utf16-bom-only",
         Bytes(1, 'r') + Text("y") + Text("b") + Text("") + Bytes("\xFF\xFE", 2));
    Seed("profile_write", "utf16-odd-byte-new-section",
         Bytes(1, 0) + Text("T") + Text("C") + Text("77") + Utf16("[S]\r\nB=1") + "A");
    // A last line cut after its carriage return: the line feed a write gives
    // it completes the pair.
    Seed("profile_write", "lf-last-line-ends-in-cr",
         Bytes(1, 0) + Text("S") + Text("K") + Text("v") + "[A]\nx=1\r");
    // A key line repeated further on: only the first one is the key's.
    Seed("profile_write", "repeated-key-line",
         Bytes(1, 0) + Text("S") + Text("K") + Text("v") + "[S]\nK=1\nx\nK=1\n");
}

void KXUrlSeeds() {
    // This and the next two are plain address texts. The target parses its whole input as an
    // address before reading it as fields, so they need no builder byte. The password here
    // contains the "@" that also ends the credentials.
    Seed("kxurl", "live", "trox://admin:p@@w@127.0.0.5:34567/mode=real&idc=1&ids=2/ap=1");
    Seed("kxurl", "http-default-port", "http://127.0.0.9/rmlcgi/passwordencryption");
    Seed("kxurl", "no-credentials", "trox://127.0.0.1:1/");
    // Builder byte, user, password, four address bytes, port.
    Seed("kxurl", "fields-channels", Bytes(1, 0) + Text("admin") + Text("a@b:c") + Ip(127, 0, 0, 5) + U16(34567));
    // With builder 1 an empty user is expected to come back as "admin", which this seed covers.
    Seed("kxurl", "fields-codec", Bytes(1, 1) + Text("") + Text("@@") + Ip(127, 0, 0, 11) + U16(34567));
    // The target takes the port field modulo 65535 and adds one, so a field of 80 stands for port
    // 81. The password is left empty on purpose.
    Seed("kxurl", "fields-upgrade", Bytes(1, 2) + Text("user") + Text("") + Ip(127, 0, 1, 2) + U16(80));
}

Bytes Of(const std::vector<uint8_t>& v) {
    return Bytes(v.begin(), v.end());
}

// Builds a frame and returns its encoded bytes, so results can be joined with + into a stream of
// several frames.
Bytes FrameBytes(wire::Command command, uint32_t tag, const std::vector<uint8_t>& payload,
                 int32_t status = wire::kOk) {
    wire::Frame frame;
    frame.command = command;
    frame.tag = tag;
    frame.status = status;
    frame.payload = payload;
    return Of(wire::EncodeFrame(frame));
}

void LanguageSeeds() {
    const Bytes eng = Head(SourceFile("config/Lang/eng.lang"), 15);
    Seed("language", "eng", Bytes(1, 0) + eng);
    Seed("language", "chs-utf8-bom", Bytes(1, 1) + Head(SourceFile("config/Lang/chs.lang"), 15));
    // The same key appears twice with different texts and a comment line between them, in a UTF-16
    // file.
    Seed("language", "utf16", Bytes(1, 0) + Utf16("[String]\r\ntx.Ok=OK\r\n;c\r\ntx.Ok=second\r\n"));
    // The byte E9 is a complete character in code page 1252 but not valid alone in UTF-8. The
    // section comes twice, in different spellings, with blanks around names, a line without "="
    // and an empty key.
    Seed("language", "two-sections-cp1252",
         Bytes(1, 2) + "[Other]\nx=1\n[ string ]\n key = v\xe9 \nnokey\n=empty\n[String]\nlater=1\n");
}

void SearchAnswerSeeds() {
    fuzz::FuzzCore core;
    // The slots are indexed without a range check, so the fleet needs at least six devices. The
    // last one is taken from the size and follows the fleet as it grows.
    for (size_t i : {size_t(0), size_t(5), core.slots.size() - 1}) {
        const auto answer = devicesim::SearchAnswerOf(core, core.slots[i], 0x1234);
        // A device that gives no search answer yields no seed.
        if (!answer) continue;
        Seed("search_answer", "device-" + std::to_string(i),
             FrameBytes(wire::Command::SearchAnswer, 0, wire::Encode(*answer)));
    }
    wire::SearchAnswer longTexts;
    // A MAC text elsewhere here has 17 characters; 60, and 200 for the model, go well past
    // ordinary field lengths.
    longTexts.mac = Bytes(60, 'M');
    longTexts.model = Bytes(200, 'm');
    longTexts.customerCode = "C0000C0107";
    Seed("search_answer", "long-texts", FrameBytes(wire::Command::SearchAnswer, 0, wire::Encode(longTexts)));
}

void ProvisioningSeeds() {
    fuzz::ProvisioningFleet host;
    // The same key encrypts the activation password below and is handed to the simulator that
    // answers, so the two must stay equal for the activate request to be understood.
    const std::string key = buildsettings::kActivationKeyMaterial;
    DeviceRecord record;
    record.mac = "02:1F:57:00:00:0A";
    record.ip = "127.0.0.20";
    record.gateway = "127.0.0.1";
    record.subnetMask = "255.0.0.0";
    record.dns1 = record.dns2 = "127.0.0.1";
    record.dhcpMode = 2;
    record.password = "admin123";
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> requests = {
        {"locate", provisioning::BuildLocateRequest()},
        {"cfg-v2", provisioning::BuildNetworkConfigV2(record)},
        {"cfg-v3", provisioning::BuildNetworkConfigV3(record)},
        {"activate", provisioning::BuildActivateRequest(
                         "02:1F:57:00:00:0C", provisioning::EncryptActivationPassword("Passw0rd!", key))},
        {"questions", provisioning::BuildQuestionsRequest("02:1F:57:00:00:0A", {1, 2, 3}, {"a", "b", "c"})},
        {"mail", provisioning::BuildMailRequest("02:1F:57:00:00:0A", "someone@example.org")},
    };
    // Each request is itself a seed for the device side, and the first answer to it is a seed for
    // the answer side. A request that gets no answer gives just the former. The activate request
    // goes to another MAC than the others, so its answer is stored under that MAC.
    for (const auto& [name, request] : requests) {
        Seed("provisioning_device", name, Of(request));
        // Requests may change the host's devices, so it is reset first; otherwise an answer would
        // depend on the requests before it in the list.
        host.Reset();
        const auto answers =
            devicesim::AnswerProvisioningDatagram(host, key, request.data(), request.size());
        // MAC text and address text of the device asked, then its answer.
        if (!answers.empty())
            Seed("provisioning_answers", name,
                 Text(name == "activate" ? "02:1F:57:00:00:0C" : record.mac) + Text(record.ip) +
                     Of(answers.front()));
    }
}

void WireSeeds() {
    wire::SearchAnswer answer;
    answer.ip = "127.0.0.10";
    answer.mac = "02:1F:57:00:00:0A";
    answer.model = "FW-IPC-B2M-28";
    // The same answer is stored twice under selector 1, here as a bare payload and next as a whole
    // frame with its header.
    Seed("wire", "search-answer", Bytes(1, 1) + Of(wire::Encode(answer)));
    Seed("wire", "search-answer-frame",
         Bytes(1, 1) + FrameBytes(wire::Command::SearchAnswer, 7, wire::Encode(answer)));
    wire::LoginRequest login;
    login.user = "admin";
    login.keyed = true;
    // Three frames back to back with tags 1, 2 and 3, so that splitting a stream into frames is
    // covered too.
    Seed("wire", "login-stream",
         Bytes(1, 3) + FrameBytes(wire::Command::Login, 1, wire::Encode(login)) +
             FrameBytes(wire::Command::GetUsers, 2, {}) + FrameBytes(wire::Command::Logout, 3, {}));
    wire::ConfigRequest config;
    config.command = 81;
    config.data = {1, 2, 3};
    Seed("wire", "config-request", Bytes(1, 5) + Of(wire::Encode(config)));
    Seed("wire", "firmware",
         Bytes(1, 21) + Of(wire::MakeFirmwareFile("FW-IPC-B2M-28", "V5.4.0.1", "2024-07-02 16:45:10", 64)));
}

// The simulator's replies to KXCore's gets, by control code.
void KXConfigSeeds() {
    fuzz::FuzzCore core;
    const size_t camera = core.IndexOf("02:1F:57:00:00:0A");
    // The loop does not stop at the first match, so the last recorder in the fleet is used.
    // Without any recorder the index stays 0.
    size_t recorder = 0;
    for (size_t i = 0; i < core.slots.size(); ++i)
        if (core.slots[i].device.deviceClass == devicesim::DeviceClass::Recorder) recorder = i;
    CKXDeviceInfo info;
    CKXAbilityFunctionOption ability;
    CKXChannelSetting table;
    CKXSearchIPCInfo found;
    CKXChannelsState states;
    CKXCodeCfg codec;
    CKXPasswordRule rule;
    CKXFishEyeChnShow fishEye;
    // One get to replay. selector must be the case number that the KXConfig target decodes this
    // code with, out the object type belonging to code, and device an index into core.slots.
    struct Get {
        uint8_t selector;
        int code;
        void* out;
        size_t device;
        const char* name;
    };
    const Get gets[] = {
        {0, wire::kCodeDeviceInfo, &info, recorder, "device-info"},
        {1, wire::kCodeAbility, &ability, camera, "ability"},
        {2, wire::kCodeGetChannelTable, &table, recorder, "channel-table"},
        {3, wire::kCodeSearchCameras, &found, recorder, "search-cameras"},
        {4, wire::kCodeChannelStates, &states, recorder, "channel-states"},
        {5, wire::kCodeGetCodec, &codec, camera, "codec"},
        {6, wire::kCodePasswordRule, &rule, camera, "password-rule"},
        {7, wire::kCodeFishEye, &fishEye, camera, "fish-eye"},
    };
    for (const Get& get : gets) {
        wire::Frame request;
        request.command = wire::ControlCodeCommand(get.code);
        // The request is built from the object meant to receive the reply, passed as the last
        // object argument; the input object is null because nothing is being set. A get that
        // cannot be encoded is skipped without a seed.
        if (!kxconfig::EncodeRequest(get.code, nullptr, get.out, request.payload)) continue;
        // The lock lasts to the end of the iteration, so it covers serving the request and writing
        // the seed.
        std::lock_guard<std::mutex> lock(core.mutex);
        const devicesim::Reply reply = devicesim::ServeControlCode(core, get.device, request);
        // Only the payload is stored, without a frame header, because the target hands everything
        // behind the selector straight to DecodeReply. Refused gets leave no seed.
        if (reply.status == wire::kOk) Seed("kxconfig", get.name, Bytes(1, char(get.selector)) + Of(reply.payload));
    }
}

void EncodeIniSeeds() {
    const Bytes encode = SourceFile("config/Config/Encode.ini");
    Seed("encode_ini", "delivered", Bytes(1, 0) + Bytes(1, 10) + encode);
    // The cast turns -1 into the byte FF.
    Seed("encode_ini", "no-selection-cp936", Bytes(1, 1) + Bytes(1, char(-1)) + encode);
    // The list mixes empty entries, entries without a number or a name, a number too large for 32
    // bits and bytes that are not ASCII. The second byte, 40, equals the number of the first
    // entry.
    Seed("encode_ini", "odd-entries",
         Bytes(1, 2) + Bytes(1, 40) + "[encode]\r\nresolution = 40,Wide|x|,|7|99999999999,Big|3,\xe9t\xe9\r\n");
}

void FleetSeeds() {
    Seed("fleet", "default", SourceFile("devicesim/fleets/default.json"));
    // Adjacent literals join into one JSON text, so the blanks at their ends are part of the seed.
    Seed("fleet", "one-recorder",
         "{\"devices\": [{\"mac\": \"02:1F:57:00:01:01\", \"ip\": \"127.0.0.40\", "
         "\"class\": \"recorder\", \"channels\": 4, \"faults\": {\"slowMs\": 10}}]}");
}

void CoiSeeds() {
    fuzz::FuzzCore core;
    for (const auto& slot : core.slots) {
        const Bytes file = Of(devicesim::ExportConfiguration(slot.device));
        const char* kind = slot.device.deviceClass == devicesim::DeviceClass::Camera ? "camera" : "recorder";
        // The name holds just the kind of device, so with several cameras or recorders the last
        // one's file remains. The cut seed below keeps the first half of the bytes, 50 of 101, and
        // is told apart by its leading 1.
        Seed("coi_import", kind, Bytes(1, 0) + file);
        // Cut short, with the digest made right for what is left.
        Seed("coi_import", std::string(kind) + "-cut-sealed", Bytes(1, 1) + file.substr(0, file.size() / 2));
    }
}

void WireServiceSeeds() {
    fuzz::FuzzCore core;
    const size_t camera = core.IndexOf("02:1F:57:00:00:0A");
    size_t recorder = 0;
    for (size_t i = 0; i < core.slots.size(); ++i)
        if (core.slots[i].device.deviceClass == devicesim::DeviceClass::Recorder) recorder = i;
    wire::ConfigRequest get;
    get.command = 81;
    wire::Frame codec;
    codec.command = wire::ControlCodeCommand(wire::kCodeGetCodec);
    CKXCodeCfg cfg;
    kxconfig::EncodeRequest(wire::kCodeGetCodec, nullptr, &cfg, codec.payload);
    // The requests run in one stream and Logout comes last, so that the ones before it are met
    // while the session is still open. There is no Login frame; the second byte of the seeds using
    // this is 1, while the login seed has 0.
    const Bytes session = FrameBytes(wire::Command::GetConfig, 2, wire::Encode(get)) +
                          FrameBytes(wire::Command::GetInfoText, 3, {}) +
                          FrameBytes(wire::Command::GetUsers, 4, {}) +
                          FrameBytes(wire::Command::ExportConfig, 5, {}) + Of(wire::EncodeFrame(codec)) +
                          FrameBytes(wire::Command::Logout, 6, {});
    // The device index is stored in one byte, so it has to stay below 256.
    Seed("wire_service", "camera-session", Bytes(1, char(camera)) + Bytes(1, 1) + session);
    Seed("wire_service", "recorder-session", Bytes(1, char(recorder)) + Bytes(1, 1) + session);
    wire::LoginRequest login;
    login.user = "admin";
    Seed("wire_service", "wrong-login",
         Bytes(1, char(camera)) + Bytes(1, 0) + FrameBytes(wire::Command::Login, 1, wire::Encode(login)));
    // The camera is sent its own exported configuration, so the file matches the device that
    // imports it.
    wire::ImportRequest import;
    import.data = devicesim::ExportConfiguration(core.slots[camera].device);
    Seed("wire_service", "import",
         Bytes(1, char(camera)) + Bytes(1, 1) + FrameBytes(wire::Command::ImportConfig, 9, wire::Encode(import)));
}

void WebCgiSeeds() {
    Seed("web_cgi", "root", Bytes(1, 0) + "GET /rmlcgi HTTP/1.1\r\nHost: 127.0.0.10\r\n\r\n");
    // The uri repeats the request target, query included. The response has two digits where an MD5
    // digest has 32, so the header can be parsed but the credentials cannot match.
    Seed("web_cgi", "digest",
         Bytes(1, 0) +
             "GET /rmlcgi/passwordencryption?x=1 HTTP/1.1\r\nHost: 127.0.0.10\r\n"
             "Authorization: Digest username=\"admin\", realm=\"device\", nonce=\"abc\", "
             "uri=\"/rmlcgi/passwordencryption?x=1\", algorithm=MD5, response=\"00\", qop=auth, "
             "nc=00000001, cnonce=\"c\"\r\n\r\n");
    // An HTTP/1.0 request without any header: the blank line follows the request line directly.
    Seed("web_cgi", "bandwidth", Bytes(1, 12) + "GET /rmlcgi/bandwidth HTTP/1.0\r\n\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong call returns 2, while a file that cannot be read or written ends the program with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus <tests/fuzz/corpus>\n");
        return 2;
    }
    // This must come before the seeders, which otherwise would write relative to the working
    // directory.
    g_root = argv[1];
    ProfileSeeds();
    KXUrlSeeds();
    LanguageSeeds();
    SearchAnswerSeeds();
    ProvisioningSeeds();
    WireSeeds();
    KXConfigSeeds();
    EncodeIniSeeds();
    FleetSeeds();
    CoiSeeds();
    WireServiceSeeds();
    WebCgiSeeds();
    return 0;
}
