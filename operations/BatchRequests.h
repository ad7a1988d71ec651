// The payloads of the password and port requests. Each lives in its sender
// for the duration of the synchronous message.
#pragma once

#include <cstdint>
#include <string>

class CDlgModifyPassword;

struct PasswordChangeRequest {
    std::string oldPassword;             // UTF-8
    std::string newPassword;             // UTF-8
    CDlgModifyPassword* page = nullptr;  // shows the device's password rule
};

struct PortChangeRequest {
    int32_t httpPort = 0;
    int32_t tcpPort = 0;
    uint16_t rtspPort = 0;
};
