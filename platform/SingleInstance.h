// The single-instance lock: a file lock named after the instance name in the
// user's runtime folder, held until the process ends. The kernel drops the
// lock of a process that died, so a stale lock never blocks a start.
#pragma once

#include <QString>

namespace platform {

class SingleInstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Unavailable };

    // dir: where the lock file lives; empty means the user's runtime folder.
    explicit SingleInstanceLock(const QString& name, const QString& dir = QString());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    Result Acquire();
    QString FilePath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace platform
