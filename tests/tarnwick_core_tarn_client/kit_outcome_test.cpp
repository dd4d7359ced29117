/*
 * Pins, byte for byte, the output that commands build for success, usage errors and refusals.
 * Expected values are whole CommandOutput triples of stdout, stderr and exit code, or pieces of
 * stderr where only the layout matters. The boxed usage errors are rebuilt here from shared border
 * strings, so a change of box width has to be made in those strings and in the padding counts
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::JsonValue;

// The count is in pieces, not bytes, so a multi-byte box character is repeated whole.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Both borders are 80 characters wide: 9 for the corner and title, 70 dashes and a corner here; 1
// + 78 + 1 below.
const std::string kTop = "╭─ Error " + repeat("─", 70) + "╮\n";
const std::string kBottom = "╰" + repeat("─", 78) + "╯\n";

TEST(Outcome, Lines) {
  // No lines at all still print one newline, not an empty output.
  EXPECT_EQ(lines_output(std::vector<std::string>{}), (CommandOutput{"\n", "", 0}));
  EXPECT_EQ(lines_output(std::vector<std::string>{"a", "b"}), (CommandOutput{"a\nb\n", "", 0}));
  EXPECT_EQ(line_output("No entities found."), (CommandOutput{"No entities found.\n", "", 0}));
  EXPECT_EQ(error_output("Error: x"), (CommandOutput{"", "Error: x\n", 1}));
}

TEST(Outcome, Json) {
  // The key b stands before a to show that members keep their order and are not sorted. The
  // compact style still puts a space after each colon and comma.
  const JsonValue value = JsonValue::parse(R"({"b":1,"a":"é"})");
  EXPECT_EQ(json_output(value, JsonStyle::PrettyUtf8).stdout_text, "{\n  \"b\": 1,\n  \"a\": \"é\"\n}\n");
  EXPECT_EQ(json_output(value, JsonStyle::PrettyAscii).stdout_text, "{\n  \"b\": 1,\n  \"a\": \"\\u00e9\"\n}\n");
  EXPECT_EQ(json_output(value, JsonStyle::CompactAscii).stdout_text, "{\"b\": 1, \"a\": \"\\u00e9\"}\n");
}

TEST(UsageBox, MissingArgumentByteForByte) {
  const std::string_view names[] = {"NAME"};
  const auto output = usage_error_output("call tarn set-name", names, missing_argument_message("NAME"));
  // The message has 24 characters, and 53 spaces bring it to 77. With "│ " before and "│" after,
  // the line is 80 wide like the borders.
  const std::string expected = "Usage: call tarn set-name [OPTIONS] NAME\n"
                               "Try 'call tarn set-name --help' for help.\n" +
                               kTop + "│ Missing argument 'NAME'." + std::string(53, ' ') + "│\n" + kBottom;
  // A boxed usage error exits with 2, where the one-line errors exit with 1.
  EXPECT_EQ(output, (CommandOutput{"", expected, 2}));
}

TEST(UsageBox, Forms) {
  // No positionals: the usage line stops after [OPTIONS].
  const auto window = usage_error_output("call body window", {}, missing_option_message("--to"));
  EXPECT_TRUE(window.stderr_text.starts_with("Usage: call body window [OPTIONS]\nTry 'call body window --help'"));
  EXPECT_NE(window.stderr_text.find("│ Missing option '--to'." + std::string(55, ' ') + "│\n"), std::string::npos);

  // A module's own usage line.
  const auto day = usage_box("Usage: call body day [OPTIONS] DAY_VALUE", "call body day",
                             missing_argument_message("DAY_VALUE"));
  EXPECT_TRUE(day.stderr_text.starts_with("Usage: call body day [OPTIONS] DAY_VALUE\nTry 'call body day --help' for help.\n"));

  // 77 characters fill the line exactly; longer messages push the border out. Width counts
  // characters, not bytes.
  const std::string exact(77, 'x');
  EXPECT_NE(usage_box("U", "w", exact).stderr_text.find("│ " + exact + "│\n"), std::string::npos);
  const std::string longer(90, 'y');
  EXPECT_NE(usage_box("U", "w", longer).stderr_text.find("│ " + longer + "│\n"), std::string::npos);
  // This is 76 characters but 77 bytes, so one space must remain before the border. Padding by
  // bytes would leave none.
  const std::string accented = "é" + std::string(75, 'x');
  EXPECT_NE(usage_box("U", "w", accented).stderr_text.find("│ " + accented + " │\n"), std::string::npos);
}

TEST(MissingArgument, LineForms) {
  EXPECT_EQ(missing_argument_bare("MERGE_ID"), (CommandOutput{"", "Error: missing argument MERGE_ID\n", 1}));
  EXPECT_EQ(missing_argument_quoted("SPAN_ID"), (CommandOutput{"", "Error: missing argument 'SPAN_ID'.\n", 1}));
  EXPECT_EQ(missing_option_line("--evidence"), (CommandOutput{"", "Error: option --evidence is required.\n", 1}));
}

TEST(Gates, Yes) {
  // nullopt means the command may go on; a value is the refusal to return.
  EXPECT_EQ(require_yes(true, "undo this merge"), std::nullopt);
  EXPECT_EQ(require_yes(false, "undo this merge"),
            (CommandOutput{"", "Refusing to undo this merge without --yes.\n", 1}));
}

}  // namespace
