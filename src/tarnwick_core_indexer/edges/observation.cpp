/*
 * Turns the relation recorded on an observation line into an edge from the entity named in the
 * file's path to the relation's target. Lines without a usable relation are skipped, whereas
 * malformed fields end the call with an error and discard the rows it has built so far.
 */
#include "tarnwick_core_indexer/edges/observation.h"

#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges {
namespace {

using K = EdgeError::Kind;

}  // namespace

std::expected<std::vector<EdgeRow>, EdgeError> observation_rows(std::span<const Json> lines,
                                                                const EdgeFileContext& context,
                                                                std::uint64_t& unresolved_names) {
  // In facets/<facet>/entities/<id>/observations.jsonl the pieces count from 0, so the id is piece
  // 3 and five pieces are the least that can hold it.
  const std::vector<std::string> pieces = path_pieces(context.rel);
  if (pieces.size() < 5) return std::unexpected(EdgeError::of(K::InvalidObservationsPath, context.rel));
  const std::string& entity_id = pieces[3];

  std::vector<EdgeRow> rows;
  for (const Json& line : lines) {
    const Json* relation = member(line, "relation");
    if (relation == nullptr || !relation->is_object()) continue;

    const Json* target = member(*relation, "target_entity_id");
    // A missing or falsy target is counted and skipped; a truthy one that is not a string, such as
    // 7, is an error.
    if (!is_truthy(target)) {
      ++unresolved_names;
      continue;
    }
    if (!target->is_string()) return std::unexpected(EdgeError::of(K::MissingObservationTarget));
    const std::string& target_id = target->get_ref<const std::string&>();
    // An entity's relation to itself makes no edge. This comes before the kind is checked, so such
    // a line passes even without one.
    if (target_id == entity_id) continue;

    const Json* kind = member(*relation, "kind");
    if (kind == nullptr) return std::unexpected(EdgeError::of(K::MissingObservationKind));
    if (!kind->is_string()) {
      return std::unexpected(EdgeError::of(K::KindNotString, "observation relation", json_type_name(*kind)));
    }

    const Json* observed_at = member(line, "observed_at");
    std::optional<std::string> anchor;
    if (observed_at != nullptr && !observed_at->is_null()) {
      auto text = python_str(*observed_at, "observed_at");
      if (!text) return std::unexpected(text.error());
      anchor = std::move(*text);
    }
    auto dst_name = edge_value_from_json(member(*relation, "target_name"), "dst_name");
    if (!dst_name) return std::unexpected(dst_name.error());

    std::optional<std::string> day;
    // An absent or invalid day leaves the edge without a day instead of failing the line.
    if (const Json* source_day = member(line, "source_day");
        source_day != nullptr && source_day->is_string() && valid_edge_day(source_day->get_ref<const std::string&>())) {
      day = source_day->get<std::string>();
    }
    auto label = edge_value_from_json(member(*relation, "note"), "label");
    if (!label) return std::unexpected(label.error());

    EdgeValue ts;
    // Booleans are turned into integers before edge_value_from_json can see them, so true is
    // stored as 1; the anchor keeps its own text form from python_str.
    if (observed_at != nullptr && observed_at->is_boolean()) {
      ts = EdgeValue::integer(observed_at->get<bool>() ? 1 : 0);
    } else {
      auto value = edge_value_from_json(observed_at, "ts");
      if (!value) return std::unexpected(value.error());
      ts = std::move(*value);
    }

    rows.push_back(EdgeRow{
        .src = entity_id,
        .dst = target_id,
        .kind = kind->get<std::string>(),
        .src_name = EdgeValue::null(),
        .dst_name = std::move(*dst_name),
        .day = std::move(day),
        .facet = context.facet,
        .source = "observation",
        .path = context.rel,
        .anchor = std::move(anchor),
        .label = std::move(*label),
        .ts = std::move(ts),
        .weight = 1,
    });
  }
  return rows;
}

}  // namespace tarnwick_core_indexer::edges
