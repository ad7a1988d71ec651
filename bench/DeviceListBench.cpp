// The device list page with a full search buffer and beyond. Times are the
// GUI thread's CPU time.
//
//  - Fill of 1024 rows through the page's own FillList, up to the list
//    painted, as a ratio to a plain QTableView over a QStandardItemModel
//    filled with the same 15 texts per row and painted in the same run; with
//    the paints each fill costs.
//  - Growth: fill, sorts by a text and a number column, a find and the login
//    state of every device at 1k, 4k and 16k rows. Each time is divided by
//    N log N and given as a ratio to the same at 1k: about 1 means the
//    operation grows no faster than N log N, 4 or more at 16k means it grows
//    as N squared.
//  - The login states at 1024 also as a ratio to one full scan of the list
//    (a state that scanned for its row would cost about half the device count
//    in scans).
//  - The sort by address at 1024 rows as a ratio to the sort by MAC.
//  - With --sort-instructions, only the two sorts at 1024 rows, each from
//    the other's order, twice, under callgrind (scripts/bench runs it so): a
//    dump of the instructions of each header click, named sort_ip or
//    sort_mac, after one click of each that is not counted.
//
//   bench_device_list [--rounds n] [--max-rows n] [--sort-instructions]
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <cmath>
#include <functional>

#include "BenchSupport.h"
#include "CDlgDevInfo.h"
#include "CMyColorListCtrlEx.h"
#include "DeviceListColumns.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

DeviceMap MakeDevices(int count) {
    DeviceMap devices;
    for (int i = 0; i < count; ++i) {
        DeviceRecord r;
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:1F:57:%02X:%02X:%02X", (i * 7) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        r.valid = 1;
        r.mac = mac;
        r.ip = "127." + std::to_string(1 + i / 250) + "." + std::to_string((i * 37) % 250) + "." +
               std::to_string(1 + i % 250);
        r.deviceType = i % 5 ? "IPC" : "NVR";
        r.version = "V5." + std::to_string(i % 9) + ".0." + std::to_string(i % 13);
        r.model = "FW-IPC-" + std::to_string(i % 40);
        r.tcpPort = static_cast<uint16_t>(34567 + i % 3);
        r.httpPort = 8080;
        r.onvifPort = 8899;
        r.isCamera = i % 5 != 0;
        r.activation = 3;
        devices.emplace(r.mac, r);
    }
    return devices;
}

