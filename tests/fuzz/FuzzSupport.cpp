#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fuzz {

QString ScratchFile(const char* name, const QByteArray& bytes) {
    // Removed when the process ends normally; a crash leaves it in the
    // system's temporary folder, where the crash input is kept anyway.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fw-fuzz-XXXXXX"));
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

}  // namespace fuzz
