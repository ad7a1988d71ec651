/*
 * Creates an id's timer when it is first armed and then keeps it: killing only stops it, so its
 * interval stays readable and re-arming reuses the connection.
 */
#include "Timers.h"

namespace platform {

TimerSet::TimerSet(Handler onTimer, QObject* parent) : QObject(parent), m_onTimer(std::move(onTimer)) {}

void TimerSet::SetTimer(int id, int intervalMs) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        connect(timer.get(), &QTimer::timeout, this, [this, id]() {
            if (m_onTimer) m_onTimer(id);
        });
    }
    // Starting a timer that already runs begins its wait again with the new interval.
    timer->start(intervalMs);
}

void TimerSet::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->stop();
}

bool TimerSet::IsActive(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

int TimerSet::Interval(int id) const {
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second->interval();
}

}  // namespace platform
