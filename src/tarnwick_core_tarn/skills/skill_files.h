// The file work of skills registration: listing, comparing, copying and removing skill
// directories. Every failure is the operating system's errno. Removal never follows a
// symbolic link: a link found inside a removed directory is itself removed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_tarn::skills {

// What an entry is by its own metadata (a symbolic link is not followed).
enum class EntryKind { Missing, Directory, SymbolicLink, Other };
[[nodiscard]] std::expected<EntryKind, int> entry_kind(const std::filesystem::path& path);

// True for a regular file, symbolic links followed; every failure gives false.
bool regular_file_exists(const std::filesystem::path& path);

// True for a directory, symbolic links followed; every failure gives false.
bool directory_exists(const std::filesystem::path& path);

// The names in `directory` (no "." or ".."), sorted.
[[nodiscard]] std::expected<std::vector<std::string>, int> entry_names(const std::filesystem::path& directory);

// Creates `directory` and its missing parents (0777 before the umask); an existing directory is fine.
[[nodiscard]] std::expected<void, int> make_directories(const std::filesystem::path& directory);

// The regular files below `directory` (links to regular files count; real directories are
// descended into, links to directories are not), as sorted paths relative to it. An entry
// whose own metadata cannot be read makes the listing fail.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, int> file_list(const std::filesystem::path& directory);

// Whether both directories list the same files with the same bytes.
[[nodiscard]] std::expected<bool, int> same_files(const std::filesystem::path& left, const std::filesystem::path& right);

// Creates `target` and writes every file of `source`'s file list into it, each atomically.
[[nodiscard]] std::expected<void, int> copy_files(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `bytes` to `destination` through a new temporary file ".tmp_{pid}_{n}.tmp" beside it:
// created with 0600, synced, set to 0600 and renamed over the destination. A failure leaves
// no temporary file behind.
[[nodiscard]] std::expected<void, int> write_file_atomically(const std::filesystem::path& destination, std::string_view bytes);

// Removes the directory `path` with everything in it, without following any symbolic link,
// `path` itself included (a link there is an error, ENOTDIR or ELOOP).
[[nodiscard]] std::expected<void, int> remove_tree(const std::filesystem::path& path);

}  // namespace tarnwick_core_tarn::skills
