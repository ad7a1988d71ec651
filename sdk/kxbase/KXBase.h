// Everything libkxbase.so offers.
#pragma once

#include "KXObject.h"
#include "KXPrintf.h"
#include "KXString.h"
#include "KXUrl.h"
