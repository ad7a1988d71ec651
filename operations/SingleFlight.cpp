#include "SingleFlight.h"

#include "GuiThread.h"

SingleFlight::~SingleFlight() {
    Join();
}

void SingleFlight::Join() {
    if (m_worker.joinable()) m_worker.join();
}

bool SingleFlight::Run(QObject* receiver, std::function<std::function<void()>()> work) {
    if (m_busy.exchange(true)) return false;
    // The last worker has handed its result on; only its thread object is left.
    Join();
    // The receiver outlives the worker (its member joins it), so it is
    // still there to post to.
    m_worker = std::thread([this, receiver, work = std::move(work)]() {
        std::function<void()> deliver = work();
        const bool queued = platform::PostCall(receiver, [this, deliver = std::move(deliver)]() {
            m_busy = false;
            if (deliver) deliver();
        });
        if (!queued) m_busy = false;
    });
    return true;
}
