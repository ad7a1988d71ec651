// A search as the user starts it, against the library call alone: the Search
// button of the device list page, the main window's worker, the conversion
// and customer filter, the list filled and painted; and the bare
// SDK_SearchDevices_v1_v3_MultiEth with the same arguments, run on a thread
// while the window's event loop idles as it does beside the program's own
// search. The two alternate
// in one process, each fleet played by a child process so that only the
// program's side counts.
//
//   bench_search_path [devices ...] [--rounds n]     (default 256 1024 4096)
//
// Prints, per fleet, the program's own CPU (the whole path's CPU less the raw
// call's) over the raw call's CPU, and the path's wall time over the raw
// call's. The library keeps at most 1024 records, so 4096 devices list 1024.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <thread>

#include "BenchSupport.h"
#include "CDlgDevInfo.h"
#include "CMyColorListCtrlEx.h"
#include "CSweepsmithDlg.h"
#include "CxSkinButton.h"
#include "ModalResponder.h"
#include "ProbeTesting.h"
#include "ProgramBench.h"
#include "SearchSession.h"
#include "libprobe.h"

namespace {

using bench::CopyTree;

// Ends the wait at the first paint of the list that shows the rows of a
// search newer than the one it was armed after.
class PaintWatch : public QObject {
public:
    PaintWatch(CSweepsmithDlg* window) : m_window(window) {
        m_window->m_dlgDevInfo->m_listDevices->viewport()->installEventFilter(this);
    }
    // Clicks Search and runs the event loop until the new rows are painted;
    // false on a time-out.
    bool SearchAndPaint() {
        m_after = m_window->m_search.Generation();
        m_painted = false;
        m_armed = true;
        QTimer::singleShot(0, m_window->m_dlgDevInfo->m_btnSearch, &QAbstractButton::click);
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timeout.start(20000);
        m_loop.exec();
        m_armed = false;
        return m_painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only paints inside SearchAndPaint count: a paint of the window's own
        // first search, seen while nobody waits, would otherwise leave a quit
        // queued that ends the next wait before its click.
        if (m_armed && event->type() == QEvent::Paint && !m_painted &&
            m_window->m_search.Generation() > m_after && m_window->m_dlgDevInfo->m_listDevices->GetItemCount() > 0) {
            m_painted = true;
            // Quit after the paint itself, not before it.
            QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CSweepsmithDlg* m_window;
    QEventLoop m_loop;
    unsigned m_after = 0;
    bool m_painted = false;
    bool m_armed = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {256, 1024, 4096};
    // The fleets first: they are forked before any thread exists.
    std::vector<std::unique_ptr<bench::ForkedFleet>> fleets;
    for (int size : sizes) {
        fleets.push_back(std::make_unique<bench::ForkedFleet>(size));
        if (!fleets.back()->SearchPort()) return 1;
    }

    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    modal::ScriptedResponder responder;
    modal::ScopedResponder scoped(&responder);
    QTemporaryDir dir;
    if (!CopyTree(QDir(QStringLiteral(FW_BINARY_DIR "/bin/Config File")), dir.path() + "/Config File")) return 1;
    ProbeTestSetSearchTarget("127.255.255.255", fleets.front()->SearchPort());
    CSweepsmithDlg window(dir.path() + QLatin1Char('/'));
    window.show();
    PaintWatch watch(&window);
    // The first search, which the window starts by itself, is not measured.
    QApplication::processEvents();
    while (window.m_bSearching) QApplication::processEvents(QEventLoop::AllEvents, 10);

    std::vector<uint8_t> buffer(ProbeSearchRecord::kMaxRecords * ProbeSearchRecord::kSize);
    for (size_t f = 0; f < sizes.size(); ++f) {
        ProbeTestSetSearchTarget("127.255.255.255", fleets[f]->SearchPort());
        std::vector<double> rawCpu, rawWall, pathCpu, pathWall;
        int rows = 0;
        // A fleet larger than what a search keeps is still answering the last
        // search when the library has its 1024 records: let it finish before
        // the next measured search, or that one would wait for it.
        auto quiet = [] { usleep(300 * 1000); };
        for (int round = 0; round < rounds + 1; ++round) {
            quiet();
            double cpu = bench::ProcessCpuMs(), wall = bench::WallMs();
            // The raw call on a thread of its own while the window's event
            // loop idles, as the program's search runs beside it: both sides
            // pay the same loop.
            {
                QEventLoop idle;
                std::thread raw([&] {
                    int count = 0;
                    SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), static_cast<int>(buffer.size()),
                                                     &count, SearchSession::kSearchRounds,
                                                     SearchSession::kSearchTimeoutMs);
                    QMetaObject::invokeMethod(&idle, "quit", Qt::QueuedConnection);
                });
                idle.exec();
                raw.join();
            }
            const double rc = bench::ProcessCpuMs() - cpu, rw = bench::WallMs() - wall;
            quiet();
            cpu = bench::ProcessCpuMs();
            wall = bench::WallMs();
            if (!watch.SearchAndPaint()) {
                std::fprintf(stderr, "bench_search_path: the list was not painted (search %u, %s, %d rows)\n",
                             window.m_search.Generation(), window.m_bSearching ? "searching" : "not searching",
                             window.m_dlgDevInfo->m_listDevices->GetItemCount());
                return 1;
            }
            const double pc = bench::ProcessCpuMs() - cpu, pw = bench::WallMs() - wall;
            rows = window.m_dlgDevInfo->m_listDevices->GetItemCount();
            if (round == 0) continue;  // warm-up
            rawCpu.push_back(rc);
            rawWall.push_back(rw);
            pathCpu.push_back(pc);
            pathWall.push_back(pw);
        }
        const double rc = bench::Median(rawCpu), pc = bench::Median(pathCpu);
        const double rw = bench::Median(rawWall), pw = bench::Median(pathWall);
        std::printf("search of %d devices, %d rows listed, median of %d: raw call %.1f ms CPU %.1f ms wall; "
                    "whole path %.1f ms CPU %.1f ms wall\n",
                    sizes[f], rows, rounds, rc, rw, pc, pw);
        const std::string name = "search" + std::to_string(sizes[f]);
        bench::PrintRatio((name + ".own_cpu/raw_cpu").c_str(), rc > 0 ? (pc - rc) / rc : 0, "<1.0");
        bench::PrintRatio((name + ".wall/raw_wall").c_str(), rw > 0 ? pw / rw : 0,
                          sizes[f] == 256 ? "<1.01" : "-");
    }
    return 0;
}
