/*
 * Keeps a table of holders under rising ids and lets a search, which replaces the records, start
 * only while that table is empty. Take adds an entry and returns a Hold, whose release or
 * destruction erases it by id. AskSearch starts the search, drops the request or sets a flag; the
 * Release that empties the table then posts one call that checks the flag again. The queries only
 * read the table, so an answer holds just for the moment of asking.
 */
#include "RecordOwner.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "GuiThread.h"

RecordOwner::Hold::Hold(Hold&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)),
      m_alive(std::move(other.m_alive)),
      m_id(std::exchange(other.m_id, 0)) {}

RecordOwner::Hold& RecordOwner::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        // Lets go of the old registration first; once its id is overwritten, nothing could erase
        // that entry.
        Release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_alive = std::move(other.m_alive);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

RecordOwner::Hold::~Hold() {
    Release();
}

void RecordOwner::Hold::Release() {
    // Cleared before the call, so a second Release or the destructor finds nothing to do.
    RecordOwner* owner = std::exchange(m_owner, nullptr);
    if (owner && !m_alive.expired()) owner->Release(m_id);
    m_alive.reset();
    m_id = 0;
}

void RecordOwner::SetSearch(std::function<void()> starter, std::function<bool()> searching) {
    m_startSearch = std::move(starter);
    m_searching = std::move(searching);
}

RecordOwner::Hold RecordOwner::Take(HolderKind kind, std::string name,
                                    std::vector<std::string> macs) {
    assert(platform::IsGuiThread());
    const int id = m_nextId++;
    m_holders.emplace(id, Holder{kind, std::move(name), std::move(macs)});
    return Hold(this, id);
}

void RecordOwner::Release(int id) {
    assert(platform::IsGuiThread());
    m_holders.erase(id);
    if (!m_holders.empty() || !m_bSearchDeferred || m_bDeferredQueued) return;
    // Not from here: the holder letting go may still be inside its own work
    // (a poll going on over its items, a loop after its box), which a search
    // would pull the records from under.
    m_bDeferredQueued = true;
    platform::PostCall(&m_context, [this] {
        // Cleared first, so that if new holders block this run, their last release can post
        // another.
        m_bDeferredQueued = false;
        RunDeferredSearch();
    });
}

bool RecordOwner::MayReplaceRecords() const {
    return m_holders.empty() && !(m_searching && m_searching());
}

bool RecordOwner::HeldByBatch(const std::string& mac) const {
    for (const auto& [id, holder] : m_holders) {
        if (holder.kind != HolderKind::Batch && holder.kind != HolderKind::WorkerBatch) continue;
        if (holder.macs.empty() ||
            std::find(holder.macs.begin(), holder.macs.end(), mac) != holder.macs.end())
            return true;
    }
    return false;
}

bool RecordOwner::AnyHeldByBatch(const std::vector<std::string>& macs) const {
    return std::any_of(macs.begin(), macs.end(),
                       [this](const std::string& mac) { return HeldByBatch(mac); });
}

bool RecordOwner::MayStartCommand(const std::vector<std::string>& macs, const Hold* mine) const {
    // Ids start at 1, so 0 matches no holder and every one counts.
    const int own = mine && mine->m_owner == this ? mine->m_id : 0;
    for (const auto& [id, holder] : m_holders) {
        if (id == own) continue;
        // With a WorkerBatch on {A, B}, a command on {C} passes, while {B} or an empty list is
        // refused.
        if (holder.kind != HolderKind::WorkerBatch || macs.empty() || holder.macs.empty())
            return false;
        for (const std::string& mac : macs)
            if (std::find(holder.macs.begin(), holder.macs.end(), mac) != holder.macs.end())
                return false;
    }
    return true;
}

bool RecordOwner::CommandRunning() const {
    return std::any_of(m_holders.begin(), m_holders.end(), [](const auto& entry) {
        return entry.second.kind == HolderKind::Command || entry.second.kind == HolderKind::Window;
    });
}

RecordOwner::SearchAsk RecordOwner::AskSearch() {
    assert(platform::IsGuiThread());
    // Tested before MayReplaceRecords, which is also false during a search and would defer a
    // second one.
    if (m_searching && m_searching()) return SearchAsk::Dropped;
    if (!MayReplaceRecords()) {
        m_bSearchDeferred = true;
        return SearchAsk::Deferred;
    }
    // Cleared before the starter runs, so a hold released inside it does not queue another search.
    m_bSearchDeferred = false;
    if (m_startSearch) m_startSearch();
    return SearchAsk::Started;
}

void RecordOwner::RunDeferredSearch() {
    // A holder may have come since the post; the flag then stays set for the next last release.
    if (!m_bSearchDeferred || !m_holders.empty()) return;
    // A search that runs by now (started by someone else) serves it.
    if (m_searching && m_searching()) {
        m_bSearchDeferred = false;
        return;
    }
    AskSearch();
}

std::vector<std::string> RecordOwner::Holders() const {
    std::vector<std::string> names;
    for (const auto& [id, holder] : m_holders) names.push_back(holder.name);
    return names;
}
