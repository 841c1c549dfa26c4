/*
 * Keeps int, float and string values in memory and saves them as one JSON file, with the previous
 * version beside it as ".bak". load() reads the main file, turns to the backup when the main one
 * is missing or unusable, and moves unusable files aside. Setters and deletions work on the map
 * and raise dirty_; flush() writes the whole map when that flag is up. parseStore() and
 * serialize() are two halves of one format and must change together. Keys and strings are made
 * valid UTF-8 on the way in, because the JSON encoder throws on anything else.
 */
#include "platform/store/KeyValueStore.h"

#include "platform/store/DurableFile.h"

#include "platform/core/Log.h"
#include "platform/util/DataFile.h"
#include "platform/util/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFormat = "skyramp-store";
constexpr int kVersion = 1;

fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string errorText(int err) { return std::error_code(err, std::generic_category()).message(); }

// A finite float as the double the JSON number will hold. The shortest decimal form of the float
// is preferred because it reads well ("0.1", not "0.10000000149011612"); it is used only when it
// converts back to the very same float, otherwise the float's exact value is written.
double floatForJson(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc()) {
        double shortest = 0;
        auto parsed = std::from_chars(buffer, end, shortest);
        // 0.1f gives "0.1", which reads back as the double 0.1 and narrows to 0.1f again, so 0.1
        // is returned.
        if (parsed.ec == std::errc() && static_cast<float>(shortest) == value) return shortest;
    }
    return static_cast<double>(value);
}

std::string describe(const json& entry) {
    std::string text = entry.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    return text;
}

// Checks the envelope (format, version, values) first and then the entries, stopping at the first
// one that does not fit. On false, out may already hold the entries before the bad one, so it may
// be used only after true; readStore() passes the failure on as Bad and load() then ignores the
// map.
bool parseStore(const std::string& text, std::unordered_map<std::string, std::variant<int, float, std::string>>& out,
                std::string& problem) {
    json doc;
    std::optional<std::size_t> byte;
    std::string why;
    if (!parseJson(text, doc, why, &byte)) {
        problem = "JSON parse error" + (byte ? " at byte " + std::to_string(*byte) : std::string()) + " (" + why + ")";
        return false;
    }
    if (!doc.is_object()) {
        problem = std::string("the top level is a JSON ") + doc.type_name() + ", not an object";
        return false;
    }
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kFormat) {
        problem = std::string("\"format\" is not \"") + kFormat + "\"";
        return false;
    }
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer()) {
        problem = "\"version\" is missing or not a whole number";
        return false;
    }
    if (*version != kVersion) {
        problem = "unsupported \"version\" " + version->dump() + " (this build reads " + std::to_string(kVersion) + ")";
        return false;
    }
    auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) {
        problem = "\"values\" is missing or not an object";
        return false;
    }
    for (auto it = values->begin(); it != values->end(); ++it) {
        const std::string& key = it.key();
        const json& entry = it.value();
        auto bad = [&](const std::string& why) {
            problem = "key \"" + key + "\": " + why + ", found " + describe(entry);
            return false;
        };
        // Exactly one member per entry, whose name is the type: {"int": 5} passes, {} and {"int":
        // 5, "float": 1} do not.
        if (!entry.is_object() || entry.size() != 1)
            return bad("expected one of {\"int\": ...}, {\"float\": ...}, {\"string\": ...}");
        const std::string& kind = entry.begin().key();
        const json& v = entry.begin().value();
        if (kind == "int") {
            // The library parses whole numbers without a minus sign as unsigned and those with one
            // as signed, so each half of the range has its own check: 2147483647 and -2147483648
            // pass, 2147483648 does not.
            if (v.is_number_unsigned()) {
                if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                    return bad("int out of 32-bit range");
                out[key] = static_cast<int>(v.get<std::uint64_t>());
            } else if (v.is_number_integer()) {
                const std::int64_t n = v.get<std::int64_t>();
                if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                    return bad("int out of 32-bit range");
                out[key] = static_cast<int>(n);
            } else {
                return bad("int value is not a whole number");
            }
        } else if (kind == "float") {
            if (v.is_number()) {
                const double d = v.get<double>();
                // Beyond the midpoint between the largest float and 2^128 a double rounds to infinity.
                if (!(std::fabs(d) < 0x1.ffffffp127))
                    return bad("float out of 32-bit range");
                out[key] = static_cast<float>(d);
            } else if (v.is_string() && v == "nan") {
                out[key] = std::numeric_limits<float>::quiet_NaN();
            } else if (v.is_string() && v == "inf") {
                out[key] = std::numeric_limits<float>::infinity();
            } else if (v.is_string() && v == "-inf") {
                out[key] = -std::numeric_limits<float>::infinity();
            } else {
                return bad("float value is not a number, \"nan\", \"inf\" or \"-inf\"");
            }
        } else if (kind == "string") {
            if (!v.is_string()) return bad("string value is not a string");
            out[key] = v.get<std::string>();
        } else {
            return bad("unknown value kind \"" + kind + "\"");
        }
    }
    return true;
}

