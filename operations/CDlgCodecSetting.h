// The stream settings dialog: the encoder settings of one channel, read from
// the first device of a list of cameras of one model and, on Save, written to
// every device of the list. The left column shows the main or alarm-recording
// stream, the right column the sub or third stream. The rules live in
// CodecRules and CodecSession; the dialog only fills and reads its controls.
//
// The caller owns the address list, which must outlive the dialog, and reads
// m_nSucceeded and m_nFailed after a run that ended with IDOK.
//
// A camera may take seconds to answer: every device call runs off the GUI
// thread (Call), the windows keep painting meanwhile, and the dialog's
// controls take no input until it is over. Escape and the close box still end
// the dialog then; a dialog that ended during a call gets nothing after it.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "CodecRules.h"
#include "CodecSession.h"
#include "DialogResults.h"
#include "GuiThread.h"
#include "KXConfig.h"
#include "SkinDialog.h"

class CxSkinButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgCodecSetting : public SkinDialog {
    Q_OBJECT
public:
    CDlgCodecSetting(QWidget* parent, std::vector<CKXUrl>* devices);

    // Reads the first device and runs the dialog: IDCANCEL at once when the
    // list is empty or the first device cannot be read.
    int DoModal();

    void OnInitDialog();
    void PrepareControls();
    void SetLanguageTexts();
    // Opens the first device again (the old connection is closed) and reads
    // its channels; false when the dialog has ended.
    bool LoadFirstDevice();
    void OnChannelChanged();
    void ShowMainColumn();
    void ShowSubColumn();
    void OnMainCompressionChanged();
    void OnSubCompressionChanged();
    void OnMainBrcChanged();
    void OnSubBrcChanged();
    void FillMainBitrates();
    void FillSubBitrates();
    // The left size or frame rate changed: the right column's sizes and
    // frame rates become what the device offers under the new left size,
    // the user's choice kept where it is still offered.
    void FollowMainSize();
    // The left frame-rate list under a new left size.
    void FollowLeftSize();
    void OnMainGopKillFocus();
    void OnSubGopKillFocus();
    void OnH264PlusClicked();
    void OnBnClickedSave();
    void OnBnClickedRefresh();

    // The stream each column shows (item data of its stream list), 0 for none.
    int MainStream() const;
    int SubStream() const;

    // Whether one of the dialog's device calls runs now.
    bool IsCallRunning() const { return m_bCallRunning; }

    // Ends the run (OK, Cancel, Escape, the close box): a call that runs
    // meanwhile is the last one, and nothing of its result is shown.
    void done(int result) override;

    std::vector<CKXUrl>* m_pDevices = nullptr;
    codec::DeviceConnection m_hDevice;
    CKXCodeCfg m_codeCfg;
    CKXChnCodeCfg* m_pChnCodeCfg = nullptr;
    std::vector<CKXSize> m_mainSizes;
    std::vector<CKXSize> m_subSizes;
    int m_nSucceeded = 0;
    int m_nFailed = 0;
    // The dialog ended (IDOK or IDCANCEL) before or during its run.
    bool m_bEnded = false;
    int m_nEndResult = IDCANCEL;
    CKXChannelsState m_channelsState;
    CKXSystemMaintain m_systemMaintain;

