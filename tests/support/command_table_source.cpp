/*
 * Gives tests the JSON command table that a generated record can be compared with. The file is
 * read and parsed once, on first use, and the functions return references into that one static
 * value. A record is found by its surface and its words; a table that cannot be read or a record
 * without an entry prints a message and aborts the test program.
 */
#include "support/command_table_source.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tarnwick_test_support {

using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::command_table::CommandRecord;
using tarnwick_core_tarn_client::command_table::Surface;

namespace {

// The text commands.json writes for a surface.
std::string_view source_text(Surface surface) {
  switch (surface) {
    case Surface::Call: return "tarn-call";
    case Surface::Chat: return "tarn-chat";
    case Surface::Import: return "tarn-import";
    case Surface::Link: return "tarn-link";
    case Surface::Notify: return "tarn-notify";
  }
  // Reached only by a value outside the enumerators, which no source entry could match.
  std::abort();
}

}  // namespace

const JsonValue& command_table_source() {
  // The static's initializer runs once even if several threads arrive together, and the references
  // handed out stay good because the table is const.
  static const JsonValue table = [] {
    std::ifstream in(TARNWICK_COMMAND_TABLE_JSON, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, text that does not parse comes back as a value that is not an
    // array, so the check below covers both a bad file and a wrong top-level type.
    JsonValue parsed = JsonValue::parse(text.str(), nullptr, false);
    if (!in || !parsed.is_array()) {
      std::cerr << "cannot read the command table at " << TARNWICK_COMMAND_TABLE_JSON << "\n";
      std::abort();
    }
    return parsed;
  }();
  return table;
}

const JsonValue& source_of(const CommandRecord& record) {
  for (const JsonValue& entry : command_table_source()) {
    const JsonValue& words = entry["words"];
    // The sizes are compared first because std::equal takes its length from the record's words
    // alone and would run past a shorter entry. It also keeps a one-word record from matching a
    // two-word entry that begins alike.
    if (entry["surface"] == source_text(record.surface) && words.size() == record.words.size() &&
        std::equal(record.words.begin(), record.words.end(), words.begin(),
                   [](std::string_view own, const JsonValue& word) { return word == own; })) {
      return entry;
    }
  }
  std::cerr << "no source entry for the record " << record.operation_id << "\n";
  std::abort();
}

// The lookup is on a const value and cannot add a missing key, so the matching entry must have
// "params".
const JsonValue& descriptors_of(const CommandRecord& record) { return source_of(record)["params"]; }

}  // namespace tarnwick_test_support
