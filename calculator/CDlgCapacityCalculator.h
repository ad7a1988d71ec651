// The capacity calculator page: a list of channel groups, of which the
// checked ones count, and what they mean for storage: the days a given disk
// lasts, the disk a given number of days needs, the bandwidth and the
// channel total. It touches no device; the groups are entered in the channel
// group dialog.
//
// Messages: UM_ADD_CHANNEL and UM_MODIFY_CHANNEL (lParam: a CapacityChannel*
// read before the handler returns), UM_LANGUAGE_CHANGED (texts again, passed
// on to the channel group dialog), UM_RELAYOUT (placed and laid out again).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "CapacityChannel.h"
#include "CapacityMath.h"
#include "UserMessages.h"

class CDlgCapacityChannelInfo;
class CMyColorListCtrlEx;
class CxSkinButton;
class QLabel;
class QLineEdit;

class CDlgCapacityCalculator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageId = 14;
    static inline const QColor kPanelColour{243, 245, 247};
    static inline const QColor kResultColour{88, 109, 175};

    // encodePath: the "Encode.ini" the channel group dialog reads its
    // resolution names from. With a parent the page fills the parent's client
    // area less the 60-pixel header and page strip. The page's controls and
    // its channel group dialog are built when it is first shown or used
    // (CreateControls): most runs never open the calculator.
    explicit CDlgCapacityCalculator(const QString& encodePath, QWidget* parent = nullptr);
    ~CDlgCapacityCalculator() override;

    // Both do nothing before the controls are built, which then take the
    // texts and the layout of that moment.
    void SetLanguageTexts();
    void LayoutControls();

    void OnAddChannel(const CapacityChannel* channel);
    void OnModifyChannel(const CapacityChannel* channel);
    void OnLanguageChanged();
    void OnRelayout();

    void OnBnClickedAdd();
    void OnBnClickedModify();
    void OnBnClickedDelete();

    void setVisible(bool visible) override;

    // Controls, for the page's tests and screenshots; asking for one builds
    // the page's controls.
    CMyColorListCtrlEx* List() { return Built(m_list); }
    CDlgCapacityChannelInfo* ChannelDialog() { return Built(m_pChannelInfo); }
    CxSkinButton* AddButton() { return Built(m_btnAdd); }
    CxSkinButton* ModifyButton() { return Built(m_btnModify); }
    CxSkinButton* DeleteButton() { return Built(m_btnDelete); }
    QLineEdit* DiskSizeEdit() { return Built(m_editDiskSize); }
    QLineEdit* DiskHoursEdit() { return Built(m_editDiskHours); }
    QLineEdit* DaysEdit() { return Built(m_editDays); }
    QLineEdit* DaysHoursEdit() { return Built(m_editDaysHours); }
    QLabel* DaysResult() { return Built(m_staticDays); }
    QLabel* DiskResult() { return Built(m_staticDiskGB); }
    QLabel* BandwidthResult() { return Built(m_staticMbps); }
    QLabel* ChannelsResult() { return Built(m_staticChannels); }
    QLabel* TotalBitrateResult() { return Built(m_staticTotalBitrate); }

    // The check-all state of the first column's header.
    bool m_bAllChecked = false;
    // The results last shown.
    float m_fDays = 0.0f;
    int32_t m_nDiskGB = 0;
    int32_t m_nMbps = 0;
    int32_t m_nChannels = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::UserMessageMap m_messages;

    void CreateControls();
    // control once the controls are built (control is read after the build).
    template <typename T>
    T* Built(T* const& control) {
        CreateControls();
        return control;
    }
    void PlaceInParent();
    void ShowChannelDialog(bool modify);
    void SetRow(const CapacityChannel& channel, int row, bool insert);
    void RelabelList();
    bool AnyRowChecked() const;
    void SyncAllChecked();

    void OnColumnClick(int column);
    void OnItemChanged(int row);
    void OnDiskSizeChanged();
    void OnDiskHoursChanged();
    void OnDaysChanged();
    void OnDaysHoursChanged();

    capacity::Groups CountedGroups() const;
    void Recalculate();
    void CalcRecordDays(const capacity::Groups& groups);
    void CalcDiskSpace(const capacity::Groups& groups);
    void CalcBandwidth(const capacity::Groups& groups);
    void ShowDays();

    // Areas painted behind the controls, set by LayoutControls.
    QRect m_rcLeftFrame;
    QRect m_rcRightPanel;
    QRect m_rcDiskBox;
    QRect m_rcDaysBox;
    QRect m_rcBandwidthBox;
    QRect m_rcBottomBand;

    QString m_strEncodePath;
    CMyColorListCtrlEx* m_list = nullptr;
    CxSkinButton* m_btnAdd = nullptr;
    CxSkinButton* m_btnModify = nullptr;
    CxSkinButton* m_btnDelete = nullptr;
    QLineEdit* m_editDiskSize = nullptr;
    QLineEdit* m_editDiskHours = nullptr;
    QLineEdit* m_editDays = nullptr;
    QLineEdit* m_editDaysHours = nullptr;

    QLabel* m_titleDiskBox = nullptr;
    QLabel* m_titleDaysBox = nullptr;
    QLabel* m_labelDiskSize = nullptr;
    QLabel* m_labelDiskHours = nullptr;
    QLabel* m_labelDiskHoursUnit = nullptr;
    QLabel* m_labelDiskGBUnit = nullptr;
    QLabel* m_labelDiskDays = nullptr;
    QLabel* m_labelDays = nullptr;
    QLabel* m_labelDaysUnit = nullptr;
    QLabel* m_labelDaysHours = nullptr;
    QLabel* m_labelDaysHoursUnit = nullptr;
    QLabel* m_labelDaysDisk = nullptr;
    QLabel* m_labelBandwidth = nullptr;
    QLabel* m_labelChannels = nullptr;
    QLabel* m_labelTotalBitrate = nullptr;
    QLabel* m_labelSpeedTip = nullptr;

    QLabel* m_staticDays = nullptr;
    QLabel* m_staticDiskGB = nullptr;
    QLabel* m_staticMbps = nullptr;
    QLabel* m_staticChannels = nullptr;
    QLabel* m_staticTotalBitrate = nullptr;

    CDlgCapacityChannelInfo* m_pChannelInfo = nullptr;
};

// The page the channel group dialog reports to; set while the page exists.
extern CDlgCapacityCalculator* g_pDlgCapacityCalculator;
