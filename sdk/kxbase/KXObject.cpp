#include "KXObject.h"

// Defined here so the class's type information lives in libkxbase.so once.
CKXObject::~CKXObject() = default;
