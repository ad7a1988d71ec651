/*
 * Turns device records into cell texts, orders and searches them by column, and finds the row of a
 * MAC. A fill makes one DeviceCellTexts, asks Latin1Cell for a view and takes Cell when that
 * returns false; both must agree with DeviceCellText. DeviceSortKey must give the order of
 * CompareDevicesAscending, so a change to a numeric column belongs in both. DeviceRowIndex holds
 * borrowed record pointers and row numbers, and it goes stale unless its owner refills it when
 * rows move.
 */
#include "DeviceListColumns.h"

#include <arpa/inet.h>

#include <cstring>

#include "CodePage.h"
#include "Language.h"

// Each width holds the column's heading and its state texts in every language
// file, and the dates at full length.
ListColumnInfo g_DevInfoColumns[kDevInfoColumnCount] = {
    {0, LANGKEY("ck.NO"), 52, 1},  // wide enough for the check box and a four-digit number
    {1, LANGKEY("ck.IP"), 150, 1},
    {2, LANGKEY("ck.MAC"), 120, 1},
    {3, LANGKEY("tx.ActivateState"), 120, 1},
    {4, LANGKEY("ck.Type"), 70, 1},
    {5, LANGKEY("ck.Version"), 180, 1},
    {6, LANGKEY("ck.HTTP_port"), 80, 1},
    {7, LANGKEY("ck.TCP_port"), 80, 1},
    {8, LANGKEY("ck.Onvif_port"), 90, 1},
    {9, LANGKEY("ck.Model"), 90, 1},
    {10, LANGKEY("ck.Cloud"), 90, 1},
    {11, LANGKEY("ck.Dev_time"), 140, 1},  // "YYYY-MM-DD hh:mm:ss" and the headings
    {12, LANGKEY("ck.Dev_start_time"), 140, 1},
    {13, LANGKEY("ck.Release_time"), 140, 1},
    {14, LANGKEY("ck.Login_state"), 130, 1},
};

void ResetDevInfoSortStates() {
    for (ListColumnInfo& c : g_DevInfoColumns) c.sortState = 1;
}

namespace {

// The columns whose text comes from the record alone.
QString RecordCellText(const DeviceRecord& r, int column) {
    switch (column) {
        case kColIp: return platform::FromAnsi(r.ip);
        case kColMac: return platform::FromAnsi(r.mac);
        case kColType: return platform::FromAnsi(r.deviceType);
        case kColVersion: return platform::FromAnsi(r.version);
        case kColHttpPort: return QString::number(r.httpPort);
        case kColTcpPort: return QString::number(r.tcpPort);
        // An ONVIF port of 0 shows as "--", while an HTTP or TCP port of 0 shows as "0".
        // Latin1Cell makes the same choice.
        case kColOnvifPort: return r.onvifPort == 0 ? QStringLiteral("--") : QString::number(r.onvifPort);
        case kColModel: return platform::FromAnsi(r.model);
        case kColCloud: return platform::FromAnsi(r.cloudId);
        case kColDevTime: return platform::FromAnsi(r.deviceTime);
        case kColStartTime: return platform::FromAnsi(r.startTime);
        case kColReleaseTime: return platform::FromAnsi(r.releaseTime);
        default: return QString();
    }
}

}  // namespace

// Bit 0 decides first: 2 gives "--" although bit 1 is set, 1 gives the not-activated text and 3
// the activated one. Cell and Latin1Cell repeat these tests.
QString ActivationText(int32_t activation) {
    if (!(activation & 1)) return QStringLiteral("--");
    return CLanguage::GetText((activation & 2) ? QStringLiteral(LANGKEY("tx.Activated"))
                                               : QStringLiteral(LANGKEY("tx.NotActivated")));
}

QString LoginStateText(bool loggedIn) {
    return CLanguage::GetText(loggedIn ? QStringLiteral(LANGKEY("tx.Logined"))
                                       : QStringLiteral(LANGKEY("tx.unLogin")));
}

QString DeviceCellText(const DeviceRecord& r, int column) {
    switch (column) {
        case kColActivation: return ActivationText(r.activation);
        case kColLoginState: return LoginStateText(r.loggedIn == 1);
        default: return RecordCellText(r, column);
    }
}

