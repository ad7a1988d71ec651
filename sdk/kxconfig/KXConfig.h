// Everything libkxconfig.so offers: the configuration objects that KXCore
// moves between the program and a device.
//
// The program builds and destroys these objects itself and reads some of
// their integer fields at fixed byte offsets (noted at each class; the
// library checks them at compile time). Every object is standard-layout and
// has no virtual functions, so those offsets are the object's own bytes.
// Texts are narrow bytes in the code page their producer used; the library
// passes them through unchanged.
#pragma once

#include "KXChannelObjects.h"
#include "KXCodeCfg.h"
#include "KXDeviceObjects.h"
#include "KXString.h"
