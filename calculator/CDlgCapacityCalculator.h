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
    // area less the 60-pixel header and page strip.
    explicit CDlgCapacityCalculator(const QString& encodePath, QWidget* parent = nullptr);
    ~CDlgCapacityCalculator() override;

    void SetLanguageTexts();
    void LayoutControls();

    void OnAddChannel(const CapacityChannel* channel);
    void OnModifyChannel(const CapacityChannel* channel);
    void OnLanguageChanged();
    void OnRelayout();

    void OnBnClickedAdd();
    void OnBnClickedModify();
    void OnBnClickedDelete();

    // Controls, for the page's tests and screenshots.
    CMyColorListCtrlEx* List() const { return m_list; }
    CDlgCapacityChannelInfo* ChannelDialog() const { return m_pChannelInfo; }
    CxSkinButton* AddButton() const { return m_btnAdd; }
    CxSkinButton* ModifyButton() const { return m_btnModify; }
    CxSkinButton* DeleteButton() const { return m_btnDelete; }
    QLineEdit* DiskSizeEdit() const { return m_editDiskSize; }
    QLineEdit* DiskHoursEdit() const { return m_editDiskHours; }
    QLineEdit* DaysEdit() const { return m_editDays; }
    QLineEdit* DaysHoursEdit() const { return m_editDaysHours; }
    QLabel* DaysResult() const { return m_staticDays; }
    QLabel* DiskResult() const { return m_staticDiskGB; }
    QLabel* BandwidthResult() const { return m_staticMbps; }
    QLabel* ChannelsResult() const { return m_staticChannels; }
    QLabel* TotalBitrateResult() const { return m_staticTotalBitrate; }

    // The check-all state of the first column's header.
    bool m_bAllChecked = false;
    // The results last shown.
    float m_fDays = 0.0f;
    int32_t m_nDiskGB = 0;
    int32_t m_nMbps = 0;
    int32_t m_nChannels = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::UserMessageMap m_messages;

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

    CMyColorListCtrlEx* m_list;
    CxSkinButton* m_btnAdd;
    CxSkinButton* m_btnModify;
    CxSkinButton* m_btnDelete;
    QLineEdit* m_editDiskSize;
    QLineEdit* m_editDiskHours;
    QLineEdit* m_editDays;
    QLineEdit* m_editDaysHours;

    QLabel* m_titleDiskBox;
    QLabel* m_titleDaysBox;
    QLabel* m_labelDiskSize;
    QLabel* m_labelDiskHours;
    QLabel* m_labelDiskHoursUnit;
    QLabel* m_labelDiskGBUnit;
    QLabel* m_labelDiskDays;
    QLabel* m_labelDays;
    QLabel* m_labelDaysUnit;
    QLabel* m_labelDaysHours;
    QLabel* m_labelDaysHoursUnit;
    QLabel* m_labelDaysDisk;
    QLabel* m_labelBandwidth;
    QLabel* m_labelChannels;
    QLabel* m_labelTotalBitrate;
    QLabel* m_labelSpeedTip;

    QLabel* m_staticDays;
    QLabel* m_staticDiskGB;
    QLabel* m_staticMbps;
    QLabel* m_staticChannels;
    QLabel* m_staticTotalBitrate;

    CDlgCapacityChannelInfo* m_pChannelInfo;
};

// The page the channel group dialog reports to; set while the page exists.
extern CDlgCapacityCalculator* g_pDlgCapacityCalculator;
