// The devices' web server: any bytes as one HTTP request on a connection to
// the default fleet's first camera and first recorder.
//
// Input: one byte picks the device, then the request's bytes.
#include "CgiService.h"
#include "FuzzSimulator.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzCore core;
    fuzz::Input in(data, size);
    const size_t index = in.u8() % core.slots.size();
    const std::string request = in.rest();
    fuzz::OverSocketPair([&](int fd) { devicesim::ServeCgi(core, fd, index); },
                         [&](int fd) {
                             fuzz::WriteAll(fd, request.data(), request.size());
                             ::shutdown(fd, SHUT_WR);
                             fuzz::Drain(fd);
                         });
    return 0;
}
