/*
 * Takes an exclusive flock, without waiting, on a lock file in the data directory and holds it for
 * as long as the descriptor stays open. acquire() drops a lock held before, opens the file and
 * stores the descriptor only once the lock is won; release() and the destructor close it. A
 * descriptor of -1 stands for no lock, and moves pass that state on.
 */
#include "platform/store/DataDirLock.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace eng {

DataDirLock::~DataDirLock() { release(); }

// Leaves -1 behind, so the moved-from object's destructor closes nothing.
DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void DataDirLock::release() {
    if (fd_ >= 0) ::close(fd_); // closing the last descriptor drops the lock
    fd_ = -1;
}

DataDirLock::Result DataDirLock::acquire(const std::filesystem::path& dir, std::string& problem) {
    release();
    std::error_code ec;
    // A failure here is not reported on its own: the open below then fails and supplies the
    // reason.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = dir / kFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        problem = "cannot use the data directory " + dir.string() + ": the lock file " + file.string() +
                  " cannot be opened (" + std::error_code(errno, std::generic_category()).message() + ")";
        return Result::Unavailable;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            problem = "skyramp is already running with the data directory " + dir.string() +
                      "; close it first (two games on one directory would overwrite each other's progress)";
            return Result::Busy;
        }
        problem = "cannot lock the data directory " + dir.string() + " (" +
                  std::error_code(err, std::generic_category()).message() + ")";
        return Result::Unavailable;
    }
    fd_ = fd;
    return Result::Held;
}

} // namespace eng