enum class ReadResult { Ok, Missing, Bad };

// Reads and checks one store file. A file that exists but cannot be read (or is no regular file:
// a FIFO would hang the start, a link to a device never end) counts as bad: it is moved aside like
// a corrupt one rather than overwritten.
ReadResult readStore(const fs::path& path, std::unordered_map<std::string, std::variant<int, float, std::string>>& out,
                     std::string& problem) {
    std::string text;
    switch (readDataFile(path, text, problem)) {
    case FileRead::Missing: return ReadResult::Missing;
    case FileRead::Bad: return ReadResult::Bad;
    case FileRead::Ok: break;
    }
    return parseStore(text, out, problem) ? ReadResult::Ok : ReadResult::Bad;
}

bool sameValue(const std::variant<int, float, std::string>& a, const std::variant<int, float, std::string>& b) {
    // The type counts as part of the value: replacing int 1 by float 1.0 is a change and must be
    // saved.
    if (a.index() != b.index()) return false;
    // Bitwise, so that -0 versus 0 and NaN are compared as stored.
    if (auto fa = std::get_if<float>(&a))
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    return a == b;
}

// One badly encoded key would make the encoder throw for the whole file and block later saves, so
// the key is repaired before it enters the map.
std::string checkedKey(const std::string& key) {
    std::string fixed = key;
    if (makeValidUtf8(fixed))
        Log::warning("Key-value store: key \"" + fixed + "\" was not valid UTF-8; invalid bytes were replaced");
    return fixed;
}

} // namespace

KeyValueStore::KeyValueStore() = default;

KeyValueStore::KeyValueStore(fs::path file) : file_(std::move(file)) {
    if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec); // a failure shows up, with its reason, at flush
    }
    load();
}

// Last chance to save; a failure here can only be logged, and the unsaved changes go with the
// object.
KeyValueStore::~KeyValueStore() { flush(); }

// Fills values_ from the first usable file, main before backup, and builds up one message that
// tells what happened to both. A usable main file, or no file at all, ends without that message; a
// missing main file with a good backup is a warning; the rest is logged as an error and kept in
// loadErrors_.
void KeyValueStore::load() {
    std::error_code ec;
    // Interrupted saves leave these behind; they may be half-written and are never read.
    for (const char* suffix : {".tmp", ".bak.tmp"}) {
        const fs::path leftover = withSuffix(file_, suffix);
        if (fs::exists(fs::symlink_status(leftover, ec)) && fs::remove(leftover, ec))
            Log::info("Key-value store: removed " + quoted(leftover) + " left over from an interrupted save");
    }

    const fs::path backup = withSuffix(file_, ".bak");
    Map loaded;
    std::string problem;
    const ReadResult main = readStore(file_, loaded, problem);
    if (main == ReadResult::Ok) {
        values_ = std::move(loaded);
        return;
    }

    std::string message;
    if (main == ReadResult::Missing) {
        message = "Key-value store " + quoted(file_) + " is missing";
    } else {
        message = "Key-value store " + quoted(file_) + " cannot be used: " + problem + "; ";
        fs::path movedTo;
        std::string moveProblem;
        if (moveAside(file_, movedTo, moveProblem)) {
            message += "moved it to " + quoted(movedTo);
        } else {
            message += "could not move it aside (" + moveProblem + "), so it will not be overwritten";
            // Makes flush() try the move again before it writes; replacing the file would destroy
            // what it still holds.
            asidePending_ = true;
        }
    }

    Map fromBackup;
    std::string backupProblem;
    const ReadResult bak = readStore(backup, fromBackup, backupProblem);
    if (bak == ReadResult::Ok) {
        // By the time the main file is written again, no old one is in its place, so keepBackup()
        // finds nothing to keep and this good copy stays as it is.
        values_ = std::move(fromBackup);
        dirty_ = true; // puts the main file back at the next flush
        message += "; loaded the last good copy " + quoted(backup);
    } else if (bak == ReadResult::Missing) {
        if (main == ReadResult::Missing) return; // a first run: nothing was ever saved
        message += "; there is no last good copy " + quoted(backup) + ", starting empty";
    } else {
        message += "; the last good copy " + quoted(backup) + " cannot be used either: " + backupProblem;
        fs::path movedTo;
        std::string moveProblem;
        if (moveAside(backup, movedTo, moveProblem))
            message += "; moved it to " + quoted(movedTo);
        else
            message += "; could not move it aside (" + moveProblem + ")";
        message += "; starting empty";
    }
    if (main == ReadResult::Missing && bak == ReadResult::Ok) {
        Log::warning(message);
        return;
    }
    // Without this an unchanged map would make flush() return early, and the move would not be
    // tried again.
    if (asidePending_) dirty_ = true;
    loadErrors_.push_back(message);
    Log::error(message);
}

