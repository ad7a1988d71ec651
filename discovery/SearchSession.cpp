#include "SearchSession.h"

#include <algorithm>

#include "libprobe.h"

bool SearchSession::Begin(const std::string& customerId) {
    // A second request while a worker runs is dropped instead of starting
    // another worker on the same members.
    if (m_searching.exchange(true)) return false;
    m_generation.fetch_add(1);
    m_customerId = customerId;
    for (auto& entry : m_devices)
        if (entry.second.loggedIn) ProbeLogout(entry.second.loginHandle);
    for (int handle : m_pendingLogouts) ProbeLogout(handle);
    m_pendingLogouts.clear();
    return true;
}

void SearchSession::ClearDevices() {
    // Freeing a thousand records is the worker's to do: the GUI thread only
    // hands the nodes over. A second clear before any run frees the first
    // handover here.
    m_retired.clear();
    m_retired.swap(m_devices);
}

unsigned SearchSession::Run() {
    // The buffer reads zero here: it is new or was released by the last run.
    // The pages the last search filled come in one call rather than a fault
    // per page inside the library's receive loop; a search that finds more
    // faults the rest in. Making pages present that nobody writes costs as
    // much as it saves (a full buffer before the first search).
    m_results.Populate(m_searched ? static_cast<size_t>(m_probeCount) * ProbeSearchRecord::kSize
                                  : m_results.Size());
    m_searched = true;
    m_probeCount = 0;
    int count = 0;
    if (SDK_SearchDevices_v1_v3_MultiEth(m_results.Data(), static_cast<int>(m_results.Size()),
                                         &count, kSearchRounds, kSearchTimeoutMs) != 0 &&
        count > 0)
        m_probeCount = std::min(count, static_cast<int>(ProbeSearchRecord::kMaxRecords));
    // Nothing points into the old records any more: the pages dropped their
    // rows before ClearDevices handed the records over. The new records are
    // built in their nodes, which saves a free and an allocation for every
    // node and most texts; the ones left over are freed here.
    InsertSearchRecords(m_devices, m_results.Data(), m_probeCount, m_retired);
    m_retired.clear();
    // The records now own copies of the answers: the half megabyte of a full
    // buffer need not stay with the program until the next search.
    m_results.Release();
    FilterDevicesByCustomer(m_devices, m_customerId);
    m_deviceCount = static_cast<int>(m_devices.size());
    return m_generation.load();
}

void SearchSession::Finish() {
    m_searching = false;
}
