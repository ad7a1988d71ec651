// The rules of a recorder's IP-channel page that need no widget and no
// device: the addresses the KX libraries are given, how the edited fields
// become channel values, the texts of the camera-search list and its filter,
// and where quick set puts the checked cameras. The page and the recorder
// session ask these; tests reach them with plain values.
#pragma once

#include <QString>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "DeviceListColumns.h"

namespace channels {

// The protocol id a recorder gives RTSP channels.
constexpr int kProtocolRtsp = 3;
// The filter protocol that lets every camera of a search through.
constexpr int kAllProtocols = -1;
// The largest port a channel can point at.
constexpr int kMaxPort = 65535;

// The trox address of a recorder's device connection (UTF-8 in and out):
// every "@" of the user and the password doubled, and the form without password when it
// is empty.
std::string DeviceUrl(const std::string& user, const std::string& password, const std::string& ip,
                      int tcpPort);
// The address the recorder's web-CGI client is made for, in the same form,
// on the HTTP port.
std::string CgiUrl(const std::string& user, const std::string& password, const std::string& ip,
                   int httpPort);

// The address field's text as a channel address: "" when the field is
// blank, otherwise its four numbers as dotted text, a number left empty
// counting as 0 (the field only lets numbers of 0 to 255 in).
std::string AddressFromField(const QString& field);

// The port field's text as a channel port: the value of its leading digits,
// 0 when there are none. False, with *port untouched, for a value above
// kMaxPort: no channel can hold it, and writing it would change another
// channel's port to something the user never typed.
bool PortFromField(const QString& field, int* port);

// The language key of a channel's connection state; readOk false (the read
// failed, or the recorder has no state for the channel) gives "Unknown".
const char* ChannelStateKey(bool readOk, int state);

// One entry of the protocol list the search uses: every protocol of the
// recorder's table but RTSP, in the table's order.
struct ProtocolEntry {
    QString name;
    int id = 0;
};
// The id of the first entry, or kAllProtocols when the list is empty.
int FilterProtocol(const std::vector<ProtocolEntry>& protocols);
// The protocol quick set gives the channels it fills: the filter protocol,
// or RTSP when the recorder offers nothing else (kAllProtocols is no id a
// recorder takes).
int QuickSetProtocol(const std::vector<ProtocolEntry>& protocols);
// The name of protocol id in the list, or "" when the list has none.
QString ProtocolName(const std::vector<ProtocolEntry>& protocols, int id);

// A camera as the recorder reported it (its texts already widened).
struct FoundCamera {
    QString hostName;
    QString address;
    int port = 0;
    int protocol = 0;
    int netInterface = 0;  // 5: the wireless interface
    int fishEye = 0;       // above 1: a fisheye camera
};
// A row of the search list: the camera's index in the report and the texts
// of columns 1 to 6 (column 0 is the running number).
struct SearchRow {
    int camera = 0;
    std::array<QString, 6> texts;
};
enum SearchColumn {
    kColNumber = 0,
    kColName,
    kColProtocol,
    kColAddress,
    kColPort,
    kColInterface,
    kColFishEye,
    kSearchColumnCount
};
// "WLAN1" for the wireless interface, otherwise "LAN" and the byte plus 1.
QString InterfaceText(int netInterface);
// The rows of a search: with kAllProtocols a camera reported again with an
// address already listed is left out; with a protocol only the cameras of
// that protocol are listed, as often as they were reported.
std::vector<SearchRow> BuildSearchRows(const std::vector<FoundCamera>& cameras, int filter,
                                       const std::vector<ProtocolEntry>& protocols);

// The checked cameras, ordered by their address texts compared character by
// character (so "10.0.0.10" comes before "10.0.0.9"); an address checked
// twice keeps the port of the row listed first.
class QuickSetCollection {
public:
    void Add(const QString& address, const QString& port) { m_map.emplace(address, port); }
    bool IsEmpty() const { return m_map.empty(); }
    const std::map<QString, QString>& Entries() const { return m_map; }

private:
    std::map<QString, QString> m_map;
};

// A channel of the page's channel list, in list order: its number and
// address, or present false when the table has no entry for it.
struct ChannelSlot {
    int channel = 0;
    bool present = false;
    QString address;
};
// TRUE when some channel holds address exactly (case and all).
bool IsIpUsed(const std::vector<ChannelSlot>& channelList, const QString& address);

struct Placement {
    int channel = 0;
    QString address;
    int port = 0;
};
// Where quick set puts the collection: addresses already on a channel are
// skipped, the rest fill the free channels in list order, one each, and
// what finds no free channel is left out. Ports are the values of their
// texts' leading digits.
std::vector<Placement> PlanQuickSet(const QuickSetCollection& collection,
                                    const std::vector<ChannelSlot>& channelList);

}  // namespace channels

// The camera-search list's columns (the device list's row type; this list is
// never sorted).
extern const ListColumnInfo g_ChannelSearchColumns[channels::kSearchColumnCount];
