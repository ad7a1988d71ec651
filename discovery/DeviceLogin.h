// Logging in to one device of the list, without windows: the device list's
// own logins (double click, the login dialog) and the batch page's logins all
// come here, so they send the same arguments and keep a login the same way.
//
// Open may run on any thread (it blocks on the network). Store writes the
// record, so it runs where the record's readers run: the GUI thread.
#pragma once

#include <string>

#include "DeviceRecord.h"

class DeviceLogin {
public:
    // The device's https port for the password-key fetch; its http port is
    // the record's.
    static constexpr int kHttpsPort = 443;

    // Logs in to the record's device (ip and tcpPort) with user and password
    // (UTF-8). With useKey the device's password key is fetched first from
    // its web service; a device that gives none is then logged in with the
    // library told so (noKey). Without useKey no key is fetched and the
    // login is made as by older clients. Returns the login handle, or 0 with
    // the library's error code in *error (0 on success).
    static int Open(const DeviceRecord& record, const std::string& user,
                    const std::string& password, bool useKey, int* error);

    // A successful login kept in the record: its handle, the logged-in flag
    // and the credentials that worked.
    static void Store(DeviceRecord* record, int handle, const std::string& user,
                      const std::string& password);

    // Open, then Store on success: 1 logged in, -1 failed (code in *error).
    static int LogIn(DeviceRecord* record, const std::string& user, const std::string& password,
                     bool useKey, int* error);
};
