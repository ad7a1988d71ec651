/*
 * Turns plain values into the addresses, texts, search rows and channel placements of the
 * IP-channel page. The functions share no state; apart from texts looked up through CLanguage, a
 * result depends only on the arguments. Typed numbers are read by LeadingNumber, directly for
 * addresses and through PortFromField for ports, so its cap decides what counts as too large.
 * PlanQuickSet builds on PortFromField and IsIpUsed and only returns a plan, leaving the channel
 * list it was given unchanged.
 */
#include "ChannelRules.h"

#include <QStringList>

#include "KXUrl.h"
#include "Language.h"

namespace channels {

namespace {

// Doubling leaves the single "@" before the host as the only separator: user "a@b" with password
// "x" gives "a@@b:x".
std::string Credentials(const std::string& user, const std::string& password) {
    return password.empty() ? CKXUrl::DoubleAts(user)
                            : CKXUrl::DoubleAts(user) + ":" + CKXUrl::DoubleAts(password);
}

// The value of the text's leading digits, capped just above any port so a
// long run of digits cannot overflow.
long long LeadingNumber(const QString& text) {
    // "80a" gives 80, an empty text gives 0, and "99999" returns 65536. Only the ASCII digits
    // count, not those of other scripts.
    long long value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + (c.unicode() - '0');
        if (value > kMaxPort) return kMaxPort + 1LL;
    }
    return value;
}

}  // namespace

std::string DeviceUrl(const std::string& user, const std::string& password, const std::string& ip,
                      int tcpPort) {
    return "trox://" + Credentials(user, password) + "@" + ip + ":" + std::to_string(tcpPort) + "/";
}

std::string CgiUrl(const std::string& user, const std::string& password, const std::string& ip,
                   int httpPort) {
    return "trox://" + Credentials(user, password) + "@" + ip + ":" + std::to_string(httpPort) +
           "/rmlcgi/passwordencryption";
}

std::string AddressFromField(const QString& field) {
    const QString trimmed = field.trimmed();
    QStringList parts = trimmed.split(QLatin1Char('.'));
    // A field holding nothing but its dots counts as blank too.
    bool blank = true;
    for (const QString& p : parts)
        if (!p.isEmpty()) blank = false;
    if (blank) return std::string();
    while (parts.size() < 4) parts.append(QString());
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const long long n = LeadingNumber(parts[i]);
        if (i) out += '.';
        out += std::to_string(n > 255 ? 255 : n);
    }
    return out;
}

bool PortFromField(const QString& field, int* port) {
    const long long value = LeadingNumber(field);
    // Works for a number of any length because the cap in LeadingNumber lies one above kMaxPort;
    // 65535 itself passes.
    if (value > kMaxPort) return false;
    *port = static_cast<int>(value);
    return true;
}

const char* ChannelStateKey(bool readOk, int state) {
    if (!readOk) return LANGKEY("Unknown");
    switch (state) {
        case 1:
            return LANGKEY("NoConfig");
        case 2:
            return LANGKEY("Disable");
        case 3:
            return LANGKEY("Connecting");
        case 4:
            return LANGKEY("Unauthorized");
        case 5:
            return LANGKEY("connected");
        default:
            return LANGKEY("Unknown");
    }
}

int FilterProtocol(const std::vector<ProtocolEntry>& protocols) {
    return protocols.empty() ? kAllProtocols : protocols.front().id;
}

int QuickSetProtocol(const std::vector<ProtocolEntry>& protocols) {
    const int filter = FilterProtocol(protocols);
    return filter == kAllProtocols ? kProtocolRtsp : filter;
}

QString ProtocolName(const std::vector<ProtocolEntry>& protocols, int id) {
    for (const ProtocolEntry& p : protocols)
        if (p.id == id) return p.name;
    return QString();
}

QString InterfaceText(int netInterface) {
    // Interface 0 gives "LAN1" and 4 gives "LAN5", while 5 gives "WLAN1".
    if (netInterface == 5) return QStringLiteral("WLAN%1").arg(1);
    return QStringLiteral("LAN%1").arg(netInterface + 1);
}

std::vector<SearchRow> BuildSearchRows(const std::vector<FoundCamera>& cameras, int filter,
                                       const std::vector<ProtocolEntry>& protocols) {
    std::vector<SearchRow> rows;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const FoundCamera& c = cameras[i];
        if (filter == kAllProtocols) {
            bool listed = false;
            // Compared with the rows built so far, so the first report of an address is the one
            // listed.
            for (const SearchRow& r : rows)
                if (r.texts[kColAddress - 1] == c.address) listed = true;
            if (listed) continue;
        } else if (c.protocol != filter) {
            continue;
        }
        SearchRow row;
        // The index into cameras, which runs ahead of the row number once a camera has been left
        // out.
        row.camera = static_cast<int>(i);
        // Column 0 has no text here, so each column's text sits one place lower.
        row.texts[kColName - 1] = c.hostName;
        row.texts[kColProtocol - 1] = ProtocolName(protocols, c.protocol);
        row.texts[kColAddress - 1] = c.address;
        row.texts[kColPort - 1] = QString::number(c.port);
        row.texts[kColInterface - 1] = InterfaceText(c.netInterface);
        row.texts[kColFishEye - 1] =
            c.fishEye > 1 ? CLanguage::Text("K3121_FishEyeMode_FISH") : CLanguage::Text("--");
        rows.push_back(std::move(row));
    }
    return rows;
}

bool IsIpUsed(const std::vector<ChannelSlot>& channelList, const QString& address) {
    // Absent channels and empty addresses match nothing, so an empty address never counts as used.
    for (const ChannelSlot& s : channelList)
        if (s.present && !s.address.isEmpty() && s.address == address) return true;
    return false;
}

std::vector<Placement> PlanQuickSet(const QuickSetCollection& collection,
                                    const std::vector<ChannelSlot>& channelList) {
    std::vector<ChannelSlot> table = channelList;
    std::vector<Placement> placed;
    // Only moves forward, since a channel passed over is absent or taken and does not become free
    // again.
    size_t position = 0;
    for (const auto& [address, portText] : collection.Entries()) {
        if (IsIpUsed(table, address)) continue;
        while (position < table.size() &&
               (!table[position].present || !table[position].address.isEmpty())) {
            ++position;
        }
        if (position == table.size()) continue;
        int port = 0;
        // A port above kMaxPort does not drop the camera; it is placed with port 0.
        if (!PortFromField(portText, &port)) port = 0;
        table[position].address = address;
        placed.push_back({table[position].channel, address, port});
    }
    return placed;
}

}  // namespace channels

// The entries stand in the order of SearchColumn, and each one's first number equals its column
// there.
const ListColumnInfo g_ChannelSearchColumns[channels::kSearchColumnCount] = {
    {0, LANGKEY("ck.NO"), 40, 1},
    {1, LANGKEY("Name"), 120, 1},
    {2, LANGKEY("potocolSrh"), 120, 1},
    {3, LANGKEY("IP"), 120, 1},
    {4, LANGKEY("tx.Port"), 120, 1},
    {5, LANGKEY("-"), 120, 1},
    {6, LANGKEY("K3121_FishEyeMode_FISH"), 110, 1},
};
