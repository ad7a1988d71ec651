/*
 * Works out addresses, rectangles and exit plans for a live-video window from arguments alone.
 * Only MaximiseState keeps anything between calls: a flag and the saved rectangle decide where the
 * next toggle sends the window. AddressForKey only appends to a finished address, so it takes what
 * ViewAddress returns.
 */
#include "PreviewRules.h"

#include "DialogResults.h"
#include "KXUrl.h"

namespace preview {

int StreamNumber(int streamType) {
    return streamType == kSubStreamType ? 2 : 1;
}

const char* StreamTextKey(int streamType) {
    switch (streamType) {
        case kMainStreamType:
            return "tx.Main_stream";
        case kSubStreamType:
            return "tx.Sub_stream";
        default:
            return nullptr;
    }
}

std::string ViewAddress(const std::string& user, const std::string& password, const std::string& ip,
                        int tcpPort, int streamType) {
    // Port 8000 with stream type 3 gives ":8000/mode=real&idc=1&ids=2".
    const std::string tail = ":" + std::to_string(tcpPort) +
                             "/mode=real&idc=1&ids=" + std::to_string(StreamNumber(streamType));
    // "@" doubled in both, so that no user name or password can end the
    // credentials early and choose the host.
    const std::string who = CKXUrl::DoubleAts(user);
    if (password.empty()) return "trox://" + who + "@" + ip + tail;
    return "trox://" + who + ":" + CKXUrl::DoubleAts(password) + "@" + ip + tail;
}

std::string AddressForKey(const std::string& address, const std::string& key) {
    return key.empty() ? address + "/ap=1" : address;
}

QRect LauncherRect(const QRect& mainWindow) {
    // The offsets are added to the edges, so the right and bottom ones are negative: a 1000 x 700
    // main window gives 940 x 665.
    return mainWindow.adjusted(30, 20, -30, -15);
}

Layout LayoutFor(const QSize& client, const QSize& logo) {
    const int w = logo.isEmpty() ? 32 : logo.width();
    const int h = logo.isEmpty() ? 32 : logo.height();
    const int right = client.width();
    Layout l;
    l.video = QRect(0, kTitleBandHeight, client.width(), client.height() - kTitleBandHeight);
    // The buttons are placed from the right edge, 22 pixels apart: at client width 800 they start
    // at 774, 752 and 730.
    l.close = QRect(right - 26, 4, 20, 20);
    l.maximise = QRect(right - 48, 4, 20, 20);
    l.minimise = QRect(right - 70, 4, 20, 20);
    l.logo = QRect(10, kTitleBandHeight / 2 - h / 2, w, h);
    l.title = QRect(10 + w + 10, kTitleBandHeight / 2 - 10, 300, 20);
    return l;
}

std::optional<QRect> MaximiseState::Toggle(const QRect& current,
                                           const std::optional<QRect>& workArea) {
    // Restoring comes before the work area check, so a maximised window can go back even when no
    // monitor could be read.
    if (m_maximised) {
        m_window = m_saved;
        m_maximised = false;
        return m_window;
    }
    if (!workArea) return std::nullopt;
    m_saved = current;
    m_window = *workArea;
    m_maximised = true;
    return m_window;
}

ExitPlan PlanFor(WayOut way) {
    switch (way) {
        case WayOut::CloseButton:
            return {true, IDOK, true};
        case WayOut::SystemClose:
        case WayOut::LanguageChanged:
            return {true, IDCANCEL, true};
        case WayOut::EnterOrEscape:
            return {false, 0, false};
        case WayOut::Destroyed:
            return {false, 0, true};
    }
    return {};
}

}  // namespace preview
