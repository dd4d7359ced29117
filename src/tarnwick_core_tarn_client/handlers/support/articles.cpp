// search, article and announcements: the knowledge base and the product's notices, read-only.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::support {
namespace {


// A missing type, one that is not a string and an unknown one all get the loudspeaker. The views
// point at string literals, so they stay valid after the call.
std::string_view announcement_icon(const JsonValue& announcement) {
  const JsonValue* type = kit::member(announcement, "type");
  if (type != nullptr && type->is_string()) {
    if (type->get_ref<const std::string&>() == "known-issue") return "\u26a0\ufe0f";
    if (type->get_ref<const std::string&>() == "maintenance") return "🔧";
  }
  return "📢";
}

}  // namespace

// Arguments are parsed first, so a typing mistake costs no request. Then the support configuration
// is fetched, and only if support is enabled does the search itself go out; the configuration's
// contents are not used further.
CommandOutput search(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::search>(invocation);
  if (!args) return std::move(args.error());
  const std::string& query = args->word(parameters::search::query);
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::search>(), {QueryParam::single("q", query)});
  if (!reply) return support_error_output(reply.error());
  // A reply that is not an array is treated as an empty result, so the loop below can rely on
  // having elements.
  if (!reply->is_array() || reply->empty()) return kit::line_output("No articles found.");
  std::vector<std::string> lines;
  for (const JsonValue& found : *reply) {
    // A missing or null slug shows as "?" and such a title as "Untitled", so an incomplete entry
    // is still listed and counted.
    lines.push_back(fmt::format("  [{}] {}", value_or_mark(kit::member(found, "slug")),
                                value_or(kit::member(found, "title"), "Untitled")));
  }
  lines.emplace_back();
  lines.push_back(
      fmt::format("{} article(s) found. Use `tarn call support article <slug>` to read.", reply->size()));
  return kit::lines_output(lines);
}

// Goes through the same steps as search: parse, check that support is enabled, then request.
CommandOutput article(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::article>(invocation);
  if (!args) return std::move(args.error());
  const std::string& slug = args->word(parameters::article::slug);
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::article>({.slug = slug}));
  if (!reply) return support_error_output(reply.error());
  // The raw reply is returned before any member is read, so the placeholder texts below never
  // appear in the JSON.
  if (args->flag(parameters::article::json)) return kit::pretty_ascii_output(*reply);
  const std::vector<std::string> lines = {
      fmt::format("# {}\n", value_or(kit::member(*reply, "title"), "Untitled")),
      value_or(kit::member(*reply, "content"), "(no content)"),
  };
  return kit::lines_output(lines);
}

// Follows the same order as article, then lists each notice with its icon and, where there is one,
// the start of its content.
CommandOutput announcements(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::announcements>(invocation);
  if (!args) return std::move(args.error());
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::announcements>());
  if (!reply) return support_error_output(reply.error());
  // Tested before the empty check, so with --json an empty list is printed as JSON instead of as
  // the sentence below.
  if (args->flag(parameters::announcements::json)) return kit::pretty_ascii_output(*reply);
  if (!reply->is_array() || reply->empty()) return kit::line_output("No active announcements.");
  std::vector<std::string> lines;
  for (const JsonValue& notice : *reply) {
    lines.push_back(
        fmt::format("  {} {}", announcement_icon(notice), value_or(kit::member(notice, "title"), "Untitled")));
    const JsonValue* content = kit::member(notice, "content");
    // Missing, non-string and empty content all leave the title standing alone, with no blank
    // indented line under it.
    if (content != nullptr && content->is_string() && !content->get_ref<const std::string&>().empty()) {
      const std::string& text = content->get_ref<const std::string&>();
      // The cut counts Unicode scalar values, not bytes, so it cannot split a multi-byte
      // character: a text of 300 keeps its first 120, with no mark that more follows. Shorter text
      // is shown whole.
      lines.push_back("     " + std::string(tarnwick_core_support::utf8::first_scalar_values(text, 120)));
    }
  }
  lines.emplace_back();
  // Counts notices, not printed lines, since one notice can take two lines.
  lines.push_back(fmt::format("{} announcement(s).", reply->size()));
  return kit::lines_output(lines);
}

}  // namespace tarnwick_core_tarn_client::handlers::support
