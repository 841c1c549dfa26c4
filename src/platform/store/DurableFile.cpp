/*
 * Saves a file by writing a complete copy beside the target, syncing it and renaming it into
 * place, so the target name refers to whole content throughout. replaceFileDurably() runs the
 * sequence of staging file, caller's hook, rename and directory sync; createFileDurably() and
 * syncDirectory() do its two ends. moveFileAside() stands apart and renames an unusable file to a
 * fresh time-stamped name. Failures come back as false with a text in problem.
 */
#include "platform/store/DurableFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {
namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string errorText(int err) { return std::error_code(err, std::generic_category()).message(); }

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Loops because write() may take only part of the data: with 10 bytes to go and 4 taken, the next
// call starts at offset 4 with 6 left. Empty content writes nothing and succeeds.
bool writeAll(int fd, const std::string& content, std::string& problem, const fs::path& path) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = "cannot write " + quoted(path) + " (" + errorText(errno) + ")";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool createFileDurably(const fs::path& path, const std::string& content, std::string& problem) {
    ::unlink(path.c_str()); // a leftover of an interrupted save; it may even be a hard link
    // O_EXCL after the unlink guarantees a new inode; truncating the leftover instead would also
    // change the content under its other hard-linked names.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = "cannot create " + quoted(path) + " (" + errorText(errno) + ")";
        return false;
    }
    bool ok = writeAll(fd, content, problem, path);
    // Synced before the caller renames the file; otherwise the new name could survive a crash
    // without its content.
    if (ok && ::fsync(fd) != 0) {
        problem = "cannot sync " + quoted(path) + " (" + errorText(errno) + ")";
        ok = false;
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && ok) {
        problem = "cannot write " + quoted(path) + " (" + errorText(errno) + ")";
        ok = false;
    }
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool syncDirectory(const fs::path& dir, std::string& problem) {
    // The parent path of a bare file name is empty, which stands for the current directory.
    const fs::path target = dir.empty() ? fs::path(".") : dir;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open directory " + quoted(target) + " (" + errorText(errno) + ")";
        return false;
    }
    // File systems that cannot sync a directory say EINVAL; the rename is then as durable as it gets.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok) problem = "cannot sync directory " + quoted(target) + " (" + errorText(errno) + ")";
    ::close(fd);
    return ok;
}

bool replaceFileDurably(const fs::path& path, const std::string& content, std::string& problem,
                        const std::function<bool(std::string& problem)>& beforeRename) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            problem = "cannot create directory " + quoted(path.parent_path()) + " (" + ec.message() + ")";
            return false;
        }
    }
    const fs::path staging = withSuffix(path, ".tmp");
    if (!createFileDurably(staging, content, problem)) return false;
    // The old file is still under its name here, so the hook can link or copy it.
    if (beforeRename && !beforeRename(problem)) {
        ::unlink(staging.c_str());
        return false;
    }
    if (::rename(staging.c_str(), path.c_str()) != 0) {
        problem = "cannot rename " + quoted(staging) + " to " + quoted(path) + " (" + errorText(errno) + ")";
        ::unlink(staging.c_str());
        return false;
    }
    // The new content is already in place by now, so a false from here means that the rename may
    // not outlast a crash.
    return syncDirectory(path.parent_path(), problem);
}

bool moveFileAside(const fs::path& path, fs::path& movedTo, std::string& problem) {
    char stamp[32] = "unknown-time";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path base = withSuffix(path, std::string(".corrupt-") + stamp);
    // The first try has no counter, then come "-1", "-2" and so on up to "-999"; two moves within
    // one second share a stamp and need it.
    for (int counter = 0; counter < 1000; ++counter) {
        fs::path candidate = base;
        if (counter > 0) candidate += "-" + std::to_string(counter);
        // Never replaces an earlier aside file, even if one appears between check and rename.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            movedTo = candidate;
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) { // the file system cannot refuse to replace
            std::error_code ec;
            // symlink_status() does not follow links, so a dangling link also counts as a taken
            // name.
            if (fs::exists(fs::symlink_status(candidate, ec))) continue;
            if (::rename(path.c_str(), candidate.c_str()) == 0) {
                movedTo = candidate;
                return true;
            }
        }
        problem = "cannot rename it to " + quoted(candidate) + ": " + errorText(errno);
        return false;
    }
    problem = "too many aside copies named " + quoted(base);
    return false;
}

} // namespace eng
