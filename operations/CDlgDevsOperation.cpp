#include "CDlgDevsOperation.h"

#include <QFrame>
#include <QKeyEvent>

#include "CDlgChannelSetting.h"
#include "DialogResults.h"
#include "Language.h"

namespace {

constexpr int kMargin = 10;

}  // namespace

CDlgDevsOperation::CDlgDevsOperation(DeviceRecord* device, QWidget* parent)
    : SkinDialog(parent), m_pDevice(device) {
    setObjectName(QStringLiteral("CDlgDevsOperation"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frameDevsOperation"));
    m_frame->setGeometry(kMargin, HeaderHeight() + kMargin, 1002, 602);
    resize(m_frame->geometry().right() + 1 + kMargin, m_frame->geometry().bottom() + 1 + kMargin);
}

CDlgDevsOperation::~CDlgDevsOperation() = default;

bool CDlgDevsOperation::OnInitDialog() {
    SetTitle(CLanguage::Text("ck.ChannelSetting"));
    m_pPage = new CDlgChannelSetting(m_pDevice, m_frame);
    m_pPage->OnInitDialog();
    if (!m_pPage->m_bOpened) return false;
    m_pPage->setGeometry(m_frame->rect().adjusted(1, 1, -1, -1));
    m_pPage->show();
    return true;
}

int CDlgDevsOperation::DoModal() {
    if (!OnInitDialog()) return IDCANCEL;
    return SkinDialog::DoModal();
}

void CDlgDevsOperation::done(int result) {
    // A call of the page under way waits in a nested loop above the run's on
    // the stack, so the run itself ends only once that call has returned:
    // told first, the page lets the call lead to nothing, and the caller may
    // destroy the dialog as soon as the run has returned.
    if (m_pPage) m_pPage->WindowClosed();
    SkinDialog::done(result);
}

void CDlgDevsOperation::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    SkinDialog::keyPressEvent(event);
}
