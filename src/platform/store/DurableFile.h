#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace eng {

// Writing player data so that a crash or a kill leaves either the old or the new file on disk,
// never a mix, and putting unreadable files out of the way without losing them. The key-value
// store and the game's other data files (the ghosts of best runs) write the same way.
//
// Each returns false on failure with `problem` naming the file and the reason.

// Creates `path` afresh with `content` and syncs it; removes it again on failure.
bool createFileDurably(const std::filesystem::path& path, const std::string& content, std::string& problem);
// Syncs a directory, so that a rename inside it lasts.
bool syncDirectory(const std::filesystem::path& dir, std::string& problem);
// Replaces `path` with `content`: "<path>.tmp" written and synced, renamed over `path`, and the
// directory synced. Creates missing parent directories. `beforeRename` (when given) runs once the
// new copy is safe on disk and before it replaces the old one (the store keeps its last good copy
// there); its false stops the replacement.
bool replaceFileDurably(const std::filesystem::path& path, const std::string& content, std::string& problem,
                        const std::function<bool(std::string& problem)>& beforeRename = {});
// Renames `path` to "<path>.corrupt-<local time>" (with a counter when that exists), never
// replacing an earlier aside file. `movedTo` is the new name.
bool moveFileAside(const std::filesystem::path& path, std::filesystem::path& movedTo, std::string& problem);

} // namespace eng
