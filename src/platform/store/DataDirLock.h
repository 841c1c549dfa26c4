#pragma once
#include <filesystem>
#include <string>

namespace eng {

// One running game per data directory: two would each write their whole copy of the store over
// the other's. Holds an exclusive flock on `<dir>/skyramp.lock` for its lifetime; the kernel lets
// go of it when the process ends, however it ends, so a crash never leaves the directory locked.
class DataDirLock {
public:
    static constexpr const char* kFileName = "skyramp.lock";

    DataDirLock() = default;
    ~DataDirLock();
    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    enum class Result {
        Held,        // this process holds the directory
        Busy,        // another process holds it
        Unavailable, // no lock file can be made (a read-only directory): nothing can be saved there
                     // either, so two games cannot overwrite each other; the caller may go on
    };
    // Creates the directory if needed and takes the lock without waiting. Unless Held, `problem`
    // says why in words for the player.
    Result acquire(const std::filesystem::path& dir, std::string& problem);
    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

} // namespace eng