// CPU time of this thread (which does all the list's work) in ms: on a
// loaded machine the wall clock mostly measures the other processes.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double MedianMs(int rounds, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = ThreadCpuMs();
        run();
        times.push_back(ThreadCpuMs() - start);
    }
    return bench::Median(times);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Delivers everything the last change left queued: layouts, repaints.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    int maxRows = 16384;  // --max-rows: fewer sizes, for a profiler's run
    bool sortInstructions = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--sort-instructions") sortInstructions = true;
        if (i + 1 == argc) continue;
        if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--max-rows") maxRows = std::atoi(argv[i + 1]);
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    CDlgDevInfo page(nullptr);
    page.resize(1151, 640);
    page.LayoutControls();
    page.show();
    CMyColorListCtrlEx* list = page.m_listDevices;
    PaintCounter listPaints(list->viewport());

    // The baseline: the same texts in the plainest Qt table of the same size.
    QTableView plainView;
    QStandardItemModel plainModel(0, kDevInfoColumnCount);
    plainView.setModel(&plainModel);
    plainView.resize(list->size());
    plainView.show();
    PaintCounter plainPaints(plainView.viewport());
    Settle();

    if (sortInstructions) {
        DeviceMap devices = MakeDevices(1024);
        page.FillList(list, devices);
        Settle();
        CALLGRIND_START_INSTRUMENTATION;
        for (int round = 0; round < 3; ++round) {
            CALLGRIND_ZERO_STATS;
            page.OnLvnColumnClick(kColIp);
            if (round > 0) CALLGRIND_DUMP_STATS_AT("sort_ip");
            Settle();
            CALLGRIND_ZERO_STATS;
            page.OnLvnColumnClick(kColMac);
            if (round > 0) CALLGRIND_DUMP_STATS_AT("sort_mac");
            Settle();
        }
        return 0;
    }

    {
        // As after a search: the rows went when it started, and the list
        // fills from empty.
        DeviceMap devices = MakeDevices(1024);
        std::vector<double> fillTimes, plainTimes;
        int listPaintCount = 0, plainPaintCount = 0;
        for (int round = 0; round < rounds; ++round) {
            page.OnSearchStart(0, 0);  // as a search starts: the rows go
            Settle();
            int before = listPaints.paints;
            double start = ThreadCpuMs();
            page.FillList(list, devices);
            Settle();
            fillTimes.push_back(ThreadCpuMs() - start);
            listPaintCount += listPaints.paints - before;

            plainModel.removeRows(0, plainModel.rowCount());
            Settle();
            before = plainPaints.paints;
            start = ThreadCpuMs();
            int n = 0;
            for (const auto& entry : devices) {
                QList<QStandardItem*> items;
                items.append(new QStandardItem(QString::number(++n)));
                for (int column = 1; column < kDevInfoColumnCount; ++column)
                    items.append(new QStandardItem(DeviceCellText(entry.second, column)));
                plainModel.appendRow(items);
            }
            Settle();
            plainTimes.push_back(ThreadCpuMs() - start);
            plainPaintCount += plainPaints.paints - before;
        }
        const double fill = bench::Median(fillTimes), plain = bench::Median(plainTimes);
        const double listPaintsPerFill = double(listPaintCount) / rounds;
        const double plainPaintsPerFill = double(plainPaintCount) / rounds;
        std::printf("list fill of 1024 rows, painted, median CPU of %d: page %.2f ms (%.1f paints per fill), "
                    "plain QTableView + QStandardItemModel %.2f ms (%.1f paints per fill)\n",
                    rounds, fill, listPaintsPerFill, plain, plainPaintsPerFill);
        bench::PrintRatio("list.fill1024/plain_model", plain > 0 ? fill / plain : 0, "<=0.9");
        bench::PrintRatio("list.paints_per_fill", listPaintsPerFill, "=1");
    }

    struct Op {
        const char* name;
        std::vector<double> perNLogN;
    };
    std::vector<Op> ops = {{"fill", {}}, {"sort_ip", {}}, {"sort_mac", {}}, {"find", {}}, {"login_states", {}}};
    std::vector<int> sizes;
    for (int n : {1024, 4096, 16384})
        if (n <= maxRows || sizes.empty()) sizes.push_back(n);
    std::printf("growth, median ms CPU of %d rounds:\n  %-14s", rounds, "rows");
    for (int n : sizes) std::printf("%10d", n);
    std::printf("\n");
    std::vector<std::vector<double>> times(ops.size());
    for (int n : sizes) {
        DeviceMap devices = MakeDevices(n);  // login states write into the records
        std::vector<std::string> macs;
        for (const auto& entry : devices) macs.push_back(entry.first);
        const double nlogn = n * std::log2(static_cast<double>(n));
        std::vector<double> t;
        t.push_back(MedianMs(rounds, [&] {
            page.FillList(list, devices);
            Settle();
        }));
        t.push_back(MedianMs(rounds, [&] {
            page.OnLvnColumnClick(kColIp);
            Settle();
        }));
        t.push_back(MedianMs(rounds, [&] {
            page.OnLvnColumnClick(kColMac);
            Settle();
        }));
        t.push_back(MedianMs(rounds, [&] {
            page.FilterDevices("NVR", devices);
            Settle();
        }));
        page.FillList(list, devices);
        page.OnLvnColumnClick(kColIp);  // rows in an order other than the map's
        Settle();
        int state = 0;
        t.push_back(MedianMs(rounds, [&] {
            state ^= 1;
            for (const std::string& mac : macs) page.SetDeviceLoginState(mac, state);
            Settle();
        }));
        for (size_t i = 0; i < ops.size(); ++i) {
            ops[i].perNLogN.push_back(t[i] / nlogn);
            times[i].push_back(t[i]);
        }
        if (n == 1024) {
            const std::string& lastMac = macs.back();
            int found = -1;
            const double scan = MedianMs(rounds * 5, [&] {
                for (int row = 0; row < list->GetItemCount(); ++row) {
                    const DeviceRecord* r = page.RowRecord(row);
                    if (r && r->mac == lastMac) found = row;
                }
            });
            std::printf("  (1024: one full scan %.3f ms, row %d; login state x1024 = %.1f full scans, a scan per "
                        "state would be about 512)\n",
                        scan, found, t.back() / scan);
        }
    }
    for (size_t i = 0; i < ops.size(); ++i) {
        std::printf("  %-14s", ops[i].name);
        for (double v : times[i]) std::printf("%10.2f", v);
        std::printf("\n");
    }
    if (sizes.front() == 1024)
        bench::PrintRatio("list.sort_ip1024/sort_mac.cpu",
                          times[2][0] > 0 ? times[1][0] / times[2][0] : 0, "<=1.2");
    for (const Op& op : ops) {
        const double growth = op.perNLogN.front() > 0 ? op.perNLogN.back() / op.perNLogN.front() : 0;
        bench::PrintRatio((std::string("list.") + op.name + ".growth16k/1k_per_nlogn").c_str(), growth, "<2");
    }
    return 0;
}
