#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace eng {

// Progress and settings: int, float and string values under string keys, persisted as one
// readable JSON file. The main loop calls flush() at the end of every frame; a dirty store is then
// written atomically (temporary file, fsync, rename, fsync of the directory), so a crash or a kill
// leaves either the previous or the new store on disk, never a mix.
//
// Files next to the store file `f`:
//   f.tmp              the write in progress; a leftover one is half-written and deleted on load
//   f.bak              the previous good store, kept by every flush that replaces `f`
//   f.corrupt-<time>   an unreadable `f`, moved aside on load instead of being overwritten
//
// Floats round-trip bit-exactly (except NaN payloads). Finite floats are JSON numbers; NaN and the
// infinities cannot be JSON numbers and are stored as the strings "nan", "inf" and "-inf".
// Keys and string values must be UTF-8: invalid bytes are replaced by U+FFFD (with a warning) at
// the moment of the write, so what a later read sees this run is what the next run sees too.
class KeyValueStore {
public:
    // In memory only: nothing is read or written.
    KeyValueStore();
    // Loads `file`; never throws for a missing or bad file (see loadErrors()).
    explicit KeyValueStore(std::filesystem::path file);
    // Flushes pending changes.
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0.f) const;
    std::string getString(const std::string& key, const std::string& def = "") const;
    bool hasKey(const std::string& key) const;
    enum class Kind { None, Int, Float, String };
    Kind kindOf(const std::string& key) const;

    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, std::string value);
    void deleteKey(const std::string& key);
    void deleteAll();

    // True when the store holds changes that are not on disk yet. Writing a value a key already
    // holds is not a change.
    bool dirty() const { return dirty_; }
    // Writes the store when dirty. On failure: false, an error naming the file (once per run of
    // identical failures, so a retry every frame does not flood the log), and the store stays dirty.
    bool flush();
    // Why the last flush failed; empty once a flush succeeds.
    const std::string& saveProblem() const { return lastFlushProblem_; }

    // The errors met while loading (one message per unreadable file), empty when all went well.
    const std::vector<std::string>& loadErrors() const { return loadErrors_; }
    // Empty for an in-memory store.
    std::filesystem::path file() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;
    using Map = std::unordered_map<std::string, Value>;

    void load();
    void set(const std::string& key, Value value);
    bool writeFile(const std::string& content, std::string& problem);
    bool keepBackup(std::string& problem);
    bool moveAside(const std::filesystem::path& path, std::filesystem::path& movedTo, std::string& problem);
    std::string serialize() const;

    std::filesystem::path file_;
    Map values_;
    bool dirty_ = false;
    // The main file was unreadable and could not be moved aside: it must not be overwritten until
    // it has been.
    bool asidePending_ = false;
    std::string lastFlushProblem_;
    std::vector<std::string> loadErrors_;
};

} // namespace eng
