// The columns of the device list and the rules that need no window: cell
// texts, the sort order of each column, the find match and the index from a
// device to its row.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DeviceRecord.h"

struct ListColumnInfo {
    int index;
    const char* textKey;  // language key of the header
    uint8_t width;
    int sortState;  // 1: the next click sorts ascending, 2: descending
};

constexpr int kDevInfoColumnCount = 15;
extern ListColumnInfo g_DevInfoColumns[kDevInfoColumnCount];

enum DevInfoColumn {
    kColNumber = 0,
    kColIp = 1,
    kColMac = 2,
    kColActivation = 3,
    kColType = 4,
    kColVersion = 5,
    kColHttpPort = 6,
    kColTcpPort = 7,
    kColOnvifPort = 8,
    kColModel = 9,
    kColCloud = 10,
    kColDevTime = 11,
    kColStartTime = 12,
    kColReleaseTime = 13,
    kColLoginState = 14,
};

// Every column but the number, after a search: the first click sorts ascending.
void ResetDevInfoSortStates();

// The text of one cell (columns 1 to 14; column 0 is the row number).
QString DeviceCellText(const DeviceRecord& record, int column);
// "tx.Activated", "tx.NotActivated" or "--" by the activation bits.
QString ActivationText(int32_t activation);
QString LoginStateText(bool loggedIn);

// The cells of many rows in one language: its texts are looked up once, when
// the object is made, instead of twice a row. Make one per fill; a language
// changed afterwards is not seen. Cell(r, c) equals DeviceCellText(r, c) in
// the language current when it was made.
class DeviceCellTexts {
public:
    // Room for the digits of a port.
    using Digits = std::array<char, 8>;

    DeviceCellTexts();
    QString Cell(const DeviceRecord& record, int column) const;
    // The same text, when it is Latin-1 as it stands, as a view the list
    // stores without a UTF-16 copy: record texts of plain ASCII while the
    // ANSI code page is UTF-8 (addresses, MACs, versions: the usual case),
    // ports (written into digits, which must outlive the view) and language
    // texts within Latin-1. False, leaving *text alone, for any other cell:
    // Cell() gives its text then.
    bool Latin1Cell(const DeviceRecord& record, int column, Digits& digits,
                    QLatin1StringView* text) const;

private:
    QString m_activated;
    QString m_notActivated;
    QString m_loggedIn;
    QString m_notLoggedIn;
    // The four texts in Latin-1 when they are; null otherwise.
    QByteArray m_activatedLatin1;
    QByteArray m_notActivatedLatin1;
    QByteArray m_loggedInLatin1;
    QByteArray m_notLoggedInLatin1;
    // Record texts of ASCII bytes read the same in the code page.
    bool m_asciiIsLatin1;
};

// -1, 0 or 1. Texts compare byte-wise, addresses as numbers, ports as
// numbers (the TCP port too); column 0 has no order.
int CompareDevicesAscending(const DeviceRecord& a, const DeviceRecord& b, int column);
inline int CompareDevicesDescending(const DeviceRecord& a, const DeviceRecord& b, int column) {
    return CompareDevicesAscending(b, a, column);
}

// The columns that order by a number, as one number a record: keys in
// ascending order are CompareDevicesAscending's order, equal keys its equal
// records. A sort works each record's key out once, where a comparison
// would read the address text twice at each of its N log N steps. False,
// and *key untouched, for the columns that compare texts.
bool DeviceSortKey(const DeviceRecord& record, int column, uint64_t* key);

// True when one of the record's values in a visible column (mask bit set)
// holds text (UTF-8) as a case-sensitive byte substring.
bool DeviceMatchesFind(const DeviceRecord& record, const std::string& text, int columnMask);

// Which row of the list shows a device (by MAC), so that a login state finds
// its row at once: a batch that logs N devices in would otherwise scan the
// list N times. The list's owner keeps it in step with every change of the
// rows: Clear with the rows, Add for an appended row, Rebuild after the rows
// moved (sorting).
//
// A lookup touches one slot of a flat table: a MAC in its usual form (six
// pairs of upper-case hex digits and colons) is its own 48-bit key, so
// neither the key's text nor the record is read. With tens of thousands of
// rows the records and the texts no longer fit the processor's caches, and
// each of those reads was a miss. Any other MAC text goes to a map of texts.
class DeviceRowIndex {
public:
    struct Hit {
        int row = -1;                          // -1: not in the index
        const DeviceRecord* record = nullptr;  // the row's record when it was added
    };

    void Clear();
    // Room for rows devices in all, so that adding them does not grow the
    // table step by step.
    void Reserve(int rows);
    // record is the row's record; its MAC is the key.
    void Add(const DeviceRecord* record, int row);
    // recordOf gives the record of each of rows rows, or null for a row
    // without one.
    void Rebuild(int rows, const std::function<const DeviceRecord*(int row)>& recordOf);
    // The row of mac and the record it showed, or row -1. The caller checks
    // that the row still shows that record: rows may have moved behind the
    // index's back.
    Hit Find(const std::string& mac) const;
    size_t Size() const { return m_packedCount + m_texts.size(); }

private:
    struct Slot {
        uint64_t key = 0;  // 0: empty; a packed MAC has its top bit set
        int row = -1;
        const DeviceRecord* record = nullptr;
    };
    static uint64_t Pack(const std::string& mac);  // 0: not in the usual form
    size_t SlotOf(uint64_t key) const;             // where key is, or the empty slot for it
    void Grow();

    std::vector<Slot> m_slots;  // a power of two in size, at most half full
    size_t m_packedCount = 0;
    std::unordered_map<std::string, Hit> m_texts;
};
