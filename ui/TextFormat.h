// Language texts that carry printf-style placeholders ("%s", "%d", ...) are
// filled in here rather than handed to printf: a translation is data, and a
// placeholder it adds, drops or changes must never read stray memory.
//
// Contract: every conversion ("%" followed by optional flags, width,
// precision and length letters, then a conversion letter) takes the next
// argument as text, whatever its letter says; a conversion beyond the last
// argument becomes empty text; "%%" is one "%"; a lone "%" at the end stays as
// it is. Arguments the format does not use are dropped.
#pragma once

#include <QString>
#include <QStringList>

QString FormatText(const QString& format, const QStringList& args);
