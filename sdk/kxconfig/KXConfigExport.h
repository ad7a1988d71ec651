// Symbols of libkxconfig.so that its users may see.
#pragma once

#define KXCONFIG_API __attribute__((visibility("default")))
