#include "TextFormat.h"

namespace {

bool IsFlagOrWidth(QChar c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0' || c == u'.' ||
           c.isDigit();
}

bool IsLengthLetter(QChar c) {
    return c == u'h' || c == u'l' || c == u'L' || c == u'q' || c == u'j' || c == u'z' ||
           c == u't' || c == u'I';
}

}  // namespace

QString FormatText(const QString& format, const QStringList& args) {
    QString out;
    out.reserve(format.size());
    int next = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format.at(i + 1) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && IsFlagOrWidth(format.at(j))) ++j;
        while (j < n && IsLengthLetter(format.at(j))) ++j;
        if (j >= n || !format.at(j).isLetter()) {
            // Not a conversion: keep the text as written.
            out += c;
            continue;
        }
        if (next < args.size()) out += args.at(next);
        ++next;
        i = j;
    }
    return out;
}
