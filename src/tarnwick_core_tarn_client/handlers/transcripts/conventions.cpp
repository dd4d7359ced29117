/*
 * Settles two fallbacks the commands share: a day from the environment, and an empty array for a
 * list the reply lacks.
 */
#include "tarnwick_core_tarn_client/handlers/transcripts/conventions.h"

#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {

std::expected<std::string, CommandOutput> day_argument(const std::string* given, const kit::Environment& env) {
  return kit::day_or_env(given != nullptr ? std::optional<std::string>(*given) : std::nullopt, env);
}

const JsonValue& array_member(const JsonValue& object, std::string_view key) {
  // Static because a reference is returned: it outlives the call, while a found member lives only
  // as long as `object`.
  static const JsonValue kEmpty = JsonValue::array();
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_array() ? *value : kEmpty;
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
