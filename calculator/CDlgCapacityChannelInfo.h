// The small dialog in which a channel group is entered for the calculator
// page: channel count, video standard, codec, resolution, frame rate and bit
// rate. The bit rates offered come from the built-in tables. It is a hidden
// child of the page, shown by Add and Modify while the main window takes no
// input, and it hands each group to the page with UM_ADD_CHANNEL or
// UM_MODIFY_CHANNEL.
#pragma once

#include <QString>

#include "BitrateTables.h"
#include "CapacityChannel.h"
#include "EncodeResolutions.h"
#include "SkinDialog.h"
#include "UserMessages.h"

class CxSkinButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CDlgCapacityChannelInfo : public SkinDialog {
    Q_OBJECT
public:
    // encodePath: the "Encode.ini" to read the resolution names from on the
    // first show.
    CDlgCapacityChannelInfo(const QString& encodePath, QWidget* parent);

    void SetLanguageTexts();

    // The group last entered (OK or the close button); it seeds the next show.
    CapacityChannel m_channel;
    // Set by the calculator before it shows the dialog.
    bool m_bModify = false;

    // Controls, for the page's tests and screenshots.
    QLineEdit* ChannelEdit() const { return m_editChannels; }
    QRadioButton* PalRadio() const { return m_radioPal; }
    QRadioButton* NtscRadio() const { return m_radioNtsc; }
    QComboBox* CodecList() const { return m_comboCodec; }
    QComboBox* QualityList() const { return m_comboQuality; }
    QComboBox* ResolutionList() const { return m_comboResolution; }
    QComboBox* FrameRateList() const { return m_comboFrameRate; }
    QComboBox* BitrateList() const { return m_comboBitrate; }
    CxSkinButton* OkButton() const { return m_btnOk; }

    void OnBnClickedOk();
    void OnBnClickedClose();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    platform::UserMessageMap m_messages;

    void OnShowWindow();
    void OnStandardClicked();
    void OnResolutionChanged();
    void OnRateInputChanged();
    void OnBitrateChanged();
    void OnChannelsChanged();

    void LoadResolutions();
    void BuildRateTable();
    void FillFrameRates();
    void FillCodecs();
    void UpdateBitrates();
    void FillQualities(int value);
    void FillChannelRecord();

    QString m_strEncodePath;
    capacity::Resolutions m_resolutions;
    // Both standards are rebuilt together, so switching the standard never
    // reads rates of a resolution chosen earlier.
    capacity::RateTable m_palRates;
    capacity::RateTable m_ntscRates;
    bool m_bLoaded = false;

    QLabel* m_labels[7];
    QLineEdit* m_editChannels;
    QRadioButton* m_radioPal;
    QRadioButton* m_radioNtsc;
    QComboBox* m_comboCodec;
    QComboBox* m_comboQuality;
    QComboBox* m_comboResolution;
    QComboBox* m_comboFrameRate;
    QComboBox* m_comboBitrate;
    CxSkinButton* m_btnOk;
};
