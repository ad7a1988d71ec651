/*
 * Ends the program at a chosen paint event. A filter on the application object sees each event
 * before its target does; once the awaited widget is about to paint, the report and exit are
 * queued for the event loop.
 */
#include "BenchExit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "ExitReport.h"
#include "IMainWindow.h"

namespace {

class BenchExit : public QObject {
public:
    explicit BenchExit(bool afterListed) : m_afterListed(afterListed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done && Reached(watched)) {
            // Set before the timer is started, so later paints cannot queue a second exit.
            m_done = true;
            // After the paint has been delivered, not before it.
            QTimer::singleShot(0, [] { platform::ReportLibrariesAndExit(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool Reached(QObject* watched) const {
        if (!g_pMainDlg) return false;
        if (!m_afterListed) return watched == g_pMainDlg->MainWindowObject();
        // Rows are there only after a search has filled them (its worker may
        // not have ended yet).
        const auto* list = qobject_cast<const QAbstractItemView*>(watched->parent());
        // An item view paints its rows on its viewport, so the event's target is the viewport and
        // the list is its parent.
        return list && list->objectName() == QLatin1String("listDevices") && list->viewport() == watched &&
               list->model()->rowCount() > 0;
    }

    bool m_afterListed;
    bool m_done = false;
};

}  // namespace

void InstallBenchExit() {
    const char* point = std::getenv("FLEETWARDEN_BENCH_EXIT");
    if (!point || (std::strcmp(point, "paint") != 0 && std::strcmp(point, "listed") != 0)) return;
    qApp->installEventFilter(new BenchExit(std::strcmp(point, "listed") == 0));
}
