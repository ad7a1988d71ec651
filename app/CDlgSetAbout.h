// The about page of the settings window: the product name, its version and
// its release date and time, as the delivered configuration states them. The
// three values are taken when the page is made and shown from its first
// show on; a language change re-texts only the two labels.
#pragma once

#include <QString>

#include "CSettingPage.h"

class QLabel;
class QShowEvent;

class CDlgSetAbout final : public CSettingPage {
    Q_OBJECT
public:
    CDlgSetAbout(QWidget* settingWindow, const QRect& page, const QString& appName,
                 const QString& version, const QString& releaseDate);

    void ApplyTexts() override;

    const QString m_strAppName;
    const QString m_strVersion;
    const QString m_strReleaseDate;
    bool m_bShown = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Place();

    QLabel* m_stName;
    QLabel* m_stVersionLabel;
    QLabel* m_stVersion;
    QLabel* m_stReleaseLabel;
    QLabel* m_stRelease;
};