bool KeyValueStore::moveAside(const fs::path& path, fs::path& movedTo, std::string& problem) {
    return moveFileAside(path, movedTo, problem);
}

// Builds the text by hand to control the layout, and uses the JSON library only for escaping and
// numbers. Entries are sorted by key because the map's own order is unspecified; the same values
// thus give the same text. An encoding error leaves as a json::exception, which flush() catches.
std::string KeyValueStore::serialize() const {
    std::vector<const Map::value_type*> sorted;
    sorted.reserve(values_.size());
    for (const auto& entry : values_) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->first < b->first; });

    // One value per line keeps the file readable and diffable.
    std::string out = "{\n  \"format\": \"" + std::string(kFormat) + "\",\n  \"version\": " +
                      std::to_string(kVersion) + ",\n  \"values\": {";
    bool first = true;
    for (const auto* entry : sorted) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += json(entry->first).dump() + ": {";
        if (auto i = std::get_if<int>(&entry->second)) {
            out += "\"int\": " + std::to_string(*i);
        } else if (auto f = std::get_if<float>(&entry->second)) {
            out += "\"float\": ";
            // JSON has no literals for these, so they go out as the strings parseStore() accepts
            // for a float.
            if (std::isnan(*f)) out += "\"nan\"";
            else if (std::isinf(*f)) out += *f > 0 ? "\"inf\"" : "\"-inf\"";
            else out += json(floatForJson(*f)).dump();
        } else {
            out += "\"string\": " + json(std::get<std::string>(entry->second)).dump();
        }
        out += "}";
    }
    // first is still true when there were no entries; the object then closes on the same line as
    // {}.
    out += first ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

// Keeps the file about to be replaced as the last good copy. A hard link costs nothing; the
// rename makes the new copy appear whole or not at all.
bool KeyValueStore::keepBackup(std::string& problem) {
    struct stat info{};
    if (::lstat(file_.c_str(), &info) != 0) return true; // nothing to keep yet
    const fs::path backup = withSuffix(file_, ".bak");
    const fs::path staging = withSuffix(file_, ".bak.tmp");
    ::unlink(staging.c_str());
    // After the link both names share one inode. The rename in replaceFileDurably() later points
    // the main name at the new file, while the old content lives on under the backup name.
    if (::link(file_.c_str(), staging.c_str()) != 0) {
        // File systems without hard links: copy instead.
        std::error_code ec;
        const auto size = fs::file_size(file_, ec);
        std::string content;
        if (!ec) {
            const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                content.resize(static_cast<std::size_t>(size));
                // read() may return fewer bytes than asked, hence the loop. Zero before the end
                // means the file is shorter than the size taken above; done then falls short and
                // the copy is refused as an I/O error instead of being kept truncated.
                std::size_t done = 0;
                while (done < content.size()) {
                    const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                ::close(fd);
                if (done != content.size()) ec = std::make_error_code(std::errc::io_error);
            } else {
                ec = std::error_code(errno, std::generic_category());
            }
        }
        if (ec) {
            problem = "cannot keep the last good copy (" + ec.message() + ")";
            return false;
        }
        if (!createFileDurably(staging, content, problem)) return false;
    }
    // Until this point the former backup is untouched, so a failure in the steps above does not
    // cost it.
    if (::rename(staging.c_str(), backup.c_str()) != 0) {
        problem = "cannot rename " + quoted(staging) + " to " + quoted(backup) + " (" + errorText(errno) + ")";
        ::unlink(staging.c_str());
        return false;
    }
    return true;
}

