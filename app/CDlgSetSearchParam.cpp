/*
 * Edits a check box and a period list against two stored values. Each show by the program reloads
 * the controls from m_bPeriodic and m_nMinutes. Chosen reads the controls but stores nothing, so
 * its caller must write the result to those members or the next show brings the old values back.
 */
#include "CDlgSetSearchParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QShowEvent>
#include <algorithm>

#include "Language.h"
#include "SettingsRules.h"

namespace {
constexpr int kGap = 6;  // between a label grown to fit and the controls right of it
}

CDlgSetSearchParam::CDlgSetSearchParam(QWidget* settingWindow, const QRect& page, bool periodic,
                                       int32_t minutes, const std::vector<int>& choices)
    : CSettingPage(settingWindow, page),
      m_bPeriodic(periodic),
      m_nMinutes(minutes),
      m_choices(choices),
      m_stPeriodic(new QLabel(this)),
      m_chkPeriodic(new QCheckBox(this)),
      m_stPeriod(new QLabel(this)),
      m_cmbPeriod(new QComboBox(this)),
      m_stMinute(new QLabel(this)) {
    m_stPeriodic->setObjectName(QStringLiteral("lblPeriodicSearch"));
    m_chkPeriodic->setObjectName(QStringLiteral("chkPeriodicSearch"));
    m_stPeriod->setObjectName(QStringLiteral("lblPeriod"));
    m_cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    m_stMinute->setObjectName(QStringLiteral("lblMinute"));
    for (QLabel* label : {m_stPeriodic, m_stPeriod, m_stMinute})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_chkPeriodic, &QCheckBox::clicked, this, &CDlgSetSearchParam::EnablePeriod);
    ApplyTexts();
}

void CDlgSetSearchParam::ApplyTexts() {
    m_stPeriodic->setText(CLanguage::GetText(QStringLiteral("tx.Period_Search")));
    m_stPeriod->setText(CLanguage::GetText(QStringLiteral("tx.Period")));
    m_stMinute->setText(CLanguage::GetText(QStringLiteral("tx.Minute")));

    // Taller than a line on the same middle: Arabic marks reach past it.
    PlaceFitted(m_stPeriodic, settings::DialogUnits(39, 47, 59, 11));
    PlaceFitted(m_stPeriod, settings::DialogUnits(39, 66, 59, 10));
    // The controls keep their column unless a label grown to fit reaches it.
    const int labelsRight =
        std::max(m_stPeriodic->geometry().right(), m_stPeriod->geometry().right());
    const QRect check = settings::DialogUnits(105, 48, 10, 8);
    // If the labels end at 200 and the check box belongs at 190, the shift is 200 + 1 + 6 - 190 =
    // 17. Short labels give a negative number, which becomes 0, so the controls never move left.
    // The list and the minute label take the same shift and stay in one column.
    const int shift = std::max(0, labelsRight + 1 + kGap - check.left());

    const QSize box = m_chkPeriodic->sizeHint();
    // The box takes its size from the widget style, so it is centred on its label instead of using
    // the template's top.
    m_chkPeriodic->setGeometry(check.left() + shift,
                               m_stPeriodic->geometry().center().y() - box.height() / 2,
                               box.width(), box.height());
    const QRect list = settings::DialogUnits(105, 65, 60, 12).translated(shift, 0);
    m_cmbPeriod->setGeometry(
        list.left(), m_stPeriod->geometry().center().y() - m_cmbPeriod->sizeHint().height() / 2,
        list.width(), m_cmbPeriod->sizeHint().height());
    const QRect minute = settings::DialogUnits(170, 67, 33, 8).translated(shift, 0);
    PlaceFitted(m_stMinute, minute);
}

void CDlgSetSearchParam::showEvent(QShowEvent* event) {
    CSettingPage::showEvent(event);
    // A window system's own show (a restore) keeps what the user chose.
    if (event->spontaneous()) return;
    if (!m_choices.empty()) {
        m_chkPeriodic->setChecked(m_bPeriodic);
        const settings::PeriodList list = settings::FillPeriodList(m_choices, m_nMinutes);
        // The page refills on later shows too; without this the entries would be added a second
        // time.
        m_cmbPeriod->clear();
        m_cmbPeriod->addItems(list.texts);
        m_cmbPeriod->setCurrentIndex(list.selected);
    } else {
        // The choices are constant, so nothing enables these two again. The list stays empty, and
        // Chosen then reports periodic search as off.
        m_chkPeriodic->setEnabled(false);
        m_stPeriodic->setEnabled(false);
        m_chkPeriodic->setChecked(false);
    }
    // setChecked does not emit clicked, the signal that EnablePeriod is connected to, so it has to
    // be called here.
    EnablePeriod();
}

void CDlgSetSearchParam::EnablePeriod() {
    const bool on = m_chkPeriodic->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_stPeriod), static_cast<QWidget*>(m_cmbPeriod),
                       static_cast<QWidget*>(m_stMinute)})
        w->setEnabled(on);
}

SearchPeriod CDlgSetSearchParam::Chosen() const {
    // The index is -1 when the list is empty or nothing is selected; that is passed on as no
    // entry, not as an empty text.
    const int index = m_cmbPeriod->currentIndex();
    const std::optional<QString> entry =
        index < 0 ? std::nullopt : std::optional<QString>(m_cmbPeriod->itemText(index));
    // The minutes are read even while the box is unchecked, so a period survives switching the
    // search off.
    return SearchPeriod{m_chkPeriodic->isChecked(), settings::MinutesOfEntry(entry)};
}
