// The device's small web server on its HTTP port. Internal to devicesim.
//
//   GET /rmlcgi                      the CGI root: "PasswordKey=<key>" when the
//                                    device hands out its key here, else 204
//   GET /rmlcgi/passwordencryption   the key, on devices that give it here;
//                                    404 on the others
//   GET /rmlcgi/bandwidth            recorders: "In=", "Out=", "InLimit=",
//                                    "OutLimit=" lines; 404 on cameras
//
// Every served path asks for HTTP digest authentication (MD5, qop=auth) with
// a user of the device; unknown paths give 404 without asking. An answer
// counts only on a nonce this device handed out since it last started, with
// a nonce count above the ones it took on that nonce before; the right
// credentials on any other nonce or count get a new challenge marked
// stale=true. A connection stays open for further plain GET requests.
#pragma once

#include "Core.h"

namespace devicesim {

void ServeCgi(Core& core, int fd, size_t index);

}  // namespace devicesim
