/*
 * Places a product name above two rows of label and value. ApplyTexts changes the label texts and
 * then calls Place, because the wider label decides where the values begin. The values themselves
 * are kept in constant members and put into their labels by the first show.
 */
#include "CDlgSetAbout.h"

#include <QLabel>
#include <QShowEvent>
#include <algorithm>

#include "Language.h"

namespace {
constexpr int kLeft = 50;
constexpr int kLabelWidth = 100;
constexpr int kValueWidth = 200;
constexpr int kRowHeight = 20;
}  // namespace

CDlgSetAbout::CDlgSetAbout(QWidget* settingWindow, const QRect& page, const QString& appName,
                           const QString& version, const QString& releaseDate)
    : CSettingPage(settingWindow, page),
      m_strAppName(appName),
      m_strVersion(version),
      m_strReleaseDate(releaseDate),
      m_stName(new QLabel(this)),
      m_stVersionLabel(new QLabel(this)),
      m_stVersion(new QLabel(this)),
      m_stReleaseLabel(new QLabel(this)),
      m_stRelease(new QLabel(this)) {
    m_stName->setObjectName(QStringLiteral("lblAppName"));
    m_stVersionLabel->setObjectName(QStringLiteral("lblVersionLabel"));
    m_stVersion->setObjectName(QStringLiteral("lblVersion"));
    m_stReleaseLabel->setObjectName(QStringLiteral("lblReleaseLabel"));
    m_stRelease->setObjectName(QStringLiteral("lblRelease"));
    m_stName->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {m_stVersionLabel, m_stVersion, m_stReleaseLabel, m_stRelease})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Needs all the labels to exist, since it sets their texts and measures them.
    ApplyTexts();
}

void CDlgSetAbout::ApplyTexts() {
    m_stVersionLabel->setText(CLanguage::GetText(QStringLiteral("ck.Version")) + QLatin1Char(':'));
    m_stReleaseLabel->setText(CLanguage::GetText(QStringLiteral("ck.Release_time")) +
                              QLatin1Char(':'));
    // Has to follow both setText calls: Place reads the size hints that the new texts give.
    Place();
}

void CDlgSetAbout::Place() {
    const QRect client = rect();
    m_stName->setGeometry(client.left() + kLeft, client.top() + 80, client.width() - 2 * kLeft,
                          kRowHeight);
    // The values stand right of the labels; a label grown to fit pushes them
    // on, as far as the page allows.
    const int labelWidth = std::max({kLabelWidth, m_stVersionLabel->sizeHint().width() + 4,
                                     m_stReleaseLabel->sizeHint().width() + 4});
    // If the wider label needs 120 pixels, the column becomes 120 + 4 = 124 wide and the values
    // begin 50 + 124 = 174 from the page's left.
    const int valueLeft = client.left() + kLeft + labelWidth;
    // right() is the last column inside the page, hence the + 1. On a page 340 wide with values
    // starting at 174, 166 pixels remain and the value is cut to that instead of 200.
    const int valueWidth = std::min(kValueWidth, client.right() + 1 - valueLeft);
    m_stVersionLabel->setGeometry(client.left() + kLeft, client.top() + 120, labelWidth,
                                  kRowHeight);
    m_stVersion->setGeometry(valueLeft, client.top() + 120, valueWidth, kRowHeight);
    m_stReleaseLabel->setGeometry(client.left() + kLeft, client.top() + 150, labelWidth,
                                  kRowHeight);
    m_stRelease->setGeometry(valueLeft, client.top() + 150, valueWidth, kRowHeight);
}

void CDlgSetAbout::showEvent(QShowEvent* event) {
    CSettingPage::showEvent(event);
    // The three values are constant and their places do not depend on their length, so one filling
    // lasts.
    if (m_bShown) return;
    m_bShown = true;
    m_stName->setText(m_strAppName);
    m_stVersion->setText(m_strVersion);
    m_stRelease->setText(m_strReleaseDate);
}
