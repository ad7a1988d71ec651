#include "KXString.h"

#include <utility>

CKXString::CKXString(const char* text) : text_(text ? text : "") {}

CKXString::CKXString(const char* text, size_t length)
    : text_(text ? text : "", text ? length : 0) {}

CKXString::CKXString(std::string text) : text_(std::move(text)) {}

CKXString& CKXString::operator=(const char* text) {
    text_ = text ? text : "";
    return *this;
}
