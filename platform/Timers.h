// Timers by id, as a window's SetTimer/KillTimer/OnTimer: one QTimer per id,
// calling back with the id on the owner's thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace platform {

class TimerSet : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int id)>;
    explicit TimerSet(Handler onTimer, QObject* parent = nullptr);

    // (Re)arms the timer id to fire every intervalMs milliseconds.
    void SetTimer(int id, int intervalMs);
    void KillTimer(int id);
    bool IsActive(int id) const;
    int Interval(int id) const;

private:
    Handler m_onTimer;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

}  // namespace platform
