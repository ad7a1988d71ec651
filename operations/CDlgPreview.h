// The live-video window: one device's main or sub stream played in a
// KXPanel panel under a dark title band (logo, title, close and maximise
// buttons) by which the window is dragged and maximised. OpenPreviewDialog
// builds it over the main window and runs it modally.
//
// The view starts when the window is first shown, so a window that is never
// shown decodes nothing. Every way that ends the window (its close button, a
// close by the window system or by the program, a language change) stops and
// closes the view and deletes the panel before the run ends; Enter and Escape
// are swallowed. The rules it applies are in PreviewRules.h.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

#include "PreviewRules.h"
#include "TitleBandDrag.h"
#include "UserMessages.h"

class CxSkinButton;
class QLabel;

// Runs the live-video window for a logged-in device (stream type 2 main, 3
// sub) and returns when it has been closed. GUI thread only.
void OpenPreviewDialog(int loginHandle, const QString& ip, const QString& userName,
                       const QString& password, int tcpPort, int channel, int streamType,
                       int httpPort);

class CDlgPreview final : public QDialog {
    Q_OBJECT
public:
    CDlgPreview();
    ~CDlgPreview() override;

    // Runs the window modally (or puts it to the installed test responder).
    int DoModal();

    void OnBnClickedClose();
    void OnBnClickedMax();
    void LayoutControls();
    void StartView();

    // Ends the run with IDCANCEL, as a close by the window system does.
    void reject() override;
    // Every end of the run goes through here and takes the view down first.
    void done(int result) override;

    // Stored from the launcher; the login handle and the channel are not read.
    int m_nLoginHandle = 0;
    int m_nChannel = 0;
    int m_nStreamType = preview::kMainStreamType;
    QString m_strUserName;
    QString m_strPassword;
    QString m_strIP;
    int m_nTcpPort = 0;
    int m_nHttpPort = 0;
    // Where the window puts itself (screen pixels); the launcher sets it.
    QRect m_rcWindow;

    // The KXPanel panel of the video area; 0 while there is none.
    int PanelHandle() const { return m_nPanel; }
    bool IsMaximized() const { return m_maximise && m_maximise->Maximised(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void OnInitDialog();
    void Leave(preview::WayOut way);
    // Stops and closes the view and deletes the panel; nothing without one.
    void EndView();

    int m_nPanel = 0;
    QString m_strStream;
    std::optional<preview::MaximiseState> m_maximise;
    bool m_bInitialised = false;
    const QColor m_crText{255, 255, 255};
    const QColor m_crBack{49, 49, 49};

    CxSkinButton* m_btnClose;
    CxSkinButton* m_btnMax;
    CxSkinButton* m_btnMin;
    QWidget* m_stVideo;
    QLabel* m_stTitle;
    QLabel* m_stLogo;
    QSize m_logoSize;

    platform::UserMessageMap m_messages;
    TitleBandDrag m_drag;
};
