#include "CommandGate.h"

#include <QGuiApplication>

#include "CDlgTip.h"
#include "GuiThread.h"
#include "IMainWindow.h"
#include "Language.h"
#include "DialogResults.h"

namespace commandgate {

bool MayStart(const std::vector<std::string>& macs, const RecordOwner::Hold* mine) {
    if (!g_pMainDlg) return true;
    // The batch page's busy flags span the same time as its batch's hold;
    // they are asked too, for a command over every record.
    if (macs.empty() && g_pMainDlg->IsBatchBusy()) return false;
    return g_pMainDlg->Records().MayStartCommand(macs, mine);
}

bool Refuse(const std::vector<std::string>& macs, const RecordOwner::Hold* mine) {
    if (MayStart(macs, mine)) return false;
    CDlgTip::Message(QStringLiteral(LANGKEY("info.Configuring_wait")), MB_ICONINFORMATION);
    return true;
}

bool CommandRunning() {
    return g_pMainDlg && g_pMainDlg->Records().CommandRunning();
}

namespace {

void WaitCursor(bool waiting) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace

void ShowWaitCursorDuringWaits() {
    platform::NestedWaitObserverSlot().store(&WaitCursor);
}

}  // namespace commandgate
