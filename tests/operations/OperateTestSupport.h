// The program on a small simulated fleet with the batch page at hand: its
// tree by MAC, the login dialog answered with the fleet's password, and
// waits for a batch to end.
#pragma once

#include <QLineEdit>
#include <QTreeWidgetItem>
#include <fstream>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "CDlgLoginLocal.h"
#include "CDlgOperate.h"
#include "DeviceRecord.h"
#include "Language.h"
#include "ProgramFixture.h"

namespace fwtest {

class OperateFixture : public ProgramFixture {
protected:
    static constexpr const char* kA = "02:1F:57:00:00:0A";
    static constexpr const char* kB = "02:1F:57:00:00:0B";
    static constexpr const char* kC = "02:1F:57:00:00:0E";

    // Three cameras of the default fleet that come back from a reboot fast;
    // change lets a test give them faults.
    void Open(const std::function<void(devicesim::Device&)>& change = {}) {
        std::vector<devicesim::Device> fleet;
        for (devicesim::Device d : devicesim::DefaultFleet()) {
            if (d.mac != kA && d.mac != kB && d.mac != kC) continue;
            d.rebootMs = 300;
            d.passwordKey.clear();
            if (change) change(d);
            fleet.push_back(d);
        }
        OpenFleet(std::move(fleet));
    }
    // The same with a fleet of the test's own.
    void OpenFleet(std::vector<devicesim::Device> fleet) {
        responder.SetHook([this](const modal::Request& request) { AnswerLogin(request); });
        StartFleet(fleet);
        OpenMainWindow();
        Click("btnOperate");  // the page strip's button, as a user opens the page
        ASSERT_EQ(window->m_nCurPage, CDlgOperate::kPageId);
    }

    // Answers a login dialog with the fleet's user and password; false for
    // any other box.
    bool AnswerLogin(const modal::Request& request) {
        auto* dialog = qobject_cast<CDlgLoginLocal*>(request.dialog);
        if (!dialog) return false;
        ++loginDialogs;
        fwtest::Find<QLineEdit>(dialog, "editUser")->setText(QStringLiteral("admin"));
        fwtest::Find<QLineEdit>(dialog, "editPassword")->setText(loginPassword);
        dialog->accept();
        return true;
    }

    CDlgOperate* Op() { return window->m_dlgOperate; }
    QTreeWidgetItem* Item(const char* mac) { return Op()->ItemOfMac(mac); }
    QString ItemText(const char* mac) { return Item(mac) ? Item(mac)->text(0) : QString(); }
    DeviceRecord* Record(const char* mac) {
        auto& devices = window->Devices();
        const auto it = devices.find(mac);
        return it == devices.end() ? nullptr : &it->second;
    }
    QString Result(const char* mac, const char* key) {
        return QStringLiteral("%1  %2").arg(QString::fromStdString(Record(mac)->ip),
                                            CLanguage::Text(key));
    }
    void Check(std::initializer_list<const char*> macs) {
        for (const char* mac : macs) Item(mac)->setCheckState(0, Qt::Checked);
    }
    int Count(const char* key) { return responder.Keys().count(QString::fromUtf8(key)); }
    bool WaitIdle(int timeoutMs = 30000) {
        return WaitFor([this] { return !Op()->IsBusy(); }, timeoutMs);
    }

    QString loginPassword = QString::fromUtf8(buildsettings::kDefaultDevicePassword);
    int loginDialogs = 0;
};

// For batches that run on workers (upgrade, import): the page polls and
// looks for stalls quickly, and every worker has ended before the window goes.
class OperateWorkerFixture : public OperateFixture {
protected:
    void SetUp() override {
        CDlgOperate::s_nPollIntervalMs = 50;
        CDlgOperate::s_nStallIntervalMs = 400;
    }
    void TearDown() override {
        if (window) Op()->JoinWorkers();
        OperateFixture::TearDown();
        CDlgOperate::s_nPollIntervalMs = 1000;
        CDlgOperate::s_nStallIntervalMs = 30000;
    }

    // Writes bytes to a file of the test's folder; returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

}  // namespace fwtest
