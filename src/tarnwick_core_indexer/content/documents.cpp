/*
 * Turns the first record into a single Markdown chunk with a fixed sequence of sections.
 * render_documents walks the kSections table and calls each entry's body function, which reads its
 * part of the document and returns lines; an empty result is replaced by a fixed sentence, so
 * every heading appears whatever the document holds. The list sections share object_lines, which
 * hands the objects of an array to a callback that may add several lines or none.
 */
#include "tarnwick_core_indexer/content/documents.h"

#include <fmt/core.h>

#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

using Lines = std::vector<std::string>;

// Calls `render` with every object element of the array member `key`; other elements are skipped.
template <typename Render>
Lines object_lines(const JsonValue& document, std::string_view key, Render render) {
  Lines lines;
  // A missing array ends in the same empty result as one whose objects all add nothing, and the
  // caller treats both as an unspecified section.
  if (const JsonValue* items = array_member(document, key)) {
    for (const JsonValue& item : *items) {
      if (item.is_object()) render(item, lines);
    }
  }
  return lines;
}

// The two leading spaces keep the line inside the "- " item above it in Markdown, so it must be
// added right after that item. Empty text adds nothing, which spares callers the check.
void indented(std::string_view label, const std::string& text, Lines& lines) {
  if (!text.empty()) lines.push_back(fmt::format("  {}: {}", label, text));
}

Lines text_body(const JsonValue& document, std::string_view key) {
  std::string text = clean_member(document, key);
  // Returns no lines rather than one blank line, since render_documents recognises a missing
  // section by an empty body.
  if (text.empty()) return {};
  return {std::move(text)};
}

Lines party_lines(const JsonValue& document) {
  return object_lines(document, "parties", [](const JsonValue& party, Lines& lines) {
    const std::string name = clean_member(party, "name");
    const std::string role = clean_member(party, "role");
    const std::string formal_term = clean_member(party, "formal_term");
    const std::string tier = clean_member(party, "appointment_tier");
    const std::string context = clean_member(party, "context");
    // A party is dropped only when all five fields are empty; one with nothing but the role
    // "Witness" is kept as "- Unnamed party - Witness".
    if (name.empty() && role.empty() && formal_term.empty() && tier.empty() && context.empty()) return;
    std::string label = name.empty() ? std::string("Unnamed party") : name;
    if (!role.empty()) label += fmt::format(" - {}", role);
    if (!formal_term.empty()) label += fmt::format(" ({})", formal_term);
    // The value "not_applicable" prints no tier, just like an empty one. With name N, role
    // "Trustee", term "Fiduciary" and tier "primary" the label ends up as "N - Trustee (Fiduciary)
    // [primary]".
    if (!tier.empty() && tier != "not_applicable") label += fmt::format(" [{}]", tier);
    lines.push_back(fmt::format("- {}", label));
    if (!context.empty()) lines.push_back(fmt::format("  {}", context));
  });
}

Lines provision_lines(const JsonValue& document) {
  return object_lines(document, "key_provisions", [](const JsonValue& provision, Lines& lines) {
    const std::string type = clean_member(provision, "type");
    const std::string text = clean_member(provision, "text");
    const std::string applies_to = clean_member(provision, "applies_to");
    if (type.empty() && text.empty() && applies_to.empty()) return;
    const std::string type_part = type.empty() ? std::string() : fmt::format("**{}:** ", type);
    // The type part brings its own trailing space, so with an empty text the end has to be
    // trimmed: type "Fee" alone gives "- **Fee:**".
    lines.push_back(trimmed_end(fmt::format("- {}{}", type_part, text)));
    indented("Applies to", applies_to, lines);
  });
}

Lines asset_lines(const JsonValue& document) {
  return object_lines(document, "assets", [](const JsonValue& asset, Lines& lines) {
    const std::string name = clean_member(asset, "name");
    const std::string type = clean_member(asset, "asset_type");
    const std::string disposition = clean_member(asset, "disposition");
    if (name.empty() && type.empty() && disposition.empty()) return;
    // Only a real name is set in bold, which tells it apart from the placeholder. A type of
    // "unspecified" is left out like an empty one, so name N with disposition "sold" gives "-
    // **N** - sold".
    std::string label = name.empty() ? std::string("Unnamed asset") : fmt::format("**{}**", name);
    if (!type.empty() && type != "unspecified") label += fmt::format(" ({})", type);
    if (!disposition.empty()) label += fmt::format(" - {}", disposition);
    lines.push_back(fmt::format("- {}", label));
  });
}

Lines condition_lines(const JsonValue& document) {
  return object_lines(document, "conditions", [](const JsonValue& condition, Lines& lines) {
    const std::string trigger = clean_member(condition, "trigger");
    const std::string effect = clean_member(condition, "effect");
    const std::string timing = clean_member(condition, "date_or_timing");
    // The trigger leads the item when there is one, followed by its effect if known. Without a
    // trigger the effect becomes the item, and without an effect the timing does; a condition with
    // none of the three returns before any line is added.
    if (!trigger.empty()) {
      lines.push_back(trimmed_end(fmt::format("- **{}:** {}", trigger, effect)));
    } else if (effect.empty() && timing.empty()) {
      return;
    } else {
      lines.push_back(fmt::format("- {}", effect.empty() ? timing : effect));
    }
    indented("Timing", timing, lines);
  });
}

Lines date_lines(const JsonValue& document) {
  return object_lines(document, "important_dates", [](const JsonValue& entry, Lines& lines) {
    const std::string date = clean_member(entry, "date");
    const std::string meaning = clean_member(entry, "meaning");
    // Both parts give a bold date with its meaning, one part stands alone as the item, and an
    // entry with neither adds no line.
    if (!date.empty() && !meaning.empty()) {
      lines.push_back(fmt::format("- **{}:** {}", date, meaning));
    } else if (!date.empty() || !meaning.empty()) {
      lines.push_back(fmt::format("- {}", date.empty() ? meaning : date));
    }
  });
}

// The body is a plain function pointer, so an entry can be a named function or a lambda without
// captures; all state must come in through the document.
struct Section {
  std::string_view title;
  Lines (*body)(const JsonValue& document);
};

// The order of the entries is the order of the sections in the text, so moving an entry here moves
// its section in the output.
constexpr Section kSections[] = {
    {"Overview", [](const JsonValue& d) { return text_body(d, "overview"); }},
    {"Parties and Roles", party_lines},
    {"Key Provisions", provision_lines},
    {"Assets and Property", asset_lines},
    {"Conditions and Triggers", condition_lines},
    {"Important Dates", date_lines},
    {"Summary", [](const JsonValue& d) { return text_body(d, "summary"); }},
};

}  // namespace

ProducedChunks render_documents(std::span<const JsonValue> records) {
  ProducedChunks out{{}, {}, "documents"};
  // Has to precede front(), which is undefined on an empty span. Without records there is no chunk
  // at all, not one full of unspecified sections; records after the first are not read.
  if (records.empty()) return out;
  const JsonValue& document = records.front();
  Lines lines;
  for (const Section& section : kSections) {
    // The blank line goes between sections, so the first heading has none before it.
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(fmt::format("## {}", section.title));
    lines.emplace_back();
    Lines body = section.body(document);
    if (body.empty()) {
      lines.emplace_back("Not specified in this document");
    } else {
      // The body is a local copy used nowhere else, so its strings are moved into the result.
      lines.insert(lines.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
    }
  }
  out.chunks.push_back({trimmed(join_lines(lines))});
  return out;
}

}  // namespace tarnwick_core_indexer::content
