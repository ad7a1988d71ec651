// What the pages may ask of the main window. The main window lives in the
// shell above every page and implements this; a page reaches it through
// g_pMainDlg and never includes the shell. The device map and the search
// results are the main window's and are rebuilt by every search: a page reads
// them only between the search's UM_SEARCH_DONE and the next UM_SEARCH_START.
#pragma once

#include <map>
#include <string>

#include <vector>

class CKXUrl;
class QFont;
class QObject;
class QPixmap;
class QString;
class QWidget;
class RecordOwner;
struct DeviceRecord;

// The devices of the last search by MAC text; DeviceRecord is defined with
// the search (discovery/DeviceRecord.h).
using DeviceMap = std::map<std::string, DeviceRecord>;

class IMainWindow {
public:
    // The map of the last search. Only the GUI thread and the search worker
    // touch it, one at a time.
    virtual DeviceMap& Devices() = 0;
    // Records the last search returned (before the customer filter).
    virtual int ProbeCount() const = 0;
    // A search runs: its worker owns the map.
    virtual bool IsSearching() const = 0;
    // A login handle to log out before the next search empties the map.
    virtual void AddPendingLogout(int loginHandle) = 0;
    // The owner of the records: every search start asks it, and whatever
    // works on records for a while holds them through it (RecordOwner.h).
    virtual RecordOwner& Records() = 0;

    // One of the batch page's six jobs runs.
    virtual bool IsBatchBusy() const = 0;
    // The main window and its pages, as receivers of user messages (a page
    // is null before it exists).
    virtual QObject* MainWindowObject() = 0;
    virtual QObject* DeviceListPage() const = 0;
    virtual QObject* BatchPage() const = 0;

    // Settings the pages copy when they are built.
    virtual int ColumnMask() const = 0;
    virtual const QFont& LargeFont() const = 0;

    // New network settings for one device over the provisioning protocol,
    // one exchange at a time: newValues (mac and the new values), device (as
    // the search found it; its localIp is used). Both are copied before the
    // exchange, which waits off the GUI thread while that thread's event loop
    // runs: a caller that needs a record afterwards must hold it meanwhile
    // or find it again. V2: 1 the device answers from its new address, -1
    // not located, not sent or not moved, -8 the first locate request
    // failed. V3: 1 confirmed, -1 refused or other values, -3 no answer, -8
    // not sent. A failed socket set-up returns -1.
    virtual int ModifyNetworkV2(const DeviceRecord* newValues, const DeviceRecord* device) = 0;
    virtual int ModifyNetworkV3(const DeviceRecord* newValues, const DeviceRecord* device) = 0;

    // Runs the stream settings dialog modally over devices (the caller owns
    // the list): IDOK after a save, with its counts in succeeded and failed.
    virtual int RunCodecSetting(QWidget* parent, std::vector<CKXUrl>* devices, int* succeeded, int* failed) = 0;

    // Runs a recorder's IP-channel window modally for device (a row's
    // record, valid while the window runs: the caller keeps searches off).
    virtual void RunChannelSetting(QWidget* parent, DeviceRecord* device) = 0;

    // Runs the model change's dialog modally for a device's MAC and model:
    // IDOK with the accepted new model text in newModel.
    virtual int RunModifyModel(QWidget* parent, const QString& mac, const QString& model, QString* newModel) = 0;

    // Runs the live-video window of a logged-in device modally (stream type
    // 2 main, 3 sub) and returns when it has been closed.
    virtual void RunPreview(int loginHandle, const QString& ip, const QString& userName, const QString& password,
                            int tcpPort, int channel, int streamType, int httpPort) = 0;
    // The page logo the main window shows, or null when it has none.
    virtual const QPixmap* PageLogo() const = 0;

protected:
    ~IMainWindow() = default;
};

// The main window, set once when it is built and cleared when it goes.
extern IMainWindow* g_pMainDlg;

// The network setters by their own names, through g_pMainDlg (-1 without one).
inline int ModifyNetworkV2(const DeviceRecord* newValues, const DeviceRecord* device) {
    return g_pMainDlg ? g_pMainDlg->ModifyNetworkV2(newValues, device) : -1;
}
inline int ModifyNetworkV3(const DeviceRecord* newValues, const DeviceRecord* device) {
    return g_pMainDlg ? g_pMainDlg->ModifyNetworkV3(newValues, device) : -1;
}
