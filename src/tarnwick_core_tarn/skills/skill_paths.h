// Path arithmetic of skills registration, done on the texts alone: nothing here resolves a
// symbolic link, apart from the existing part of a project directory.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn::skills {

// The project directory named by --project: "" the current directory, "~" and "~/…" the home,
// an absolute path as it is, anything else below the current directory. Its deepest existing
// ancestor is made canonical (kept when that fails) and the missing components follow as given.
std::filesystem::path project_directory(std::string_view option, const std::filesystem::path& home,
                                        const std::filesystem::path& current);

// The link text that leads from `skills_directory` to `source`: for two absolute paths, ".."
// for each component of the directory below their common part, then the rest of the source
// ("." when nothing remains); otherwise `source` as it is.
std::filesystem::path relative_link(const std::filesystem::path& skills_directory,
                                    const std::filesystem::path& source);

// Whether the link text `link_text` of an entry in `skills_directory` leads (lexically) to a
// directory directly inside `talent_directory` that is none of the `current_skills`: a link an
// earlier project install made for a skill the product no longer ships.
bool is_stale_product_link(const std::filesystem::path& link_text, const std::filesystem::path& skills_directory,
                           const std::filesystem::path& talent_directory,
                           std::span<const std::string> current_skills);

}  // namespace tarnwick_core_tarn::skills
