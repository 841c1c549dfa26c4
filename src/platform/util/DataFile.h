#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

// Reading the game's data files (scenes, resources, the store, settings) the same safe way: only
// regular files, never more than a size limit, JSON never nested past a depth limit (the readers
// walk values recursively), and every problem as one UTF-8 text that can be shown or logged.
constexpr std::size_t kMaxDataFileBytes = std::size_t(64) << 20;
constexpr int kMaxJsonDepth = 256;

enum class FileRead { Ok, Missing, Bad };

// The whole file in `out`. Missing: nothing at the path (or a parent is not a directory). Bad:
// it cannot be opened or read, is not a regular file (a directory, FIFO, device; symbolic links
// are followed), or is larger than `limit`; `problem` says which, without the file name.
FileRead readDataFile(const std::filesystem::path& file, std::string& out, std::string& problem,
                      std::size_t limit = kMaxDataFileBytes);

// Parses `text`. On failure: false, `problem` (without the file name) and, for syntax errors,
// the byte offset the parser stopped at in `byte`.
bool parseJson(std::string_view text, nlohmann::json& out, std::string& problem, std::optional<std::size_t>* byte = nullptr);

// The checks of readDataFile without the reading: an open descriptor `fd` (the caller closes it)
// and the file's size in bytes.
FileRead openDataFile(const std::filesystem::path& file, int& fd, std::size_t& size, std::string& problem,
                      std::size_t limit = kMaxDataFileBytes);
// Exactly `count` bytes from `offset` of an open file; false with `problem` when they cannot be
// read (the file is shorter than that, or the read fails).
bool readDataAt(int fd, std::size_t offset, std::size_t count, void* out, std::string& problem);

// readDataFile, then parseJson; a parse problem reads "not valid JSON at byte N: ...".
FileRead readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& problem);

// The byte offset at which `text` opens its (maxDepth+1)-th nested array or object, if it does.
std::optional<std::size_t> tooDeep(std::string_view text, int maxDepth = kMaxJsonDepth);

} // namespace eng
