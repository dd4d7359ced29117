// A file path as text for a person: its bytes decoded as UTF-8, every ill-formed sequence
// shown as U+FFFD, so a message never carries bytes a terminal cannot show.
#pragma once

#include <filesystem>
#include <string>

namespace tarnwick_core_support {

std::string shown_path(const std::filesystem::path& path);

}  // namespace tarnwick_core_support
