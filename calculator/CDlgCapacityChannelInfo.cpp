/*
 * Collects one channel group through a form whose lists depend on each other, then sends it to the
 * calculator page. The standard sets the frame rates on offer, the resolution picks the row of the
 * rate tables, and these with frame rate and codec give one bit rate per quality level. A change
 * by the user runs a slot that refills what depends on it; the rate tables must be rebuilt before
 * bit rates are read from them. Refills block the signals of the control they fill, so they start
 * no further slots. Closing only hides the window, so loaded data lasts to the next show.
 */
#include "CDlgCapacityChannelInfo.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include "CDlgCapacityCalculator.h"
#include "CapacityTexts.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Tool.h"
#include "UserMessages.h"

namespace {

constexpr int kChannelsMin = 1;
constexpr int kChannelsMax = 1024;
// The last index of the name table: 6 names give 5.
constexpr int kBestQuality = kQualityNameCount - 1;

// Entry i pairs with kLabelRows[i], so both arrays must change together. The order is not top to
// bottom: entry 1 sits at row 80, below entry 2 at row 62.
const char* const kLabelKeys[7] = {
    LANGKEY("ck.Channels"),      LANGKEY("K2193_Encodeformat"), LANGKEY("ck.Vedio_Standard"),
    LANGKEY("ck.Image_Quality"), LANGKEY("ck.Resolution"),      LANGKEY("ck.Frame_Rate"),
    LANGKEY("ck.Bit_Rate"),
};
// Label rows in dialog units, in the order of kLabelKeys.
const int kLabelRows[7] = {40, 80, 62, 105, 131, 155, 177};

int NumberIn(const QString& text) {
    int value = 0;
    Tool::ParseInt(text, &value, 10);
    return value;
}

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace

// Of the lists, only the qualities are filled here, through SetLanguageTexts; the others wait for
// the first show.
CDlgCapacityChannelInfo::CDlgCapacityChannelInfo(const QString& encodePath, QWidget* parent)
    : SkinDialog(parent),
      m_strEncodePath(encodePath),
      m_editChannels(new QLineEdit(this)),
      m_radioPal(new QRadioButton(QStringLiteral("PAL"), this)),
      m_radioNtsc(new QRadioButton(QStringLiteral("NTSC"), this)),
      m_comboCodec(new QComboBox(this)),
      m_comboQuality(new QComboBox(this)),
      m_comboResolution(new QComboBox(this)),
      m_comboFrameRate(new QComboBox(this)),
      m_comboBitrate(new QComboBox(this)),
      m_btnOk(new CxSkinButton(this)) {
    m_editChannels->setObjectName(QStringLiteral("editChannels"));
    m_radioPal->setObjectName(QStringLiteral("radioPal"));
    m_radioNtsc->setObjectName(QStringLiteral("radioNtsc"));
    m_comboCodec->setObjectName(QStringLiteral("comboCodec"));
    m_comboQuality->setObjectName(QStringLiteral("comboQuality"));
    m_comboResolution->setObjectName(QStringLiteral("comboResolution"));
    m_comboFrameRate->setObjectName(QStringLiteral("comboFrameRate"));
    m_comboBitrate->setObjectName(QStringLiteral("comboBitrate"));
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](platform::WPARAM, platform::LPARAM) {
        SetLanguageTexts();
        return 1;
    });
    resize(DialogUnits(0, 0, 242, 228).size());
    for (int i = 0; i < 7; ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setGeometry(DialogUnits(44, kLabelRows[i], 56, 10));
    }
    m_editChannels->setGeometry(DialogUnits(102, 37, 92, 14));
    m_radioPal->setGeometry(DialogUnits(102, 60, 44, 10));
    m_radioNtsc->setGeometry(DialogUnits(150, 60, 44, 10));
    m_comboCodec->setGeometry(DialogUnits(102, 77, 92, 14));
    m_comboQuality->setGeometry(DialogUnits(102, 102, 92, 14));
    m_comboResolution->setGeometry(DialogUnits(102, 128, 92, 14));
    m_comboFrameRate->setGeometry(DialogUnits(102, 152, 92, 14));
    m_comboBitrate->setGeometry(DialogUnits(102, 175, 92, 14));
    m_btnOk->setGeometry(DialogUnits(97, 197, 63, 18));
    // The quality follows the bit rate chosen.
    m_comboQuality->setEnabled(false);
    m_btnOk->SetSkin(skins::kStandardSkin);
    // An auto-default button would be pressed by Enter from another control; keyPressEvent
    // swallows the key for the same reason.
    m_btnOk->setAutoDefault(false);

    // The clicked signal comes from the user only, not from setChecked, so OnShowWindow has to
    // refill the dependent lists itself after it sets a radio button.
    connect(m_radioPal, &QRadioButton::clicked, this, [this] { OnStandardClicked(); });
    connect(m_radioNtsc, &QRadioButton::clicked, this, [this] { OnStandardClicked(); });
    // Unlike clicked, currentIndexChanged also fires on changes made in code, which is why each
    // refill holds a QSignalBlocker.
    connect(m_comboResolution, &QComboBox::currentIndexChanged, this,
            [this] { OnResolutionChanged(); });
    connect(m_comboFrameRate, &QComboBox::currentIndexChanged, this,
            [this] { OnRateInputChanged(); });
    connect(m_comboCodec, &QComboBox::currentIndexChanged, this, [this] { OnRateInputChanged(); });
    connect(m_comboBitrate, &QComboBox::currentIndexChanged, this, [this] { OnBitrateChanged(); });
    connect(m_editChannels, &QLineEdit::textChanged, this, [this] { OnChannelsChanged(); });
    connect(m_btnOk, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    // The close button keeps what was entered, unlike Escape.
    disconnect(CloseButton(), &QPushButton::clicked, this, nullptr);
    connect(CloseButton(), &QPushButton::clicked, this, [this] { OnBnClickedClose(); });

    SetLanguageTexts();
}

