// How long the device list page takes with a full search buffer: filling
// 1024 rows, sorting by a text and a number column, a find and ALL. Run by
// hand; prints the median of several rounds in milliseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    const DeviceMap devices = MakeDevices(1024);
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
    return 0;
}
