// A byte string in whatever code page its producer states (the KX libraries
// hand out texts in the ANSI code page unless a call says otherwise).
#pragma once

#include "KXBaseExport.h"

#include <cstddef>
#include <string>

class KXBASE_API CKXString {
public:
    CKXString() = default;
    CKXString(const char* text);  // NOLINT: converts like the C strings it replaces
    CKXString(const char* text, size_t length);
    CKXString(std::string text);  // NOLINT

    CKXString& operator=(const char* text);

    const char* c_str() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }  // NOLINT
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    const std::string& str() const { return text_; }

    bool operator==(const CKXString& other) const { return text_ == other.text_; }
    bool operator!=(const CKXString& other) const { return text_ != other.text_; }

private:
    std::string text_;
};
