// The device list page: the list of the devices found by the last search,
// with find, sorting, the Search button and its device count, and the login
// of a device by double click. Rows point at the records of the main
// window's DeviceMap until the next search starts.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "DeviceListColumns.h"
#include "DeviceMenuRules.h"
#include "DeviceRecord.h"
#include "RecordOwner.h"
#include "UserMessages.h"

class CMyColorListCtrlEx;
class CxSkinButton;
class QFrame;
class QLabel;
class QLineEdit;

class CDlgDevInfo : public QWidget {
    Q_OBJECT
public:
    explicit CDlgDevInfo(QWidget* mainWindow);

    // The page's place in its main window and its controls' places.
    void PlacePage();
    void LayoutControls();
    void ApplyLanguage();
    void RelabelColumns();

    // The list.
    void FillList(CMyColorListCtrlEx* list, const DeviceMap& devices);
    // texts: the language texts, looked up once for a whole fill.
    void AddDeviceRow(CMyColorListCtrlEx* list, DeviceRecord* record, const DeviceCellTexts& texts);
    void FilterDevices(const std::string& findText, const DeviceMap& devices);
    void OnLvnColumnClick(int column);
    void OnBnClickedFind();
    void OnBnClickedAll();
    // The record behind a row, or null.
    DeviceRecord* RowRecord(int row) const;

    // Search.
    void OnBnClickedSearch();

    // Logins: 1 logged in (or already), -1 failed (library code in error),
    // -2 the login dialog was cancelled. error is -10 when the device was
    // already logged in (LoginItem and LoginItemWithDialog only).
    //
    // LoginDevice takes the batch's own copy of the device's record (made on
    // the GUI thread when the batch was accepted), so a worker reads no
    // record of the map: a login that works is kept in that copy and, on the
    // GUI thread, in the map's record of the same MAC.
    int LoginItem(int row, DeviceRecord** record, int* error);
    int LoginItemWithDialog(int row, DeviceRecord** record, int* error);
    // For batches, on the GUI thread or a worker: asks for credentials at most
    // once (ask is cleared before the dialog), then logs in with them.
    int LoginDevice(bool* ask, DeviceRecord** record, int* error, std::string* user,
                    std::string* password, std::string* verifyCode);
    // State 0 or 1 sets the record's flag and the row's login cell; any other
    // state empties the cell. Any thread: the row is updated on the GUI thread.
    // The row is found through the row index, not by a scan.
    void SetDeviceLoginState(const std::string& mac, int state);
    platform::LRESULT OnDeviceIpChanged(DeviceRecord** record, int row);

    // Logs the row's device in with the page's own user and password;
    // refused with "info.Configuring_wait" while a batch holds its record.
    void OnNMDblclkList(int row);

    // Network settings of one device: NET edits the first selected row.
    void OnBnClickedNet();
    void ModifyDeviceNetwork(int row);

    // The batch panel, over the checked rows: sequential addresses, and the
    // stream settings of cameras of one model. Both show their counts in the
    // three totals.
    // Both hold the checked devices' records while they run, and refuse
    // with "info.Configuring_wait" when a batch holds one of them.
    void OnBnClickedModifyIp();
    void OnBnClickedModifyCodec();
    void SetTotals(int total, int succeeded, int failed);

    // The right-click menu of a row and the commands it runs on that one
    // device. The menu-busy flag and a hold on the row's record are kept from
    // the menu's opening to the end of the command: a search meanwhile would
    // free the record.
    void OnNMRClickList(int row, int column);
    void LoginFromMenu(int row);
    // Logs in, then runs the live-video window (stream type 2 main, 3 sub)
    // through the main window until it is closed.
    void PreviewDevice(int row, int streamType);
    // 1 when the browser was asked to open the page, -1 without a record or
    // with an IP cell that is not a dotted IPv4 address.
    int OpenDeviceWebPage(int row);
    void ExportDeviceConfig(int row);
    void CopyCellText(int row, int column);
    // Logs in, asks for the new model and writes it; the row and record
    // change only when the device confirms the text.
    void ModifyDeviceModel(int row);
    void ShowChannelSetting(int row);
    void ShowActivateDialog(int row);
    // A left click on a row (-1 below the rows): the QR picture of its cloud
    // id, and its gateway, mask and name servers into the batch panel.
    void OnNMClickList(int row);
    // Writes and shows the QR picture of a cloud id; a text that cannot be
    // encoded, or is too long to encode whole, shows no picture.
    void ShowCloudQr(const std::string& text);
    // EXPORT: the first selected row's configuration, under the menu-busy flag.
    void OnBnClickedExport();
    // Shows the menu and returns the chosen command, 0 when dismissed. Tests
    // answer the menu through s_menuResponder instead of a person.
    int RunMenu(const std::vector<devmenu::MenuEntry>& entries);
    static std::function<int(const std::vector<devmenu::MenuEntry>&)> s_menuResponder;

