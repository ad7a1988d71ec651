// One search of the local network at a time, without windows: what a search
// does to the devices of the last one, the search itself on a worker, and the
// number that tells its messages apart from those of other searches.
//
// A search runs in four steps:
//   Begin        GUI thread: refused while a search runs; else the search gets
//                the next number, and every logged-in record and every pending
//                handle is logged out. The map is left as it is, so whoever
//                shows rows pointing into it can drop them first;
//   ClearDevices GUI thread: empties the map; the old records are reused
//                or freed by the next Run, on the worker;
//   Run          the worker: searches into the 1024 x 532-byte buffer,
//                converts the answers (into the old records' nodes where it
//                can), frees the old records left over, applies the customer
//                filter, counts, and gives the buffer's pages back (it reads
//                zero again);
//   Finish       GUI thread, when the worker's done message arrives and
//                before any page shows the rows: another search may be
//                accepted from then on, so a click on a Search button that
//                the rows brought back is never refused.
// Between Begin and Finish the map, the buffer and the counts are the
// worker's; the GUI thread reads them only outside that span, and the worker
// touches nothing once it has sent its done message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceRecord.h"
#include "ZeroedPages.h"

class SearchSession {
public:
    // How long the search library listens, in rounds and milliseconds.
    static constexpr int kSearchRounds = 2;
    static constexpr int kSearchTimeoutMs = 3000;

    SearchSession() = default;

    // customerId: the id the devices found must match (FilterDevicesByCustomer).
    // False when a search is already running: nothing changes then.
    bool Begin(const std::string& customerId);
    void ClearDevices();
    // Returns the number of the search it ran for.
    unsigned Run();
    void Finish();

    // The number of the search accepted last (0 before the first); a search's
    // messages carry it so that a late message of an earlier search can be
    // told apart. Any thread.
    unsigned Generation() const { return m_generation.load(); }
    // Any thread.
    bool IsSearching() const { return m_searching.load(); }

    DeviceMap& Devices() { return m_devices; }
    const DeviceMap& Devices() const { return m_devices; }
    // The search buffer: 1024 records of 532 bytes, allocated once and
    // reused; it holds memory only during a search (zero bytes otherwise).
    platform::ZeroedPages& Results() { return m_results; }
    // Records the last search returned, before the customer filter.
    int& ProbeCount() { return m_probeCount; }
    int ProbeCount() const { return m_probeCount; }
    // Devices after the filter.
    int& DeviceCount() { return m_deviceCount; }
    // Login handles left behind (an address change): logged out by the next
    // Begin.
    std::vector<int>& PendingLogouts() { return m_pendingLogouts; }
    // The flag behind IsSearching, for owners that must set it directly.
    std::atomic<bool>& SearchingFlag() { return m_searching; }

private:
    DeviceMap m_devices;
    // The records of the last search, emptied from the map by ClearDevices
    // and reused or freed by the next Run (the worker's between the two).
    DeviceMap m_retired;
    platform::ZeroedPages m_results{ProbeSearchRecord::kBufferSize};
    int m_probeCount = 0;
    // Whether a search ran before: its count tells how much of the buffer the
    // next one is likely to fill.
    bool m_searched = false;
    int m_deviceCount = 0;
    std::vector<int> m_pendingLogouts;
    std::string m_customerId;
    std::atomic<bool> m_searching{false};
    std::atomic<unsigned> m_generation{0};
};
