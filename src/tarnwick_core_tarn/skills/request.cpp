/*
 * Turns the words after `tarn skills` into a request without looking at the disk. The first word
 * fixes the action or asks for help; the rest are read left to right as options, where a repeated
 * option overwrites the earlier one. The first word that does not fit ends parsing with an error.
 */
#include "tarnwick_core_tarn/skills/request.h"

#include <fmt/format.h>

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn::skills {
namespace {

constexpr std::string_view kProjectOption = "--project";
constexpr std::string_view kAgentOption = "--agent";

std::unexpected<ParseError> refuse(std::string message) { return std::unexpected(ParseError{std::move(message)}); }

std::string shown(std::string_view word) { return tarnwick_core_support::utf8::to_lossy(word); }

// The value after "{option}=" in `word`, when `word` has that form.
std::optional<std::string> joined_value(std::string_view word, std::string_view option) {
  // The length test comes first so that indexing just past the option stays in range. `--project=`
  // gives an empty string, which differs from no match, and `--projects=x` does not match because
  // an `s` stands where the `=` must be.
  if (word.size() <= option.size() || !word.starts_with(option) || word[option.size()] != '=') return std::nullopt;
  return std::string(word.substr(option.size() + 1));
}

[[nodiscard]] std::expected<std::optional<Agent>, ParseError> agent_choice(std::string_view value) {
  // A success holding an empty optional: the caller's `!agent` is false and `*agent` then clears
  // the choice, so `--agent claude --agent all` means all.
  if (value == "all") return std::nullopt;
  for (Agent agent : {Agent::Claude, Agent::Codex, Agent::Gemini}) {
    if (value == agent_name(agent)) return agent;
  }
  return refuse(fmt::format("unsupported --agent {}", shown(value)));
}

}  // namespace

std::string_view agent_name(Agent agent) {
  switch (agent) {
    case Agent::Claude:
      return "claude";
    case Agent::Codex:
      return "codex";
    case Agent::Gemini:
      return "gemini";
  }
  return {};
}

std::expected<std::variant<SkillsRequest, HelpAsked>, ParseError> parse_request(std::span<const std::string> words) {
  if (words.empty()) return refuse("missing subcommand");
  const std::string& first = words[0];
  // Help is recognised only here; in `install --help` the word is an unrecognized argument.
  if (first == "-h" || first == "--help") return HelpAsked{};

  SkillsRequest request;
  if (first == "install") {
    request.action = Action::Install;
  } else if (first == "uninstall") {
    request.action = Action::Uninstall;
  } else if (first == "list") {
    request.action = Action::List;
  } else {
    return refuse(fmt::format("unknown subcommand {}", shown(first)));
  }
  // For `list` both `--agent` forms fall through to the unrecognized argument error.
  const bool takes_agent = request.action != Action::List;

  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (auto value = joined_value(word, kProjectOption)) {
      request.project = std::move(*value);
    } else if (word == kProjectOption) {
      // A following option is not taken as the value: the project is then the current directory.
      const bool has_value = i + 1 < words.size() && !words[i + 1].starts_with('-');
      // The increment consumes the value so that the loop does not read it as an option. A path
      // beginning with a dash needs the joined form, `--project=-x`.
      request.project = has_value ? words[++i] : std::string();
    } else if (auto joined = takes_agent ? joined_value(word, kAgentOption) : std::nullopt) {
      auto agent = agent_choice(*joined);
      if (!agent) return std::unexpected(agent.error());
      request.agent = *agent;
    } else if (takes_agent && word == kAgentOption) {
      if (i + 1 == words.size()) return refuse("--agent requires a value");
      // The next word is taken even if it begins with a dash, so `--agent --project` fails as an
      // unsupported agent.
      auto agent = agent_choice(words[++i]);
      if (!agent) return std::unexpected(agent.error());
      request.agent = *agent;
    } else {
      return refuse(fmt::format("unrecognized argument {}", shown(word)));
    }
  }
  return request;
}

}  // namespace tarnwick_core_tarn::skills
