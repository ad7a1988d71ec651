// The window around a recorder's IP-channel page: the device list runs it
// modally for one DeviceRecord and reads no result. It builds the page in
// OnInitDialog and ends at once (IDCANCEL) when the page could not open the
// recorder. Escape and the close button end it; Enter does nothing (the page
// has no default action, and a page ended on its own would leave an empty
// window behind).
//
// However the run ends (the close box, Escape, a close from outside, even
// while the page opens), the page hears of it first, so that a call of the
// page under way leads to nothing after it.
#pragma once

#include "SkinDialog.h"

class CDlgChannelSetting;
class QFrame;
struct DeviceRecord;

class CDlgDevsOperation final : public SkinDialog {
    Q_OBJECT
public:
    explicit CDlgDevsOperation(DeviceRecord* device, QWidget* parent = nullptr);
    ~CDlgDevsOperation() override;

    // Builds the page; false when it could not open the recorder (the window
    // is then not to be shown).
    bool OnInitDialog();
    // OnInitDialog, then the modal run; IDCANCEL at once when it failed.
    int DoModal();

    CDlgChannelSetting* Page() const { return m_pPage; }

    // Ends the run with result; the page stops its work first.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DeviceRecord* m_pDevice;
    QFrame* m_frame;
    CDlgChannelSetting* m_pPage = nullptr;
};
