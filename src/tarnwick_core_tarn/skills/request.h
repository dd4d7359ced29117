// The words of `tarn skills`, read before anything on disk is looked at.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tarnwick_core_tarn::skills {

enum class Action { Install, Uninstall, List };

enum class Agent { Claude, Codex, Gemini };

struct SkillsRequest {
  Action action = Action::List;
  std::optional<std::string> project;  // --project's value, possibly empty
  std::optional<Agent> agent;          // nothing: every agent ("all")
};

struct HelpAsked {};

// Why the words were refused; shown after the usage as "tarn skills: error: {message}".
struct ParseError {
  std::string message;
};

// The request, or help asked with "-h"/"--help" as the first word.
[[nodiscard]] std::expected<std::variant<SkillsRequest, HelpAsked>, ParseError> parse_request(std::span<const std::string> words);

// "claude", "codex", "gemini"
std::string_view agent_name(Agent agent);

}  // namespace tarnwick_core_tarn::skills