    // Activation. The device whose activation dialog runs is remembered by
    // its MAC and found again when the dialog reports back: a search in
    // between replaces every record.
    void SetActivatingDevice(int row);
    // The remembered device's record, with m_nActivatingRow set to its row;
    // null when no row shows it any more.
    DeviceRecord* FindActivatingDevice();
    platform::LRESULT OnDeviceActivated(platform::WPARAM, platform::LPARAM);
    // UM_PORTS_CHANGED: the port cells of every row again from the records.
    platform::LRESULT OnPortsChanged();
    std::string m_strActivatingMac;
    int m_nActivatingRow = -1;

    // Message handlers. UM_SEARCH_START and UM_SEARCH_DONE carry the
    // search's number: a done message of any search but the one started last
    // is ignored (it can arrive late, after the next search began).
    platform::LRESULT OnSearchStart(platform::WPARAM generation, platform::LPARAM);
    platform::LRESULT OnSearchDone(platform::WPARAM generation, platform::LPARAM);
    platform::LRESULT OnColumnsChanged(platform::WPARAM mask, platform::LPARAM);
    platform::LRESULT OnRelayout(platform::WPARAM, platform::LPARAM);
    platform::LRESULT OnLanguageChanged(platform::WPARAM, platform::LPARAM);

    CMyColorListCtrlEx* m_listDevices = nullptr;
    int m_nColumnMask = 0x47FF;
    bool m_bShowingAll = false;
    std::atomic<bool> m_bModifyingNetwork{false};
    std::atomic<bool> m_bMenuBusy{false};
    bool m_bTimerSearch = false;
    bool m_bModelMode = true;
    // The number of the search started last.
    platform::WPARAM m_nSearchGeneration = 0;

    // Controls.
    QLineEdit* m_editFind = nullptr;
    CxSkinButton* m_btnFind = nullptr;
    CxSkinButton* m_btnAll = nullptr;
    CxSkinButton* m_btnSearch = nullptr;
    CxSkinButton* m_btnNet = nullptr;
    QFrame* m_lineBeforeNet = nullptr;
    QFrame* m_lineAfterNet = nullptr;
    QLabel* m_lblCountCaption = nullptr;
    QLabel* m_lblCount = nullptr;
    QLabel* m_picQr = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLabel* m_lblPassword = nullptr;
    QLineEdit* m_editPassword = nullptr;
    CxSkinButton* m_btnExport = nullptr;
    QLabel* m_lblBeginIp = nullptr;
    QLineEdit* m_editBeginIp = nullptr;
    QLabel* m_lblMask = nullptr;
    QLineEdit* m_editMask = nullptr;
    QLabel* m_lblGateway = nullptr;
    QLineEdit* m_editGateway = nullptr;
    QLabel* m_lblDns1 = nullptr;
    QLineEdit* m_editDns1 = nullptr;
    QLabel* m_lblDns2 = nullptr;
    QLineEdit* m_editDns2 = nullptr;
    CxSkinButton* m_btnModifyIp = nullptr;
    CxSkinButton* m_btnModifyCodec = nullptr;
    QLabel* m_lblSuccessCaption = nullptr;
    QLabel* m_lblSuccess = nullptr;
    QLabel* m_lblFailCaption = nullptr;
    QLabel* m_lblFail = nullptr;
    QLabel* m_lblTotalCaption = nullptr;
    QLabel* m_lblTotal = nullptr;

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A command of this page registers itself as holder of the records of
    // macs (all records when none) for the hold's life; an empty hold
    // without a main window.
    RecordOwner::Hold HoldRecords(const char* command, std::vector<std::string> macs = {});
    // A record of the map by MAC, or null (GUI thread).
    static DeviceRecord* MapRecord(const std::string& mac);
    // A command of this list or a window runs: says "info.Configuring_wait".
    // The list's rows must then stay as they are: a command finds its
    // device again by its row after each wait.
    bool RefuseWhileCommandRuns();
    // The MACs of the checked rows.
    std::vector<std::string> CheckedMacs() const;
    void OnInitDialog();
    void SetFindEnabled(bool enabled);
    void RenumberRows();
    void SetLoginCell(int row, bool loggedIn);
    void ClearRows();
    // The row showing mac, or -1.
    int RowOfMac(const std::string& mac);
    // Logs a row's device in and shows the result in its login cell: 1 or -1.
    // "info.login_fail_s" with the text of the library's error code.
    void ShowLoginFailure(int error);
    // The login of a command: true when the device is logged in (an already
    // logged-in device says so only when tellAlready); a cancel ends silently.
    bool LoginForCommand(int row, DeviceRecord** record, bool tellAlready);
    int LoginRow(int row, DeviceRecord* record, const std::string& user, const std::string& password, int* error,
                 bool useKey);

    platform::UserMessageMap m_messages;
    DeviceRowIndex m_rowIndex;
};
