#include "platform/util/DataFile.h"

#include "platform/util/Utf8.h"

#include <simdjson.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {

namespace {

std::string errorText(int err) { return std::error_code(err, std::generic_category()).message(); }

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Forms the quick parser might read otherwise than the checking one, so they are left to it: a
// \u escape of a UTF-16 surrogate, and "-0", which the checking parser keeps as a signed whole
// number where the quick one gives the zero of any other whole number.
bool needsCheckingParser(std::string_view text) {
    for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 2)) {
        if (i + 3 >= text.size()) break;
        if (text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D') &&
            std::string_view("89abcdefABCDEF").find(text[i + 3]) != std::string_view::npos)
            return true;
    }
    for (std::size_t i = text.find("-0"); i != std::string_view::npos; i = text.find("-0", i + 2)) {
        if (i + 2 == text.size()) return true;
        const char next = text[i + 2];
        if (next != '.' && next != 'e' && next != 'E') return true;
    }
    return false;
}

void toJson(simdjson::dom::element e, nlohmann::json& out) {
    using Type = simdjson::dom::element_type;
    switch (e.type()) {
    case Type::OBJECT: {
        out = nlohmann::json::object();
        auto& object = out.get_ref<nlohmann::json::object_t&>();
        // The last of repeated keys counts, as with the checking parser.
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(e)) toJson(field.value, object[std::string(field.key)]);
        break;
    }
    case Type::ARRAY: {
        out = nlohmann::json::array();
        auto& array = out.get_ref<nlohmann::json::array_t&>();
        const simdjson::dom::array items(e);
        array.reserve(items.size());
        for (const simdjson::dom::element item : items) toJson(item, array.emplace_back());
        break;
    }
    case Type::STRING: out = std::string(std::string_view(e)); break;
    case Type::INT64: {
        // A whole number without a sign is unsigned, as the checking parser reads it.
        const std::int64_t v = std::int64_t(e);
        if (v >= 0) out = static_cast<std::uint64_t>(v);
        else out = v;
        break;
    }
    case Type::UINT64: out = std::uint64_t(e); break;
    case Type::DOUBLE: out = double(e); break;
    case Type::BOOL: out = bool(e); break;
    case Type::NULL_VALUE: out = nullptr; break;
    }
}

// One per thread (the remote configuration parses on its own), kept between documents so that
// its buffers are not allocated and touched afresh for every file.
struct QuickParser {
    simdjson::dom::parser parser{kMaxDataFileBytes};
    bool ready = parser.allocate(simdjson::SIMDJSON_PADDING, kMaxJsonDepth) == simdjson::SUCCESS;
};

// The quick way to read a well-formed document (several times faster than the checking parser on
// the game's scenes): true with the very value the checking parser would give; false for every
// error and for the rare forms the two might read differently, which then go to the checking
// parser for the same result or the same problem.
bool parseQuickly(std::string_view text, nlohmann::json& out) {
    if (needsCheckingParser(text)) return false;
    thread_local QuickParser quick;
    if (!quick.ready) return false;
    simdjson::dom::element root;
    if (quick.parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) return false;
    nlohmann::json value;
    try {
        toJson(root, value);
    } catch (const std::exception&) { // out of memory: the checking parser says so
        return false;
    }
    out = std::move(value);
    return true;
}

} // namespace

FileRead openDataFile(const std::filesystem::path& file, int& fd, std::size_t& size, std::string& problem, std::size_t limit) {
    fd = -1;
    size = 0;
    // Non-blocking, so that a FIFO in the file's place cannot hold the open up.
    const int f = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return FileRead::Missing;
        problem = err == ENAMETOOLONG ? "cannot be read (its name or a part of it is too long)"
                                      : "cannot be read (" + errorText(err) + ")";
        return FileRead::Bad;
    }
    struct stat info{};
    if (::fstat(f, &info) != 0) {
        problem = "cannot be read (" + errorText(errno) + ")";
        ::close(f);
        return FileRead::Bad;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = std::string("cannot be read: it is ") + kindOf(info.st_mode) + ", not a regular file";
        ::close(f);
        return FileRead::Bad;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        problem = "cannot be read: it is larger than " + mib(limit);
        ::close(f);
        return FileRead::Bad;
    }
    fd = f;
    size = static_cast<std::size_t>(info.st_size);
    return FileRead::Ok;
}

bool readDataAt(int fd, std::size_t offset, std::size_t count, void* out, std::string& problem) {
    auto* to = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t n = ::pread(fd, to, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = "cannot be read (" + errorText(errno) + ")";
            return false;
        }
        if (n == 0) {
            problem = "cannot be read: it ended early (it changed while it was read)";
            return false;
        }
        to += n;
        offset += static_cast<std::size_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

FileRead readDataFile(const std::filesystem::path& file, std::string& out, std::string& problem, std::size_t limit) {
    out.clear();
    int fd = -1;
    std::size_t size = 0;
    if (const FileRead opened = openDataFile(file, fd, size, problem, limit); opened != FileRead::Ok) return opened;
    out.reserve(size);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = "cannot be read (" + errorText(errno) + ")";
            ::close(fd);
            out.clear();
            return FileRead::Bad;
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            problem = "cannot be read: it is larger than " + mib(limit);
            ::close(fd);
            out.clear();
            return FileRead::Bad;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return FileRead::Ok;
}

std::optional<std::size_t> tooDeep(std::string_view text, int maxDepth) {
    int depth = 0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (c == '"') {
            // Past the string at once (names and keys are much of a data file): its end is the
            // next quote not escaped by an odd run of backslashes.
            const char* q = p + 1;
            while (true) {
                q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
                if (!q) return std::nullopt; // unterminated: the parser says so
                const char* b = q;
                while (b > p + 1 && b[-1] == '\\') --b;
                if ((q - b) % 2 == 0) break;
                ++q;
            }
            p = q;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return static_cast<std::size_t>(p - begin);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

bool parseJson(std::string_view text, nlohmann::json& out, std::string& problem, std::optional<std::size_t>* byte) {
    if (byte) byte->reset();
    if (parseQuickly(text, out)) return true;
    if (auto at = tooDeep(text)) {
        problem = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        if (byte) *byte = *at + 1;
        else problem += " (at byte " + std::to_string(*at + 1) + ")";
        return false;
    }
    try {
        out = nlohmann::json::parse(text);
        return true;
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at ...": the bracket is for programmers.
        if (what.starts_with("[json.exception."))
            if (auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
        // The parser quotes what it last read, which may be the very bytes that are not UTF-8.
        problem = validUtf8(std::move(what));
        if (byte)
            if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&e)) *byte = parse->byte;
    } catch (const std::exception& e) {
        problem = validUtf8(e.what()); // the allocator's bad_alloc and the like
    }
    out = nullptr;
    return false;
}

FileRead readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& problem) {
    std::string text;
    const FileRead read = readDataFile(file, text, problem);
    if (read != FileRead::Ok) return read;
    std::optional<std::size_t> byte;
    std::string why;
    if (parseJson(text, out, why, &byte)) return FileRead::Ok;
    problem = "not valid JSON" + (byte ? " at byte " + std::to_string(*byte) : std::string()) + ": " + why;
    return FileRead::Bad;
}

} // namespace eng
