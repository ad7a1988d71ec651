// Base of the KX libraries' objects: configuration objects and the observers
// that the libraries call back. Deleting through a CKXObject pointer destroys
// the whole object.
#pragma once

#include "KXBaseExport.h"

class KXBASE_API CKXObject {
public:
    virtual ~CKXObject();

protected:
    CKXObject() = default;
    CKXObject(const CKXObject&) = default;
    CKXObject& operator=(const CKXObject&) = default;
};