// Runs again on each show, because the caption depends on m_bModify, which the page sets just
// before. The labels must exist by then.
void CDlgCapacityChannelInfo::SetLanguageTexts() {
    for (int i = 0; i < 7; ++i) m_labels[i]->setText(CLanguage::Text(kLabelKeys[i]));
    const QString caption = m_bModify ? CLanguage::GetText(QStringLiteral("tx.Modify_channel"))
                                      : CLanguage::GetText(QStringLiteral("tx.Add_channel"));
    m_btnOk->SetText(caption);
    m_btnOk->setText(caption);
    m_btnOk->update();
    SetTitle(caption);
    // Refilling replaces the translated names and keeps the selection. The index can stand for the
    // level because both run 0 to 5 in the table; on the still empty list it is -1, which matches
    // no item and selects none.
    FillQualities(m_comboQuality->currentIndex());
}

void CDlgCapacityChannelInfo::showEvent(QShowEvent* event) {
    SkinDialog::showEvent(event);
    OnShowWindow();
}

void CDlgCapacityChannelInfo::OnShowWindow() {
    // The file is read and the lists are first filled once only. The resolution must be selected
    // before BuildRateTable, and the frame rate and codec before UpdateBitrates, since each step
    // reads the controls set by those before it.
    if (!m_bLoaded) {
        m_radioPal->setChecked(true);
        m_radioNtsc->setChecked(false);
        LoadResolutions();
        FillFrameRates();
        FillCodecs();
        BuildRateTable();
        UpdateBitrates();
        m_bLoaded = true;
    }
    // Set before the bit rates are refilled, because UpdateBitrates selects the entry at the
    // quality's index.
    FillQualities(kBestQuality);
    SetLanguageTexts();
    if (m_bModify) {
        QSignalBlocker block(m_editChannels);
        m_editChannels->setText(QString::number(m_channel.channels));
    } else {
        QSignalBlocker block(m_editChannels);
        m_editChannels->setText(QStringLiteral("1"));
    }
    if (m_channel.standard == "PAL") {
        m_radioPal->setChecked(true);
    } else if (m_channel.standard == "NTSC" || m_bModify) {
        // When modifying, any standard other than "PAL" counts as NTSC. When adding with no
        // standard recorded yet, the radio buttons stay as they are.
        m_radioNtsc->setChecked(true);
    }
    // Whatever the standard now is, the frame rates and bit rates on offer
    // follow it, and the bit rate shown is that of the quality shown.
    FillFrameRates();
    UpdateBitrates();
    FillCodecs();
    FillQualities(kBestQuality);
}

