// Symbols of libkxbase.so that its users may see.
#pragma once

#define KXBASE_API __attribute__((visibility("default")))
