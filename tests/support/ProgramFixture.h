// The base of the tests that run the whole program: the simulated fleet on
// loopback, a program folder of the test's own with a copy of the delivered
// "Config File" tree, a responder that answers every box, the main window
// built on them once per test, and the device list page as a user sees it
// (rows by MAC, cells, double clicks, controls by name).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "CDlgDevInfo.h"
#include "CMyColorListCtrlEx.h"
#include "CSweepsmithDlg.h"
#include "ConfigTree.h"
#include "DeviceListColumns.h"
#include "Fleet.h"
#include "ModalResponder.h"
#include "ProbeTesting.h"
#include "Profile.h"
#include "Simulator.h"
#include "WindowTest.h"

namespace fwtest {

// Runs the event loop until done() or the time-out; returns done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ProgramFixture : public ::testing::Test {
protected:
    // Starts the fleet (the default one unless given) and searches on it.
    void StartFleet(std::vector<devicesim::Device> devices = devicesim::DefaultFleet()) {
        devicesim::SimulatorOptions options;
        options.searchPort = 0;
        options.pickFreeAddressBlock = true;
        options.provisioning = provisioning;
        options.log = [this](const std::string& line) {
            {
                std::lock_guard<std::mutex> lock(logMutex);
                simulatorLog.push_back(line);
            }
            if (onSimulatorLog) onSimulatorLog(line);
        };
        simulator = std::make_unique<devicesim::Simulator>(std::move(devices), options);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
        ProbeTestSetSearchTarget("127.255.255.255", simulator->SearchPort());
        ProbeTestSetTiming(2000, 2000, 150);
    }

    // The program folder: the delivered tree, with changes to Config.ini.
    QString ExeDir() {
        if (!configured) {
            EXPECT_TRUE(CopyConfigTree(dir.path()));
            configured = true;
        }
        return dir.path() + QLatin1Char('/');
    }
    QString ConfigPath() { return ExeDir() + QStringLiteral("Config File/Config/Config.ini"); }
    void SetConfig(const char* section, const char* key, const QString& value) {
        ASSERT_TRUE(platform::WriteProfileString(section, key, value, ConfigPath()));
    }

    // Builds and shows the main window (which starts its first search once
    // it has painted) and waits for that search to end.
    void OpenMainWindow() {
        window = std::make_unique<CSweepsmithDlg>(ExeDir());
        window->show();
        ASSERT_TRUE(
            WaitFor([this] { return window->m_search.Generation() > 0 && !window->m_bSearching; }));
        QCoreApplication::processEvents();
    }

    // Asks for a search as the Search button does and waits for it to end.
    void SearchAndWait() {
        Page()->OnBnClickedSearch();
        QCoreApplication::processEvents();  // the request the page posted
        ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
        QCoreApplication::processEvents();  // the rows of the finished search
    }

    // What a command's modal dialog does with what waits in the queue: its
    // loop delivers it, and a search started there runs to its end. The
    // fleet keeps silent meanwhile, so such a search finds no device and
    // frees every record a command might still hold.
    void RunDialogLoopOverASilentFleet() {
        std::vector<std::string> silenced;
        for (const devicesim::Device& device : simulator->Devices())
            if (!device.faults.silent) silenced.push_back(device.mac);
        for (const std::string& mac : silenced)
            simulator->UpdateDevice(mac, [](devicesim::Device& d) { d.faults.silent = true; });
        QCoreApplication::processEvents();
        WaitFor([this] { return !window->m_bSearching; });
        QCoreApplication::processEvents();
        for (const std::string& mac : silenced)
            simulator->UpdateDevice(mac, [](devicesim::Device& d) { d.faults.silent = false; });
    }

    // Controls of the main window by object name (see WindowTest.h).
    template <typename T = QWidget>
    T* Find(const QString& name) {
        return fwtest::Find<T>(window.get(), name);
    }
    void Click(const QString& name) { fwtest::Click(window.get(), name); }

    // The device list page and its list.
    CDlgDevInfo* Page() { return window->m_dlgDevInfo; }
    CMyColorListCtrlEx* List() { return Page()->m_listDevices; }
    int Rows() { return List()->GetItemCount(); }
    QString Cell(int row, int column) { return List()->GetItemText(row, column); }
    // The row that shows mac, or -1.
    int RowOfMac(const QString& mac) {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, kColMac) == mac) return row;
        return -1;
    }
    int RowOfMac(const std::string& mac) { return RowOfMac(QString::fromStdString(mac)); }
    int RowOfMac(const char* mac) { return RowOfMac(QString::fromUtf8(mac)); }
    // A cell of the row that shows mac; empty when no row shows it.
    template <typename Mac>
    QString CellOfMac(const Mac& mac, int column) {
        const int row = RowOfMac(mac);
        return row < 0 ? QString() : Cell(row, column);
    }
    // The record behind a row (null for no row), as the page's commands see it.
    DeviceRecord* RecordOfRow(int row) { return Page()->RowRecord(row); }
    template <typename Mac>
    DeviceRecord* RecordOfMac(const Mac& mac) {
        return RecordOfRow(RowOfMac(mac));
    }
    // A double click on a row's MAC cell, as a user logs a device in.
    void DoubleClickRow(int row) {
        ASSERT_GE(row, 0);
        const QPoint at = List()->visualRect(List()->model()->index(row, kColMac)).center();
        // A double click is a press and release, then the second press.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    }

    void TearDown() override {
        window.reset();
        ProbeTestSetSearchTarget(nullptr, 0);
        ProbeTestSetTiming(0, 0, 0);
        if (simulator) simulator->Stop();
    }

    // Lines of the simulator's log that contain text.
    int CountLog(const std::string& text) {
        std::lock_guard<std::mutex> lock(logMutex);
        int n = 0;
        for (const std::string& line : simulatorLog) n += line.find(text) != std::string::npos;
        return n;
    }

    // Set before StartFleet: the fleet also answers the UDP provisioning
    // protocol (fixed ports: the test needs LOCK udp_provisioning_ports).
    bool provisioning = false;
    QTemporaryDir dir;
    bool configured = false;
    std::mutex logMutex;
    std::vector<std::string> simulatorLog;
    // Called on the simulator's threads with each line as it is logged; set
    // before StartFleet.
    std::function<void(const std::string&)> onSimulatorLog;
    modal::ScriptedResponder responder;
    modal::ScopedResponder scoped{&responder};
    std::unique_ptr<devicesim::Simulator> simulator;
    std::unique_ptr<CSweepsmithDlg> window;
};

}  // namespace fwtest
