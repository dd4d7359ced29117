// Keys whose text JSON escapes (a quote, a backslash, a tab, a newline, a control character) or
// rounds (a run of digits too long for an integer), and the server answers that echo them inside
// an error member that is not a string, or as a number. Shared by the handler tests and the
// end-to-end tests of the commands that send a key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick_test_support::echoed_secrets {

inline bool digits_only(std::string_view key) {
  return !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
}

inline const std::vector<std::string> kKeys = {
    "sk-ab\"cd12345678",
    "sk-ab\\cd12345678",
    "sk-ab\tcd12345678",
    "sk-ab\ncd12345678",
    std::string("sk-ab\x01" "cd12345678"),
    "98765432109876543210",       // 20 digits, past 64 bits: read as a double
    "1234567890123456789012345",  // 25 digits
};

// An answer's value as JSON text: "@" stands for the key written inside a JSON string, "#" for
// the key written as a JSON number (digit keys; any other key writes 0 there).
struct Shape {
  std::string name;
  std::string json;
  bool digits_only = false;  // only for keys of digits
};

inline const std::vector<Shape> kErrorShapes = {
    {"object", R"({"message":"bad key @ rejected","value":"@","@":true,"n":[#,1]})"},
    {"array", R"(["bad key @",{"@":"@"},#])"},
    {"number", "#", true},
};

// The echo in a success answer.
inline const Shape kEcho = {"echo", R"({"ok":false,"value":"@","number":#,"list":[#,"x"]})"};

// The three error members an answer may hold the echo in.
inline const std::vector<std::string> kMembers = {"error", "reason_code", "detail"};

// `shape` with the key in its places; with `hidden`, as it must print once the key is hidden
// (the key's text stands as ***, a number equal to the key as the string "***").
inline std::string fill(std::string_view shape, const std::string& key, bool hidden) {
  const std::string in_string = hidden ? "***" : [&] {
    const std::string quoted = nlohmann::json(key).dump();
    return quoted.substr(1, quoted.size() - 2);
  }();
  const std::string number = !digits_only(key) ? "0" : hidden ? "\"***\"" : key;
  std::string out;
  for (const char c : shape) {
    if (c == '@') {
      out += in_string;
    } else if (c == '#') {
      out += number;
    } else {
      out += c;
    }
  }
  return out;
}

// The text a command prints for an error member whose value is `json`: a string's own text, any
// other value as JSON.
inline std::string member_text(const std::string& json) {
  const auto value = nlohmann::json::parse(json);
  return value.is_string() ? value.get<std::string>() : json;
}

// An error answer holding `value` (JSON text) as its member `member`. Beside a detail stand an
// error text and the reason code under which a key command prints the detail.
inline std::string error_answer(const std::string& member, const std::string& value) {
  if (member == "detail") return R"({"error":"bad","reason_code":"invalid_config_value","detail":)" + value + "}";
  return "{\"" + member + "\":" + value + "}";
}

// Every form in which the key must not show in printed text: as it is, as JSON writes it inside a
// string, its first 12 characters, and for a digit key the first 12 digits as a double writes them.
inline std::vector<std::string> forbidden_forms(const std::string& key) {
  std::vector<std::string> forms = {key, fill("@", key, false), key.substr(0, 12)};
  if (digits_only(key)) forms.push_back(key.substr(0, 1) + "." + key.substr(1, 11));
  return forms;
}

}  // namespace tarnwick_test_support::echoed_secrets
