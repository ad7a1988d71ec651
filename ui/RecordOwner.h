// The one owner of the device records of the last search, on the GUI thread.
//
// A search replaces every record, so it may start only when nothing holds
// one. Whatever works on devices for a while registers itself as a holder for
// as long as it needs their records: a batch of the batch page (from its
// acceptance until its summary box has closed, holding the records it was
// accepted with), a command of the device list (from its menu or button
// until its last box has closed), and the windows those commands open. Every
// search start, whatever asked for it (the Search button, the period timer,
// a message, a page), asks MayReplaceRecords first; a start that is not
// allowed then is remembered and made as soon as the last holder lets go,
// from the event loop, never from inside the holder's own call.
//
// The owner answers a second question too: may another command start now?
// Device calls made from the GUI thread's flow wait in a nested event loop
// (platform::WaitOffGuiThread), which delivers every click, key and timer
// that comes meanwhile; the Parts run one command at a time. So while a
// command of the device list or its window, or a batch that runs on the GUI
// thread (reboot, default settings, ports, passwords), holds records, every
// control that would start another command is refused. The batches that run
// on workers with the window free (upgrade, import) refuse only commands on
// their own records. Each entry point asks MayStartCommand, and says
// "info.Configuring_wait" (RefuseCommand) or does nothing when refused.
//
// Holders copy out what they need of a record (address, ports, user,
// password, handle) on the GUI thread when they are accepted, hand those
// values to their workers, and come back to a record only by its MAC on the
// GUI thread; a worker never reads or writes a record.
//
// Everything here is the GUI thread's, without locks.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordOwner {
public:
    // Batch: a batch of the batch page that runs on the GUI thread inside
    // its request. WorkerBatch: one that runs on workers (upgrade, import).
    // Command: a command of the device list, from its click until its last
    // box has closed. Window: a window that works on a device.
    enum class HolderKind { Batch, WorkerBatch, Command, Window };

    // A registration as holder; lets go when released or destroyed. Moving it
    // moves the registration.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        void Release();
        bool IsHeld() const { return m_owner != nullptr; }

    private:
        friend class RecordOwner;
        Hold(RecordOwner* owner, int id) : m_owner(owner), m_alive(owner->m_alive), m_id(id) {}
        RecordOwner* m_owner = nullptr;
        // Gone with the owner: a hold that outlives it (a window torn down
        // while a holder still runs) lets go of nothing.
        std::weak_ptr<const int> m_alive;
        int m_id = 0;
    };

    // What became of a search asked for.
    enum class SearchAsk { Started, Deferred, Dropped };

    RecordOwner() = default;
    RecordOwner(const RecordOwner&) = delete;
    RecordOwner& operator=(const RecordOwner&) = delete;
    ~RecordOwner() = default;

    // starter starts a search at once; searching says whether one runs (its
    // worker then owns the records). Set once by the main window.
    void SetSearch(std::function<void()> starter, std::function<bool()> searching);

    // Registers a holder. macs: the records it works on; none means every
    // record (a window over the whole list, say). name says who holds, for
    // the log and for tests.
    Hold Take(HolderKind kind, std::string name, std::vector<std::string> macs = {});

    // The one question: may the records be replaced now? No while a search
    // runs or anything holds a record.
    bool MayReplaceRecords() const;

    // A batch holds mac's record: commands that would change it refuse.
    bool HeldByBatch(const std::string& mac) const;
    // The same for any of macs.
    bool AnyHeldByBatch(const std::vector<std::string>& macs) const;

    // The second question: may a command that works on macs start now? No
    // while a command, a window or a batch on the GUI thread holds anything,
    // or a batch of workers holds one of macs. No macs: the command concerns
    // every record (a batch request, a search, a refill of the list), so any
    // holder at all refuses it. mine: the asker's own hold, not counted (a
    // menu that holds its row while it is open asks again once a command of
    // it is chosen).
    bool MayStartCommand(const std::vector<std::string>& macs, const Hold* mine = nullptr) const;
    bool MayStartAnyCommand(const Hold* mine = nullptr) const { return MayStartCommand({}, mine); }
    // A command of the device list or a window runs (not a batch): the list's
    // rows must stay as they are, since it finds its device by them.
    bool CommandRunning() const;

    // Asks for a search: started at once when the records may be replaced;
    // dropped when a search already runs (it serves the asker); otherwise
    // deferred until the last holder lets go. Several deferred asks make one
    // search.
    SearchAsk AskSearch();
    bool SearchDeferred() const { return m_bSearchDeferred; }

    // Who holds now, in the order they took their holds.
    std::vector<std::string> Holders() const;

private:
    struct Holder {
        HolderKind kind;
        std::string name;
        std::vector<std::string> macs;  // empty: every record
    };

    void Release(int id);
    // Makes a deferred search if it may be made now (from the event loop).
    void RunDeferredSearch();

    std::map<int, Holder> m_holders;  // by id, in taking order
    int m_nextId = 1;
    bool m_bSearchDeferred = false;
    bool m_bDeferredQueued = false;
    std::function<void()> m_startSearch;
    std::function<bool()> m_searching;
    // The context of the queued deferred start: it is dropped with the owner.
    QObject m_context;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};