namespace {

// text in Latin-1, or a null array when it holds a character beyond it.
QByteArray Latin1OrNull(const QString& text) {
    // The check comes before toLatin1, which cannot keep a character above 0xFF and would return a
    // changed text without an error.
    for (const QChar c : text)
        if (c.unicode() > 0xFF) return QByteArray();
    QByteArray latin1 = text.toLatin1();
    if (latin1.isNull()) latin1 = QByteArray("");  // an empty text is still Latin-1
    return latin1;
}

// Eight bytes at a time: a fill asks this of nine texts in every row.
bool IsAscii(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    // The bytes are ORed together and their top bits tested once at the end, so a single byte of
    // 0x80 or more makes the result false. A 17-byte MAC takes two words and one single byte; an
    // empty text passes.
    uint64_t high = 0;
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; left > 0; ++p, --left) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

// The view borrows the bytes, so it is valid only while the string, for a cell the one in the
// record, stays unchanged.
QLatin1StringView View(const std::string& text) {
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

QLatin1StringView View(const QByteArray& text) {
    return QLatin1StringView(text.constData(), text.size());
}

}  // namespace

// Activation 3 has both bits set and 1 only bit 0, which picks the two texts. Members are
// initialised in the order of their declaration, so the QString members must stay declared before
// the Latin-1 arrays made from them.
DeviceCellTexts::DeviceCellTexts()
    : m_activated(ActivationText(3)),
      m_notActivated(ActivationText(1)),
      m_loggedIn(LoginStateText(true)),
      m_notLoggedIn(LoginStateText(false)),
      m_activatedLatin1(Latin1OrNull(m_activated)),
      m_notActivatedLatin1(Latin1OrNull(m_notActivated)),
      m_loggedInLatin1(Latin1OrNull(m_loggedIn)),
      m_notLoggedInLatin1(Latin1OrNull(m_notLoggedIn)),
      // Other code pages may give ASCII bytes other characters; they take the
      // conversion.
      m_asciiIsLatin1(platform::AnsiCodePage() == platform::kCodePageUtf8) {}

bool DeviceCellTexts::Latin1Cell(const DeviceRecord& r, int column, Digits& digits,
                                 QLatin1StringView* text) const {
    const auto number = [&](uint16_t value) {
        // From the last digit back; a port has at most five.
        char* const end = digits.data() + digits.size();
        // 8080 is written backwards from end, and first then marks its leading digit. The do loop
        // runs once even for 0, which gives "0" and not an empty text. The view points into
        // digits, so reusing that buffer for another cell overwrites this one's text.
        char* first = end;
        do {
            *--first = static_cast<char>('0' + value % 10);
            value = static_cast<uint16_t>(value / 10);
        } while (value != 0);
        *text = QLatin1StringView(first, end - first);
        return true;
    };
    const auto language = [&](const QByteArray& latin1) {
        // Null means the text does not fit Latin-1 and the caller must take Cell; an empty
        // translation is not null and gives an empty view.
        if (latin1.isNull()) return false;
        *text = View(latin1);
        return true;
    };
    const std::string* value = nullptr;
    switch (column) {
        case kColActivation:
            if (!(r.activation & 1)) {
                *text = QLatin1StringView("--");
                return true;
            }
            return language((r.activation & 2) ? m_activatedLatin1 : m_notActivatedLatin1);
        case kColLoginState: return language(r.loggedIn == 1 ? m_loggedInLatin1 : m_notLoggedInLatin1);
        case kColHttpPort: return number(r.httpPort);
        case kColTcpPort: return number(r.tcpPort);
        case kColOnvifPort:
            if (r.onvifPort == 0) {
                *text = QLatin1StringView("--");
                return true;
            }
            return number(r.onvifPort);
        case kColIp: value = &r.ip; break;
        case kColMac: value = &r.mac; break;
        case kColType: value = &r.deviceType; break;
        case kColVersion: value = &r.version; break;
        case kColModel: value = &r.model; break;
        case kColCloud: value = &r.cloudId; break;
        case kColDevTime: value = &r.deviceTime; break;
        case kColStartTime: value = &r.startTime; break;
        case kColReleaseTime: value = &r.releaseTime; break;
        default: return false;
    }
    if (!m_asciiIsLatin1 || !IsAscii(*value)) return false;
    *text = View(*value);
    return true;
}

QString DeviceCellTexts::Cell(const DeviceRecord& r, int column) const {
    switch (column) {
        case kColActivation:
            if (!(r.activation & 1)) return QStringLiteral("--");
            return (r.activation & 2) ? m_activated : m_notActivated;
        case kColLoginState: return r.loggedIn == 1 ? m_loggedIn : m_notLoggedIn;
        default: return RecordCellText(r, column);
    }
}

namespace {

template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int TextOrder(const std::string& a, const std::string& b) {
    // strcmp may return any negative or positive number, so it is reduced to -1, 0 or 1. The order
    // goes by bytes, not by number: "V10" comes before "V9".
    const int c = std::strcmp(a.c_str(), b.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Host-order address as inet_addr reads it; unreadable text sorts as
// 255.255.255.255.
uint32_t AddressKey(const std::string& ip) { return ntohl(inet_addr(ip.c_str())); }

}  // namespace

int CompareDevicesAscending(const DeviceRecord& a, const DeviceRecord& b, int column) {
    switch (column) {
        case kColIp: return Order(AddressKey(a.ip), AddressKey(b.ip));
        case kColMac: return TextOrder(a.mac, b.mac);
        case kColActivation:
            return Order(static_cast<uint32_t>(a.activation), static_cast<uint32_t>(b.activation));
        case kColType: return TextOrder(a.deviceType, b.deviceType);
        case kColVersion: return TextOrder(a.version, b.version);
        case kColHttpPort: return Order(a.httpPort, b.httpPort);
        case kColTcpPort: return Order(a.tcpPort, b.tcpPort);
        case kColOnvifPort: return Order(a.onvifPort, b.onvifPort);
        case kColModel: return TextOrder(a.model, b.model);
        case kColCloud: return TextOrder(a.cloudId, b.cloudId);
        case kColDevTime: return TextOrder(a.deviceTime, b.deviceTime);
        case kColStartTime: return TextOrder(a.startTime, b.startTime);
        case kColReleaseTime: return TextOrder(a.releaseTime, b.releaseTime);
        case kColLoginState: return Order(a.loggedIn, b.loggedIn);
        default: return 0;
    }
}

// Each case takes the value CompareDevicesAscending orders by. The false of the default case sends
// the caller back to that comparison, for the text columns and for column 0 alike.
bool DeviceSortKey(const DeviceRecord& r, int column, uint64_t* key) {
    switch (column) {
        case kColIp:
            *key = AddressKey(r.ip);
            return true;
        case kColActivation:
            *key = static_cast<uint32_t>(r.activation);
            return true;
        case kColHttpPort:
            *key = r.httpPort;
            return true;
        case kColTcpPort:
            *key = r.tcpPort;
            return true;
        case kColOnvifPort:
            *key = r.onvifPort;
            return true;
        case kColLoginState:
            *key = r.loggedIn;
            return true;
        default:
            return false;
    }
}

bool DeviceMatchesFind(const DeviceRecord& r, const std::string& text, int columnMask) {
    // Without this test every row with a searched column would match, since find reports an empty
    // text at position 0.
    if (text.empty()) return false;
    // Columns 0, 3 and 14 are never searched; a recorder's ONVIF port is not
    // shown, so it does not match either.
    const std::pair<int, std::string> values[] = {
        {kColMac, r.mac},
        {kColIp, r.ip},
        {kColType, r.deviceType},
        {kColVersion, r.version},
        {kColModel, r.model},
        {kColHttpPort, std::to_string(r.httpPort)},
        {kColTcpPort, std::to_string(r.tcpPort)},
        {kColOnvifPort, r.isCamera ? std::to_string(r.onvifPort) : std::string()},
        {kColCloud, r.cloudId},
        {kColDevTime, r.deviceTime},
        {kColStartTime, r.startTime},
        {kColReleaseTime, r.releaseTime},
    };
    // Bit n of the mask stands for column n, so the IP column needs mask 2. Ports are searched as
    // decimal text: "80" finds 8080. The empty value of a recorder's ONVIF port cannot hold the
    // non-empty search text.
    for (const auto& [column, value] : values)
        if (((columnMask >> column) & 1) && value.find(text) != std::string::npos) return true;
    return false;
}

void DeviceRowIndex::Clear() {
    m_slots.clear();
    m_packedCount = 0;
    m_texts.clear();
}

// Twelve hex digits fill 48 bits, the first pair highest: 00:1A:2B:3C:4D:5E becomes
// 0x001A2B3C4D5E. The top bit set at the end keeps 00:00:00:00:00:00 apart from 0, which marks
// both an empty slot and a text that does not pack.
uint64_t DeviceRowIndex::Pack(const std::string& mac) {
    if (mac.size() != 17) return 0;
    uint64_t key = 0;
    for (size_t i = 0; i < 17; ++i) {
        const char c = mac[i];
        if (i % 3 == 2) {
            if (c != ':') return 0;
            continue;
        }
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;  // lower case or not hex: kept as text, so distinct texts stay distinct
        key = (key << 4) | digit;
    }
    return key | (uint64_t{1} << 63);
}

// The table must not be empty, and it needs a free slot, or the probe for an absent key would
// never end; Add keeps at least half the slots free. Keys are never removed singly, so the probe
// may stop at the first empty slot.
size_t DeviceRowIndex::SlotOf(uint64_t key) const {
    const size_t mask = m_slots.size() - 1;
    // Fibonacci hashing spreads keys that differ in their last digits.
    size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_slots[at].key != 0 && m_slots[at].key != key) at = (at + 1) & mask;
    return at;
}

void DeviceRowIndex::Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    // A key's slot depends on the table size, so each one is placed again. m_packedCount stays, as
    // no key is gained or lost.
    m_slots.resize(old.empty() ? 64 : old.size() * 2);
    for (const Slot& slot : old)
        if (slot.key != 0) m_slots[SlotOf(slot.key)] = slot;
}

void DeviceRowIndex::Add(const DeviceRecord* record, int row) {
    const uint64_t key = Pack(record->mac);
    // Find must take the same branch for the same MAC. When a MAC is added twice, the later row
    // replaces the earlier one in either store.
    if (key == 0) {
        m_texts[record->mac] = Hit{row, record};
        return;
    }
    // Growing comes before the slot is looked up, because it would leave a reference into the old
    // table dangling. With 64 slots the 33rd key gives 66 > 64 and doubles the table to 128.
    if ((m_packedCount + 1) * 2 > m_slots.size()) Grow();
    Slot& slot = m_slots[SlotOf(key)];
    if (slot.key == 0) ++m_packedCount;
    slot = Slot{key, row, record};
}

void DeviceRowIndex::Reserve(int rows) {
    // For 100 rows the capacity goes 64, 128, 256, the first of these that holds 200. A row count
    // of zero or less stays at 64.
    size_t capacity = 64;
    while (capacity < static_cast<size_t>(rows > 0 ? rows : 0) * 2) capacity *= 2;
    if (capacity <= m_slots.size()) return;
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(capacity);
    for (const Slot& slot : old)
        if (slot.key != 0) m_slots[SlotOf(slot.key)] = slot;
}

void DeviceRowIndex::Rebuild(int rows,
                             const std::function<const DeviceRecord*(int row)>& recordOf) {
    // Clearing first drops rows and pointers from before the move. A row without a record is
    // skipped, and the rows after it keep their numbers.
    Clear();
    Reserve(rows);
    for (int row = 0; row < rows; ++row)
        if (const DeviceRecord* record = recordOf(row)) Add(record, row);
}

DeviceRowIndex::Hit DeviceRowIndex::Find(const std::string& mac) const {
    const uint64_t key = Pack(mac);
    if (key == 0) {
        const auto it = m_texts.find(mac);
        return it == m_texts.end() ? Hit{} : it->second;
    }
    // SlotOf cannot probe a table without slots, as it is before the first packed key and after
    // Clear.
    if (m_slots.empty()) return {};
    const Slot& slot = m_slots[SlotOf(key)];
    return slot.key == 0 ? Hit{} : Hit{slot.row, slot.record};
}
