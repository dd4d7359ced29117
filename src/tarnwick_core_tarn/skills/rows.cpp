/*
 * Turns the rows gathered by an install, uninstall or list into the command's output text and exit
 * code. Nothing is printed here; the strings are built up and returned. Action rows are handled in
 * one pass that holds warnings back for the end, and status rows become a padded table.
 */
#include "tarnwick_core_tarn/skills/rows.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/shown_path.h"

namespace tarnwick_core_tarn::skills {
namespace {

constexpr std::string_view kNoAgentNote =
    "no AI coding agent config directories found — skipping skill registration\n";

using tarnwick_core_support::shown_path;

// Tests for the prefix because the path of the missing directory follows it in the detail.
bool says_agent_absent(const ActionRow& row) {
  return row.kind == RowKind::Skipped && row.detail && row.detail->starts_with(kConfigDirAbsent);
}

}  // namespace

tarnwick_core_tarn_client::CommandOutput action_report(Action action, const std::vector<ActionRow>& rows) {
  // Used in the error lines alone; the other lines take their wording from the row's kind.
  const std::string_view verb = action == Action::Install ? "install" : "uninstall";
  tarnwick_core_tarn_client::CommandOutput output;
  // Pointers into `rows`, which outlives them because they are used only within this call.
  std::vector<const ActionRow*> warnings;
  for (const ActionRow& row : rows) {
    const std::string target = shown_path(row.target);
    const std::string detail = row.detail.value_or("");
    switch (row.kind) {
      case RowKind::Error:
        output.stderr_text += fmt::format("error: {} {}: {}\n", verb, target, detail);
        // Nothing sets the code back, so one error among many successes still gives exit 1, and
        // the later rows are reported all the same.
        output.exit_code = 1;
        break;
      case RowKind::Installed:
        output.stdout_text += fmt::format("installed {} {} -> {}\n", row.agent, row.skill, target);
        break;
      case RowKind::Unchanged:
        // Silent on purpose of the report: an install that finds everything in place prints
        // nothing and exits with 0.
        break;
      case RowKind::Removed:
        // The detail marks a sweep's removal, as in `removed claude old (stale) -> ...`; a plain
        // uninstall has none.
        output.stdout_text += row.detail ? fmt::format("removed {} {} ({}) -> {}\n", row.agent, row.skill, detail, target)
                                         : fmt::format("removed {} {} -> {}\n", row.agent, row.skill, target);
        break;
      case RowKind::Replaced:
        output.stdout_text += fmt::format("replaced {} {} -> {}\n", row.agent, row.skill, target);
        break;
      case RowKind::Skipped:
        output.stdout_text += row.skill.empty() ? fmt::format("skipped {} ({})\n", row.agent, detail)
                                                : fmt::format("skipped {} {} ({})\n", row.agent, row.skill, detail);
        break;
      case RowKind::Warning:
        warnings.push_back(&row);
        break;
    }
  }
  if (!warnings.empty()) {
    output.stdout_text += "Warnings:\n";
    for (const ActionRow* row : warnings) {
      output.stdout_text += fmt::format("warning {} {} -> {} ({})\n", row->agent, row->skill, shown_path(row->target),
                                        row->detail.value_or(""));
    }
  }
  // A single row of another kind, even a silent Unchanged one, keeps the note away.
  if (std::ranges::all_of(rows, says_agent_absent)) output.stdout_text += kNoAgentNote;
  return output;
}

tarnwick_core_tarn_client::CommandOutput status_report(const std::vector<StatusRow>& rows) {
  // The widths are minimums: `claude` is padded to ten characters, while a longer name is not cut
  // and pushes its row to the right.
  std::string text = fmt::format("{:<10} {:<20} state\n", "agent", "skill");
  for (const StatusRow& row : rows) {
    text += fmt::format("{:<10} {:<20} {}\n", row.agent, row.skill, row.installed ? "installed" : "not installed");
  }
  return {.stdout_text = std::move(text), .stderr_text = "", .exit_code = 0};
}

}  // namespace tarnwick_core_tarn::skills
