/*
 * Logs in to one device through the probe library and keeps the result in its record. LogIn joins
 * the two halves: Open does the blocking work and only reads the record, then Store writes to it.
 */
#include "DeviceLogin.h"

#include "Tool.h"
#include "libprobe.h"

int DeviceLogin::Open(const DeviceRecord& record, const std::string& user,
                      const std::string& password, bool useKey, int* error) {
    std::string key;
    if (useKey)
        key = Tool::GetCgiPasswordKey(record.ip, kHttpsPort, user, password, record.httpPort);
    *error = 0;
    unsigned char info[PROBE_LOGIN_INFO_SIZE] = {};
    // noKey only when we asked and the device had none: without asking we
    // know nothing about its key.
    const bool noKey = useKey && key.empty();
    // Both key arguments point into key, so it must live until ProbeLogin returns; an empty key
    // goes as null.
    const char* keyText = key.empty() ? nullptr : key.c_str();
    return ProbeLogin(record.ip.c_str(), record.tcpPort, user.c_str(), password.c_str(), info,
                      error, 0, noKey ? 1 : 0, keyText, keyText);
}

void DeviceLogin::Store(DeviceRecord* record, int handle, const std::string& user,
                        const std::string& password) {
    record->loginHandle = handle;
    record->loggedIn = 1;
    record->userName = user;
    record->password = password;
}

int DeviceLogin::LogIn(DeviceRecord* record, const std::string& user, const std::string& password,
                       bool useKey, int* error) {
    const int handle = Open(*record, user, password, useKey, error);
    // After a failed login the record keeps what it held before.
    if (handle == 0) return -1;
    Store(record, handle, user, password);
    return 1;
}
