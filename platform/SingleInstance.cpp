/*
 * Keeps one process at a time behind an exclusive flock on a file, held through a descriptor that
 * stays open until the object is destroyed.
 */
#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

namespace platform {

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& dir) {
    QString folder = dir;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    m_path = QDir(folder).filePath(name + QStringLiteral(".lock"));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

SingleInstanceLock::Result SingleInstanceLock::Acquire() {
    // A second open would conflict with our own flock and report HeldElsewhere.
    if (m_fd >= 0) return Result::Acquired;
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and with it the
    // lock.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

}  // namespace platform