// The backup is made inside the hook, once the new content is synced: a save that fails earlier,
// for example on a full disk, leaves both the main file and its backup as they were.
bool KeyValueStore::writeFile(const std::string& content, std::string& problem) {
    return replaceFileDurably(file_, content, problem, [this](std::string& p) { return keepBackup(p); });
}

// An empty problem means success so far: moving the unusable file, encoding and writing fill it on
// failure. writeFile()'s return value is not looked at, so a new failing path must set a text too.
// dirty_ stays up after a failure, which makes the next call try again.
bool KeyValueStore::flush() {
    if (!dirty_) return true;
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    std::string problem;
    if (asidePending_) {
        fs::path movedTo;
        std::string moveProblem;
        if (moveAside(file_, movedTo, moveProblem)) {
            asidePending_ = false;
            Log::info("Key-value store: moved the unusable " + quoted(file_) + " to " + quoted(movedTo));
        } else {
            problem = "the unusable file is still in the way (" + moveProblem + ")";
        }
    }
    // Skipped while the unusable file is still there, since the rename would replace it.
    if (problem.empty()) {
        try {
            writeFile(serialize(), problem);
        } catch (const json::exception& e) {
            problem = std::string("cannot encode the values (") + e.what() + ")";
        }
    }
    if (!problem.empty()) {
        // Repeated flushes would log the same error again and again; only a changed reason is
        // logged anew.
        if (problem != lastFlushProblem_) {
            Log::error("Key-value store " + quoted(file_) + " could not be saved: " + problem +
                       "; changes are kept in memory and saving is retried");
            lastFlushProblem_ = problem;
        }
        return false;
    }
    if (!lastFlushProblem_.empty()) {
        Log::info("Key-value store " + quoted(file_) + " saved again");
        lastFlushProblem_.clear();
    }
    dirty_ = false;
    return true;
}

// A value of another type counts as absent and is not converted: with 3.0f stored, getInt()
// returns def.
int KeyValueStore::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

float KeyValueStore::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto v = std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::string KeyValueStore::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto v = std::get_if<std::string>(&it->second);
    return v ? *v : def;
}

bool KeyValueStore::hasKey(const std::string& key) const { return values_.find(key) != values_.end(); }

// Stores a new entry under the repaired key and raises dirty_ only for a real change, so setting
// the same value again costs no file write. The type may change with the value.
void KeyValueStore::set(const std::string& key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        // Stored keys are valid UTF-8, so only a new key needs checking.
        std::string fixed = checkedKey(key);
        // The repaired form may belong to an existing entry; emplace() would leave that entry's
        // old value, so it is looked up and updated below.
        if (fixed != key) it = values_.find(fixed);
        if (it == values_.end()) {
            values_.emplace(std::move(fixed), std::move(value));
            dirty_ = true;
            return;
        }
    }
    if (sameValue(it->second, value)) return;
    it->second = std::move(value);
    dirty_ = true;
}

void KeyValueStore::setInt(const std::string& key, int value) { set(key, value); }

void KeyValueStore::setFloat(const std::string& key, float value) { set(key, value); }

// The text is repaired before set() compares it, so storing the same badly encoded text twice in a
// row counts as one change.
void KeyValueStore::setString(const std::string& key, std::string value) {
    if (makeValidUtf8(value))
        Log::warning("Key-value store: the value for key \"" + key +
                     "\" was not valid UTF-8; invalid bytes were replaced");
    set(key, std::move(value));
}

// Deleting an unknown key changes nothing and so causes no save.
void KeyValueStore::deleteKey(const std::string& key) {
    if (values_.erase(key) > 0) dirty_ = true;
}

void KeyValueStore::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

} // namespace eng

namespace eng {
// Tells an absent key from a stored value and one type from another, which the getters hide behind
// def.
KeyValueStore::Kind KeyValueStore::kindOf(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return Kind::None;
    if (std::holds_alternative<int>(it->second)) return Kind::Int;
    if (std::holds_alternative<float>(it->second)) return Kind::Float;
    return Kind::String;
}
} // namespace eng
