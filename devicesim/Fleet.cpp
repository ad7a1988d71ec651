#include "Fleet.h"

#include "BuildSettings.h"
#include "DefaultFleetJson.h"
#include "LogText.h"
#include "Net.h"
#include "libprobe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

namespace devicesim {

namespace {

// Reads one device object; every key it knows is consumed from `keys`, so what
// remains afterwards is unknown.
class DeviceReader {
public:
    // The error string is held by reference and shared with the caller's other readers, so a fault
    // found in a nested object also makes the outer check fail.
    DeviceReader(const QJsonObject& object, std::string& error) : object_(object), error_(error) {
        for (const QString& key : object.keys()) keys_.insert(key.toStdString());
    }

    // Does not consume the key: a caller that finds it here must still read it, or
    // CheckNoUnknownKeys will refuse it.
    bool Has(const char* key) const { return object_.contains(key); }

    // A missing key gives the fallback without an error; a value of the wrong type records one and
    // gives an empty text.
    std::string Text(const char* key, const std::string& fallback) {
        keys_.erase(key);
        if (!object_.contains(key)) return fallback;
        QJsonValue v = object_.value(key);
        if (!v.isString()) Fail(key, "a text");
        return v.toString().toStdString();
    }

    int Int(const char* key, int fallback, int min, int max) {
        keys_.erase(key);
        if (!object_.contains(key)) return fallback;
        QJsonValue v = object_.value(key);
        // A value that is no number becomes -1e18, below any int minimum. Whole numbers written as
        // 3.0 pass; 3.5 fails because its floor is 3.
        const double d = v.toDouble(-1e18);
        // Range first: converting a double outside int's range is undefined.
        if (!v.isDouble() || !(d >= min && d <= max) || d != std::floor(d)) {
            Fail(key, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
            return fallback;
        }
        // Exact by now: d is whole and lies between two int bounds.
        return static_cast<int>(d);
    }

    bool Bool(const char* key, bool fallback) {
        keys_.erase(key);
        if (!object_.contains(key)) return fallback;
        QJsonValue v = object_.value(key);
        if (!v.isBool()) Fail(key, "true or false");
        return v.toBool(fallback);
    }

    // Gives the raw value for lists, objects and keys of more than one form. A missing key gives
    // an undefined value, whose toArray() is empty, so callers can loop over an optional list
    // without asking Has first.
    QJsonValue Value(const char* key) {
        keys_.erase(key);
        return object_.value(key);
    }

    // Call it after the last read of this object. It returns false for an earlier fault too,
    // including one from another reader on the same error string, and leaves that message in
    // place.
    bool CheckNoUnknownKeys(const std::string& where) {
        if (!keys_.empty() && error_.empty())
            error_ = where + ": unknown key \"" + platform::LogText(*keys_.begin()) + "\"";
        return error_.empty();
    }

    // Records a fault without stopping the caller, so the code after a Fail must cope with the bad
    // value. The text reads like: "tcpPort" must be a whole number from 1 to 65535. ParseFleet
    // puts the device number in front.
    void Fail(const std::string& key, const std::string& expected) {
        if (error_.empty()) error_ = "\"" + key + "\" must be " + expected;
    }

private:
    // A copy: readers are made from temporaries (the objects of a list).
    const QJsonObject object_;
    std::string& error_;
    // Keys not asked for yet. The set is sorted, so of several unknown keys the first in byte
    // order is the one named.
    std::set<std::string> keys_;
};

bool IsMacText(const std::string& mac) {
    // Six pairs of digits and five separators: 6 * 2 + 5 = 17.
    if (mac.size() != 17) return false;
    for (size_t i = 0; i < mac.size(); ++i) {
        bool digitPosition = i % 3 != 2;
        // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can
        // be.
        if (digitPosition && !std::isxdigit(static_cast<unsigned char>(mac[i]))) return false;
    }
    return true;
}

bool IsAddress(const std::string& text) {
    // Only the outcome of parsing counts; the parsed address is dropped.
    in_addr a{};
    return wire::ParseIPv4(text, a);
}

// Faults of KXCore's device connections.
void ReadCoreFaults(DeviceReader& r, CoreFaults& faults) {
    // Reads from the caller's reader, so these keys sit beside the other faults in the same object
    // and must be consumed before ReadFaults checks for unknown ones.
    faults.refuseOpen = r.Bool("refuseOpen", false);
    if (r.Has("refuseControlCodes")) {
        for (const QJsonValue& v : r.Value("refuseControlCodes").toArray()) {
            // toInt() gives 0 for a fraction such as 2.5, so the lower bound refuses that as well.
            if (!v.isDouble() || v.toInt() < 1 || v.toInt() > 255)
                r.Fail("refuseControlCodes", "a list of control codes from 1 to 255");
            faults.refuseCodes.insert(v.toInt());
        }
    }
    faults.slowMs = r.Int("slowControlMs", 0, 0, 60000);
}

// What a device's encoders offer and a recorder's IP channels at first boot.
void ReadCoreState(DeviceReader& r, CoreState& s, const std::string& defaultPassword,
                   std::string& error) {
    // Without this object the options keep the values CoreState starts with. With it, even when
    // empty, each omitted key takes the default given here.
    if (r.Has("codec")) {
        DeviceReader cr(r.Value("codec").toObject(), error);
        CodecOptions& o = s.codecOptions;
        o.h264 = cr.Bool("h264", true);
        o.h265 = cr.Bool("h265", true);
        o.subStream = cr.Bool("subStream", true);
        o.thirdStream = cr.Bool("thirdStream", false);
        o.alarmStream = cr.Bool("alarmStream", false);
        o.narrowAlarm = cr.Bool("narrowAlarm", false);
        o.plus = cr.Bool("plus", true);
        // Tested on the final values: turning one codec off is fine because the other defaults to
        // true, but a device needs at least one.
        if (!o.h264 && !o.h265) cr.Fail("h264", "true when h265 is false");
        cr.CheckNoUnknownKeys("codec");
    }
    s.editAnswer = r.Bool("codecEditable", true) ? 1 : 0;
    if (r.Has("ipChannels")) {
        for (const QJsonValue& v : r.Value("ipChannels").toArray()) {
            DeviceReader ch(v.toObject(), error);
            IpChannel c;
            // An entry may leave everything out: {} makes a channel with no address, port 34567,
            // user admin, the default password and protocol 1. List order is kept.
            c.ip = ch.Text("ip", "");
            if (!c.ip.empty() && !IsAddress(c.ip)) ch.Fail("ip", "a dotted IPv4 address or empty");
            c.port = ch.Int("port", 34567, 0, 65535);
            c.user = ch.Text("user", "admin");
            c.password = ch.Text("password", defaultPassword);
            c.protocol = ch.Int("protocol", 1, 1, 3);
            ch.CheckNoUnknownKeys("ipChannels");
            s.ipChannels.push_back(std::move(c));
        }
    }
}

// One JSON object fills two structures: the device's own faults and, through ReadCoreFaults, those
// of its control connections.
void ReadFaults(const QJsonObject& object, DeviceFaults& faults, CoreFaults& core,
                std::string& error) {
    DeviceReader r(object, error);
    faults.silent = r.Bool("silent", false);
    faults.slowMs = r.Int("slowMs", 0, 0, 60000);
    faults.loginError = r.Int("loginError", 0, 0, 99);
    for (const QJsonValue& v : r.Value("refuseRecords").toArray()) {
        if (!v.isDouble()) r.Fail("refuseRecords", "a list of record numbers");
        faults.refuseRecords.insert(v.toInt());
    }
    static const std::set<std::string> kCommands = {"reboot", "defaults", "export",
                                                    "import", "users",    "modifyUser"};
    for (const QJsonValue& v : r.Value("refuseCommands").toArray()) {
        std::string name = v.toString().toStdString();
        // An entry that is not a text turns into an empty name, which is not in the set and so is
        // refused too.
        if (!kCommands.count(name))
            r.Fail("refuseCommands",
                   "a list of reboot, defaults, export, import, users, modifyUser");
        faults.refuseCommands.insert(name);
    }
    faults.otherMac = r.Bool("otherMac", false);
    faults.otherValues = r.Bool("otherValues", false);
    faults.modelUnconfirmed = r.Bool("modelUnconfirmed", false);
    faults.dropAfterRequests = r.Int("dropAfterRequests", 0, 0, 1000000);
    faults.livePaused = r.Bool("livePaused", false);
    faults.refuseNetworkConfig = r.Bool("refuseNetworkConfig", false);
    faults.moveDelayMs = r.Int("moveDelayMs", 0, 0, 60000);
    faults.activeDeviceResult = r.Int("activeDeviceResult", 0, 0, 18);
    ReadCoreFaults(r, core);
    r.CheckNoUnknownKeys("faults");
}

// The "upgrade" object of a device: how it takes firmware, and the faults of
// its upgrade sessions.
void ReadUpgrade(const QJsonValue& value, FirmwareState& firmware, std::string& error) {
    // No reader exists for this object yet, so the message is set by hand, with the same rule that
    // an earlier fault is kept.
    if (!value.isObject()) {
        if (error.empty()) error = "\"upgrade\" must be an object";
        return;
    }
    DeviceReader r(value.toObject(), error);
    // The fallbacks are the values already in the structure, so the defaults live in FirmwareState
    // alone: 4000 ms and 4 << 20 bytes a second.
    firmware.flashMs = r.Int("flashMs", firmware.flashMs, 0, 600000);
    firmware.bytesPerSecond = r.Int("bytesPerSecond", firmware.bytesPerSecond, 0, 1 << 30);
    if (r.Has("faults")) {
        const QJsonValue faults = r.Value("faults");
        if (!faults.isObject()) r.Fail("faults", "an object");
        DeviceReader f(faults.toObject(), error);
        FirmwareFaults& ff = firmware.faults;
        ff.refuseStart = f.Bool("refuseStart", false);
        ff.refuseAttach = f.Bool("refuseAttach", false);
        // -1 is both the default and the lowest value accepted, so a file can also write "off"
        // outright. 0 is a real percentage, not off.
        ff.progressStandsAt = f.Int("progressStandsAt", -1, -1, 100);
        ff.progressUnknown = f.Bool("progressUnknown", false);
        ff.dropAtPercent = f.Int("dropAtPercent", -1, -1, 100);
        ff.finishedAtPercent = f.Int("finishedAtPercent", -1, -1, 100);
        ff.readsOnAfterFinished = f.Bool("readsOnAfterFinished", false);
        ff.slowMs = f.Int("slowMs", 0, 0, 60000);
        f.CheckNoUnknownKeys("upgrade faults");
    }
    r.CheckNoUnknownKeys("upgrade");
}

// The order of reads matters, since later defaults build on earlier values: class picks the camera
// or recorder defaults, ip gives the gateway, the gateway gives dns1, and activation decides the
// password. On false, d is left partly filled and must be dropped.
bool ReadDevice(const QJsonObject& object, Device& d, std::string& error) {
    DeviceReader r(object, error);
    d.mac = r.Text("mac", "");
    if (!IsMacText(d.mac)) r.Fail("mac", "a MAC text like 00:1A:2B:3C:4D:5E");

    const std::string kind = r.Text("class", "camera");
    if (kind != "camera" && kind != "recorder") r.Fail("class", "camera or recorder");
    const bool camera = kind != "recorder";
    d.deviceClass = camera ? DeviceClass::Camera : DeviceClass::Recorder;

    d.ip = r.Text("ip", "");
    if (!IsAddress(d.ip)) r.Fail("ip", "a dotted IPv4 address");
    d.subnetMask = r.Text("subnetMask", "255.255.255.0");
    std::string net = d.ip.substr(0, d.ip.rfind('.') + 1);
    d.gateway = r.Text("gateway", net + "254");
    // Follows the gateway in use, whether given or derived.
    d.dns1 = r.Text("dns1", d.gateway);
    d.dns2 = r.Text("dns2", "0.0.0.0");
    d.dhcpMode = r.Bool("dhcp", false) ? 1 : 2;

    d.deviceType = r.Text("deviceType", camera ? "IPC" : "NVR");
    d.model = r.Text("model", camera ? "FW-IPC-2M" : "FW-NVR-16");
    d.cloudId = r.Text("cloudId", "");
    d.version = r.Text("version", "V5.3.1.2");
    d.releaseTime = r.Text("releaseTime", "2024-03-18 10:22:05");
    d.customerCode = r.Text("customerCode", "C0000");
    d.serial = r.Text("serial", "");
    // The upper bound of 255 is what keeps the cast to uint8_t from losing anything; the port
    // casts below rely on 65535 in the same way.
    d.channels = static_cast<uint8_t>(r.Int("channels", camera ? 1 : 16, 1, 255));

    d.tcpPort = static_cast<uint16_t>(r.Int("tcpPort", 34567, 1, 65535));
    d.httpPort = static_cast<uint16_t>(r.Int("httpPort", 8080, 1, 65535));
    d.rtspPort = static_cast<uint16_t>(r.Int("rtspPort", 554, 1, 65535));
    d.onvifPort = r.Int("onvifPort", camera ? 8899 : 0, 0, 65535);
    // Compares the values in use, so a file that gives only httpPort 34567 clashes with the
    // default tcpPort.
    if (d.tcpPort == d.httpPort) r.Fail("httpPort", "different from tcpPort");

    // Both bits are on by default, giving 0x1 | 0x8 = 0x9, the value GenerateFleet sets directly.
    d.capability = 0;
    if (r.Bool("modelChange", true)) d.capability |= 0x1;
    if (r.Bool("fullNetworkConfig", true)) d.capability |= 0x8;

    const std::string activation = r.Text("activation", "activated");
    if (activation == "activated")
        d.activation = 0x3;
    else if (activation == "inactive")
        d.activation = 0x1;
    else if (activation == "none")
        d.activation = 0;
    else
        r.Fail("activation", "activated, inactive or none");

    // Three cases: with no key the rule stays as Device starts it; true or false changes only
    // whether it is enabled; an object enables it and sets both limits, 8 and 3 where omitted.
    if (r.Has("passwordRule")) {
        QJsonValue rule = r.Value("passwordRule");
        if (rule.isBool()) {
            d.passwordRule.enabled = rule.toBool();
        } else if (rule.isObject()) {
            DeviceReader rr(rule.toObject(), error);
            d.passwordRule.enabled = true;
            d.passwordRule.minLength = rr.Int("minLength", 8, 1, 95);
            d.passwordRule.classes = rr.Int("classes", 3, 1, 4);
            rr.CheckNoUnknownKeys("passwordRule");
        } else {
            r.Fail("passwordRule", "true, false or {minLength, classes}");
        }
    }

    // Flags are joined with OR, so order and repeats in the list make no difference.
    for (const QJsonValue& v : r.Value("recovery").toArray()) {
        if (v.toString() == "questions")
            d.sdkFlag |= 0x1;
        else if (v.toString() == "mail")
            d.sdkFlag |= 0x2;
        else
            r.Fail("recovery", "a list of questions and mail");
    }

    // Inactive devices have no password until they are activated.
    const std::string defaultPassword =
        IsActivated(d) || !IsActivationSupported(d) ? buildsettings::kDefaultDevicePassword : "";
    // A password in the file wins over the default whatever the activation state. It also becomes
    // the fallback for listed users of either group.
    const std::string adminPassword = r.Text("password", defaultPassword);
    // A list replaces the built-in admin account instead of adding to it, so a file that wants
    // admin must name it, and an empty list leaves the device without users.
    if (r.Has("users")) {
        for (const QJsonValue& v : r.Value("users").toArray()) {
            DeviceReader ur(v.toObject(), error);
            DeviceUser user;
            user.name = ur.Text("name", "");
            user.password = ur.Text("password", adminPassword);
            const std::string group = ur.Text("group", "user");
            if (group != "admin" && group != "user") ur.Fail("group", "admin or user");
            user.group = group == "admin" ? 0 : 1;
            // size() counts UTF-8 bytes, not characters, so a name with accents reaches the limit
            // sooner.
            if (user.name.empty() || user.name.size() >= PROBE_UE_NAME_SIZE)
                ur.Fail("name", "a user name of 1 to 95 bytes");
            ur.CheckNoUnknownKeys("users");
            d.users.push_back(std::move(user));
        }
        if (d.users.size() > 50) r.Fail("users", "at most 50 users");
    } else {
        d.users.push_back(DeviceUser{"admin", adminPassword, 0, {}, 0, {}});
    }

    d.passwordKey = r.Text("passwordKey", "");
    d.keyPath = r.Text("keyPath", "/rmlcgi");
    if (d.keyPath != "/rmlcgi" && d.keyPath != "/rmlcgi/passwordencryption")
        r.Fail("keyPath", "/rmlcgi or /rmlcgi/passwordencryption");
    if (r.Has("bandwidth")) {
        QJsonArray texts = r.Value("bandwidth").toArray();
        if (texts.size() != 4) r.Fail("bandwidth", "four texts");
        // Bounded by both 4 and the list's size, because a list of the wrong length has only been
        // recorded as a fault and still reaches this loop.
        for (int i = 0; i < 4 && i < texts.size(); ++i)
            d.bandwidth[i] = texts[i].toString().toStdString();
    } else if (!camera) {
        d.bandwidth = {"24Mbps", "8Mbps", "160Mbps", "160Mbps"};
    }

    d.rebootMs = r.Int("rebootMs", 3000, 0, 600000);
    if (r.Has("upgrade")) ReadUpgrade(r.Value("upgrade"), d.firmware, error);
    d.maxSessions = r.Int("maxSessions", 16, 1, 1024);
    d.lockAfterFailures = r.Int("lockAfterFailures", 5, 1, 1000);
    d.lockMs = r.Int("lockMs", 30000, 0, 3600000);

    // Names in here are free and not checked as unknown. The live picture, for one, shows
    // "DeviceName" from these settings and falls back to the model.
    if (r.Has("settings")) {
        QJsonObject settings = r.Value("settings").toObject();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            d.settings[it.key().toStdString()] = it.value().toString().toStdString();
    }
    // IP channels fall back to the built-in default password, not to this device's own, even when
    // the device has another or is inactive. The call must precede the unknown key check, as it
    // reads from the same reader.
    ReadCoreState(r, d.control, buildsettings::kDefaultDevicePassword, error);
    // Checked here because it needs the class and channel count: a recorder with the default 16
    // channels is refused at its 17th entry.
    if (!camera && d.control.ipChannels.size() > d.channels) r.Fail("ipChannels", "at most one per channel");
    if (r.Has("faults"))
        ReadFaults(r.Value("faults").toObject(), d.faults, d.control.faults, error);

    // Also false for any fault recorded above, so CompleteDevice runs only on a device that was
    // read without one.
    if (!r.CheckNoUnknownKeys("device")) return false;
    CompleteDevice(d);
    return error.empty();
}

}  // namespace

bool ParseFleet(const std::string& json, std::vector<Device>& devices, std::string& error) {
    devices.clear();
    error.clear();
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (document.isNull()) {
        error = "not JSON: " + parseError.errorString().toStdString();
        return false;
    }
    QJsonObject top = document.object();
    // "comment" is let through and ignored, which gives fleet files a place for notes.
    for (const QString& key : top.keys()) {
        if (key != "devices" && key != "comment") {
            error = "unknown key \"" + platform::LogText(key.toStdString()) + "\"";
            return false;
        }
    }
    std::set<std::string> macs, addresses;
    const QJsonArray list = top.value("devices").toArray();
    for (int i = 0; i < list.size(); ++i) {
        Device device;
        if (!list[i].isObject() || !ReadDevice(list[i].toObject(), device, error)) {
            // Devices are numbered from 1 for the reader of the message. The error is still empty
            // only when the entry was no object, as ReadDevice did not run then.
            error = "device " + std::to_string(i + 1) + ": " +
                    (error.empty() ? "not an object" : error);
            devices.clear();
            return false;
        }
        // Must come before the move below, which may leave mac and ip empty. insert reports false
        // when the value is already in the set.
        if (!macs.insert(device.mac).second || !addresses.insert(device.ip).second) {
            error = "device " + std::to_string(i + 1) + ": MAC or address used twice";
            devices.clear();
            return false;
        }
        devices.push_back(std::move(device));
    }
    // Also reached when "devices" is missing or is not a list, since both read as an empty array.
    if (devices.empty()) {
        error = "no devices";
        return false;
    }
    return true;
}

bool LoadFleetFile(const std::string& path, std::vector<Device>& devices, std::string& error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + platform::LogText(path);
        return false;
    }
    return ParseFleet(file.readAll().toStdString(), devices, error);
}

std::vector<Device> DefaultFleet() {
    std::vector<Device> devices;
    std::string error;
    // The result and the error are dropped: if the built-in text did not parse, callers would get
    // an empty fleet.
    ParseFleet(kDefaultFleetJson, devices, error);
    return devices;
}

// Builds devices directly, without ReadDevice or ParseFleet, so the defaults are repeated here and
// none of their checks run; distinct MACs and addresses come from the arithmetic on i. A count of
// zero or less gives an empty fleet.
std::vector<Device> GenerateFleet(int count) {
    std::vector<Device> devices;
    for (int i = 0; i < count; ++i) {
        Device d;
        const bool camera = i % 2 == 0;
        // 17 characters and the terminating null.
        char mac[18];
        // The index fills the last three bytes: i = 300 is 0x012C and gives 02:46:57:00:01:2C.
        std::snprintf(mac, sizeof mac, "02:46:57:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                      i & 0xFF);
        d.mac = mac;
        d.ip = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250);
        // The wide mask puts all blocks and the gateway in one network. Device blocks start at
        // 127.0.1, so none of them takes 127.0.0.254.
        d.subnetMask = "255.255.0.0";
        d.gateway = "127.0.0.254";
        d.dns1 = d.gateway;
        d.dns2 = "0.0.0.0";
        d.deviceClass = camera ? DeviceClass::Camera : DeviceClass::Recorder;
        d.deviceType = camera ? "IPC" : "NVR";
        d.model = camera ? "FW-IPC-2M" : "FW-NVR-16";
        d.version = "V5.3.1.2";
        d.releaseTime = "2024-03-18 10:22:05";
        d.customerCode = "C0000";
        d.channels = camera ? 1 : 16;
        d.capability = 0x9;
        d.tcpPort = 34567;
        d.httpPort = 8080;
        d.rtspPort = 554;
        d.onvifPort = camera ? 8899 : 0;
        d.activation = 0x3;
        d.users.push_back(DeviceUser{"admin", buildsettings::kDefaultDevicePassword, 0, {}, 0, {}});
        if (!camera) d.bandwidth = {"24Mbps", "8Mbps", "160Mbps", "160Mbps"};
        CompleteDevice(d);
        devices.push_back(std::move(d));
    }
    return devices;
}

}  // namespace devicesim