    // Controls.
    QComboBox* m_cmbChannel = nullptr;
    QComboBox* m_cmbMainStream = nullptr;
    QComboBox* m_cmbSubStream = nullptr;
    QComboBox* m_cmbMainComp = nullptr;
    QComboBox* m_cmbSubComp = nullptr;
    QComboBox* m_cmbMainProfile = nullptr;
    QComboBox* m_cmbSubProfile = nullptr;
    QCheckBox* m_chkMainVideo = nullptr;
    QCheckBox* m_chkMainAudio = nullptr;
    QCheckBox* m_chkSubVideo = nullptr;
    QCheckBox* m_chkSubAudio = nullptr;
    QComboBox* m_cmbMainRes = nullptr;
    QComboBox* m_cmbSubRes = nullptr;
    QComboBox* m_cmbMainFps = nullptr;
    QComboBox* m_cmbSubFps = nullptr;
    QComboBox* m_cmbMainBrc = nullptr;
    QComboBox* m_cmbSubBrc = nullptr;
    QComboBox* m_cmbMainQuality = nullptr;
    QComboBox* m_cmbSubQuality = nullptr;
    QComboBox* m_cmbMainBitrate = nullptr;
    QComboBox* m_cmbSubBitrate = nullptr;
    QLineEdit* m_editMainGop = nullptr;
    QLineEdit* m_editSubGop = nullptr;
    QLabel* m_lblMainGopRange = nullptr;
    QLabel* m_lblSubGopRange = nullptr;
    QLabel* m_lblPlus = nullptr;
    QCheckBox* m_chkPlus = nullptr;
    CxSkinButton* m_btnSave = nullptr;
    CxSkinButton* m_btnRefresh = nullptr;

protected:
    // Enter ends the dialog with OK, as a dialog's default does; the counters
    // then read 0 and 0.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs f, which may wait seconds for a device, off the GUI thread and
    // returns its result; empty when the dialog ended (or went) before or
    // during the call, and then the caller returns at once. f gets copies
    // of what it needs (an address, a handle, the settings to write), never
    // the dialog's members.
    template <typename F>
    auto Call(F&& f) -> std::optional<std::invoke_result_t<F>> {
        if (m_bEnded) return std::nullopt;
        const QPointer<CDlgCodecSetting> alive(this);
        BeginCall();
        auto result = platform::WaitOffGuiThread(std::forward<F>(f));
        const bool gone = !alive;
        if (!gone) EndCall();
        if (gone || m_bEnded) {
            LetGoOffGuiThread(std::move(result));
            return std::nullopt;
        }
        return std::optional<std::invoke_result_t<F>>(std::move(result));
    }
    // Lets go of what a call gave that nobody takes: a connection in it says
    // goodbye to its device, which waits for the device's answer, so that
    // too happens off the GUI thread.
    template <typename R>
    static void LetGoOffGuiThread(R&& given) {
        using Given = std::decay_t<R>;
        if constexpr (!std::is_trivially_destructible_v<Given>)
            platform::WaitOffGuiThread(
                [held = Given(std::move(given))]() mutable { const Given last = std::move(held); });
    }
    void BeginCall();
    void EndCall();
    // Shows what a read of channel gave (the half of a change of channel
    // that follows the device's answer).
    void ShowChannel(codec::ChannelRead read, int channel);

    struct RowLabel {
        QLabel* label;
        const char* key;
        bool withSpan;  // the key's text followed by "(100ms)"
    };
    void EndDialog(int result);
    void FillProfiles(QComboBox* list, int kind, int stream);
    // stream fills the lists, rateStream gives the frame rate selected and
    // the bit rates (the left column always uses the main stream's, the right
    // its own), abilityStream the GOP range.
    void FillColumnRates(QComboBox* res, QComboBox* fps, QComboBox* brc, QComboBox* quality,
                         QComboBox* bitrate, QLineEdit* gop, QLabel* range, int stream,
                         int rateStream, int abilityStream);
    void FillBitrates(QComboBox* res, QComboBox* fps, QComboBox* quality, QComboBox* bitrate,
                      int stream, const std::vector<CKXSize>& sizes);
    void ApplyBrc(QComboBox* brc, QComboBox* quality, QComboBox* bitrate);
    codec::ColumnChoice ReadColumn(int stream, QComboBox* comp, QComboBox* profile,
                                   QCheckBox* video, QCheckBox* audio, QComboBox* res,
                                   const std::vector<CKXSize>& sizes, QComboBox* fps,
                                   QComboBox* brc, QComboBox* quality, QComboBox* bitrate,
                                   QLineEdit* gop, QLabel* range) const;
    std::vector<RowLabel> m_labels;
    // Every control of the dialog but its header: disabled while a call runs.
    QWidget* m_body = nullptr;
    bool m_bCallRunning = false;
    QPointer<QWidget> m_focusBeforeCall;
};
