// Entity slugs: the identifier form of a display name, as entity directories are named.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_indexer::entity_slug {

// Lower-case ASCII letters, digits and single underscores, at most 200 characters,
// possibly empty. Slugs are compared with ids that already stand in journals, so every
// step and its order are fixed; see entity_slug.cpp.
std::string entity_slug(std::string_view name);

}  // namespace tarnwick_core_indexer::entity_slug
