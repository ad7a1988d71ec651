// A program folder of a test's own: tests never run the program on the
// build's "Config File" tree, because the program writes its Config.ini (the
// language at every start, the columns, the search period) and the next run
// would start from what the last test left there.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>

namespace fwtest {

// Copies the "Config File" tree the build delivers into folder.
inline bool CopyConfigTree(const QString& folder) {
    const QDir source(QStringLiteral(FW_BINARY_DIR "/bin/Config File"));
    std::function<bool(const QDir&, const QString&)> copy = [&copy](const QDir& from,
                                                                    const QString& to) {
        if (!QDir().mkpath(to)) return false;
        for (const QFileInfo& entry :
             from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString target = to + QLatin1Char('/') + entry.fileName();
            if (entry.isDir() ? !copy(QDir(entry.filePath()), target)
                              : !QFile::copy(entry.filePath(), target))
                return false;
        }
        return true;
    };
    return copy(source, folder + QStringLiteral("/Config File"));
}

}  // namespace fwtest
