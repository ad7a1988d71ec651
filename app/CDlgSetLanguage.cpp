#include "CDlgSetLanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QShowEvent>
#include <algorithm>

#include "Language.h"
#include "SettingsRules.h"

namespace {
constexpr int kGap = 6;  // between a label grown to fit and its control
}

CDlgSetLanguage::CDlgSetLanguage(QWidget* settingWindow, const QRect& page, int language,
                                 const std::map<int, LanguageListEntry>& offered)
    : CSettingPage(settingWindow, page),
      m_nSelLanguage(language),
      m_offeredLanguages(offered),
      m_stLanguage(new QLabel(this)),
      m_cmbLanguage(new QComboBox(this)) {
    m_stLanguage->setObjectName(QStringLiteral("lblLanguage"));
    m_cmbLanguage->setObjectName(QStringLiteral("cmbLanguage"));
    m_stLanguage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_cmbLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ApplyTexts();
}

void CDlgSetLanguage::ApplyTexts() {
    m_stLanguage->setText(CLanguage::GetText(QStringLiteral("tx.SwitchLang")));
    // The label takes the width its text needs; the list keeps its place
    // unless the label reaches it.
    CSettingPage::PlaceFitted(m_stLanguage, settings::DialogUnits(35, 57, 72, 16));
    QRect list = settings::DialogUnits(109, 54, 87, 12);
    list.moveLeft(std::max(list.left(), m_stLanguage->geometry().right() + 1 + kGap));
    const int height = m_cmbLanguage->sizeHint().height();
    const int width = std::min(std::max(list.width(), m_cmbLanguage->sizeHint().width()),
                               this->width() - list.left() - kGap);
    m_cmbLanguage->setGeometry(list.left(), list.top(), width, height);
}

void CDlgSetLanguage::FillList() {
    m_cmbLanguage->clear();
    m_itemData = settings::LanguageItemData(m_offeredLanguages);
    size_t i = 0;
    for (const auto& entry : m_offeredLanguages)
        m_cmbLanguage->addItem(entry.second.displayText, m_itemData[i++]);
    m_bFilled = true;
    ApplyTexts();  // the list's width follows its longest entry
}

void CDlgSetLanguage::showEvent(QShowEvent* event) {
    CSettingPage::showEvent(event);
    // A window system's own show (a restore) keeps what the user chose.
    if (event->spontaneous()) return;
    if (!m_bFilled) FillList();
    m_cmbLanguage->setCurrentIndex(settings::EntryOfValue(m_itemData, m_nSelLanguage));
}

std::optional<int> CDlgSetLanguage::SelectedLanguage() const {
    const int index = m_cmbLanguage->currentIndex();
    if (index < 0) return std::nullopt;
    return m_cmbLanguage->itemData(index).toInt();
}