// The frame rates come first: UpdateBitrates reads the frame rate selected, and a rate from the
// old standard may not exist in the new one.
void CDlgCapacityChannelInfo::OnStandardClicked() {
    FillFrameRates();
    BuildRateTable();
    UpdateBitrates();
}

void CDlgCapacityChannelInfo::OnResolutionChanged() {
    BuildRateTable();
    UpdateBitrates();
}

void CDlgCapacityChannelInfo::OnRateInputChanged() {
    UpdateBitrates();
}

void CDlgCapacityChannelInfo::OnBitrateChanged() {
    const int index = m_comboBitrate->currentIndex();
    // Entry q of the bit rate list belongs to quality level q, so the index carries over directly.
    // An index of -1, meaning no selection, leaves the quality alone.
    if (index < 0 || index >= m_comboQuality->count()) return;
    QSignalBlocker block(m_comboQuality);
    m_comboQuality->setCurrentIndex(index);
}

void CDlgCapacityChannelInfo::OnChannelsChanged() {
    Tool::ClampEditNumber(m_editChannels, kChannelsMin, kChannelsMax);
}

void CDlgCapacityChannelInfo::LoadResolutions() {
    m_resolutions = capacity::LoadResolutions(m_strEncodePath);
    QSignalBlocker block(m_comboResolution);
    m_comboResolution->clear();
    // The map iterates by ascending id, so the entry selected below is the one with the highest
    // id. The id travels as item data for BuildRateTable. With an empty list the index becomes -1,
    // which means no selection.
    for (const auto& [id, name] : m_resolutions) m_comboResolution->addItem(name, id);
    m_comboResolution->setCurrentIndex(m_comboResolution->count() - 1);
}

// Passes -1 as the id when no resolution is selected, and leaves the choice of row to
// ResolveRateRow.
void CDlgCapacityChannelInfo::BuildRateTable() {
    const int selected =
        m_comboResolution->currentIndex() >= 0 ? m_comboResolution->currentData().toInt() : -1;
    const int row = capacity::ResolveRateRow(selected, m_resolutions);
    m_palRates = capacity::BuildPalRates(row);
    m_ntscRates = capacity::BuildNtscRates(row);
}

void CDlgCapacityChannelInfo::FillFrameRates() {
    // Read before clear() empties the list, so that the earlier choice can be carried over.
    const int previous = NumberIn(m_comboFrameRate->currentText());
    const int count =
        m_radioPal->isChecked() ? capacity::kPalFrameRates : capacity::kNtscFrameRates;
    QSignalBlocker block(m_comboFrameRate);
    m_comboFrameRate->clear();
    for (int fps = 1; fps <= count; ++fps) m_comboFrameRate->addItem(QString::number(fps));
    // Entries start at 1 fps, so a rate of 25 sits at index 24.
    m_comboFrameRate->setCurrentIndex(capacity::FrameRateAfterRefill(previous, count) - 1);
}

