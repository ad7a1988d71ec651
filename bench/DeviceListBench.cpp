// How long the device list page takes with a full search buffer: filling
// 1024 rows, sorting by a text and a number column, a find and ALL, and the
// login state of all 1024 devices as a batch login sets it. Run by hand;
// prints the median of several rounds in milliseconds.
//
// The login states are also given as a ratio to one full scan of the list
// measured in the same run: a machine's speed cancels out, and a state that
// scanned for its row would cost about half the device count in scans.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CDlgDevInfo.h"
#include "CMyColorListCtrlEx.h"
#include "DeviceListColumns.h"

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

double MedianMs(int rounds, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    DeviceMap devices = MakeDevices(1024);  // login states write into the records
    CDlgDevInfo page(nullptr);
    page.resize(1151, 640);
    page.LayoutControls();
    page.show();
    CMyColorListCtrlEx* list = page.m_listDevices;
    const int rounds = 9;

    std::printf("device list, %zu devices, median of %d rounds\n", devices.size(), rounds);
    std::printf("  fill           %8.2f ms\n", MedianMs(rounds, [&] {
                    page.FillList(list, devices);
                    QApplication::processEvents();
                }));
    std::printf("  sort by IP     %8.2f ms\n", MedianMs(rounds, [&] {
                    page.OnLvnColumnClick(kColIp);
                    QApplication::processEvents();
                }));
    std::printf("  sort by MAC    %8.2f ms\n", MedianMs(rounds, [&] {
                    page.OnLvnColumnClick(kColMac);
                    QApplication::processEvents();
                }));
    std::printf("  find \"NVR\"     %8.2f ms\n", MedianMs(rounds, [&] {
                    page.FilterDevices("NVR", devices);
                    QApplication::processEvents();
                }));
    std::printf("  rows after find %d\n", list->GetItemCount());

    // All rows again, in an order other than the map's.
    page.FillList(list, devices);
    page.OnLvnColumnClick(kColIp);
    std::vector<std::string> macs;
    for (const auto& entry : devices) macs.push_back(entry.first);
    // The baseline: one pass over every row comparing its record's MAC, the
    // way a row used to be found.
    const std::string& lastMac = macs.back();
    int found = -1;
    const double scan = MedianMs(rounds * 5, [&] {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const DeviceRecord* r = page.RowRecord(row);
            if (r && r->mac == lastMac) found = row;
        }
    });
    int state = 0;
    const double states = MedianMs(rounds, [&] {
        state ^= 1;
        for (const std::string& mac : macs) page.SetDeviceLoginState(mac, state);
        QApplication::processEvents();
    });
    std::printf("  one full scan  %8.3f ms (row %d)\n", scan, found);
    std::printf("  login state x%zu %6.2f ms = %.1f full scans (a scan per state: about %zu)\n",
                macs.size(), states, states / scan, macs.size() / 2);
    return 0;
}