void CDlgCapacityChannelInfo::FillCodecs() {
    // The position is kept across the refill; a list that had no selection starts at the first
    // codec.
    const int previous = m_comboCodec->currentIndex();
    QSignalBlocker block(m_comboCodec);
    m_comboCodec->clear();
    for (const char* name : capacity::kCodecNames) m_comboCodec->addItem(QString::fromLatin1(name));
    m_comboCodec->setCurrentIndex(previous >= 0 && previous < capacity::kCodecCount ? previous : 0);
}

// Recomputes the bit rate of each quality level for the current standard, frame rate and codec.
// The level shown stays selected, so only its number changes.
void CDlgCapacityChannelInfo::UpdateBitrates() {
    const bool pal = m_radioPal->isChecked();
    const int fps = NumberIn(m_comboFrameRate->currentText());
    const int quality =
        m_comboQuality->currentIndex() >= 0 ? m_comboQuality->currentIndex() : kBestQuality;
    const capacity::RateTable& rates = pal ? m_palRates : m_ntscRates;
    const int codec = m_comboCodec->currentIndex();

    // Without the block, clear() and the first addItem would run OnBitrateChanged, and the quality
    // would jump to level 0.
    QSignalBlocker block(m_comboBitrate);
    m_comboBitrate->clear();
    for (int q = 0; q < capacity::kQualityLevels; ++q)
        m_comboBitrate->addItem(QString::number(capacity::CodecBitrate(rates.At(q, fps), codec)),
                                q);
    m_comboBitrate->setCurrentIndex(quality);
}

void CDlgCapacityChannelInfo::FillQualities(int value) {
    QSignalBlocker block(m_comboQuality);
    m_comboQuality->clear();
    for (const QualityName& name : g_QualityNames)
        m_comboQuality->addItem(QualityText(name.index), name.index);
    // Looks the level up by item data; a level not in the table gives -1 and clears the selection.
    m_comboQuality->setCurrentIndex(m_comboQuality->findData(value));
}

// Numbers are read back from the texts shown, so the record holds what the user saw. Resolution
// and codec are stored by name, while the quality is stored as its level number.
void CDlgCapacityChannelInfo::FillChannelRecord() {
    m_channel.channels = NumberIn(m_editChannels->text());
    m_channel.standard = m_radioPal->isChecked() ? "PAL" : "NTSC";
    m_channel.codec = Utf8(m_comboCodec->currentText());
    m_channel.quality =
        m_comboQuality->currentIndex() >= 0 ? m_comboQuality->currentData().toInt() : kBestQuality;
    m_channel.resolution = Utf8(m_comboResolution->currentText());
    m_channel.frameRate = NumberIn(m_comboFrameRate->currentText());
    m_channel.bitRate = NumberIn(m_comboBitrate->currentText());
}

void CDlgCapacityChannelInfo::OnBnClickedOk() {
    FillChannelRecord();
    if (!m_bModify) {
        // Stays open, so several groups can be added in a row.
        platform::SendUserMessage(g_pDlgCapacityCalculator, platform::UM_ADD_CHANNEL, 0,
                                  reinterpret_cast<platform::LPARAM>(&m_channel));
        return;
    }
    hide();
    platform::SendUserMessage(g_pDlgCapacityCalculator, platform::UM_MODIFY_CHANNEL, 0,
                              reinterpret_cast<platform::LPARAM>(&m_channel));
}

// Records the entries without sending a message, so the page's list gets no group from here.
void CDlgCapacityChannelInfo::OnBnClickedClose() {
    FillChannelRecord();
    OnCancel();
}

void CDlgCapacityChannelInfo::OnCancel() {
    hide();
}

// QDialog calls this for Escape. The base version is not called, so no finished or rejected signal
// is sent and m_channel stays as it was.
void CDlgCapacityChannelInfo::reject() {
    OnCancel();
}

void CDlgCapacityChannelInfo::keyPressEvent(QKeyEvent* event) {
    // Enter must not add a group by accident; Escape closes as Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    SkinDialog::keyPressEvent(event);
}

void CDlgCapacityChannelInfo::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) SkinDialog::customEvent(event);
}
