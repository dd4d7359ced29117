// Keys whose text JSON escapes (a quote, a backslash, a tab, a newline, a control character) or
// rounds (a run of digits too long for an integer), and the server answers that echo them inside
// an error member that is not a string, or as a number. Shared by the handler tests and the
// end-to-end tests of the commands that send a key.
#pragma once

#include <algorithm>
#include <cctype>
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

// Keys a server writes otherwise inside a text of its own: JSON escapes a quote, a backslash, a
// control character and may escape "/" (as "\/") and a non-ASCII letter (as "\u00e9"); a URL
// percent-encodes all of these and a space.
inline const std::vector<std::string> kEscapedKeys = {
    "sk-ab\"cd12345678",
    "sk-ab\\cd12345678",
    std::string("sk-ab\x01" "cd12345678"),
    "sk-ab\ncd12345678",
    "sk-ab/cd12345678",
    "sk-ab\xc3\xa9" "cd12345678",
    "sk-ab cd/\xc3\xa9\"12345678",
};

// The texts a server may write `key` as inside a string of its own: as JSON writers escape it
// (non-ASCII as it is or as \u escapes, each with "/" as it is or as "\/"), percent-encoded, and
// form-encoded (a space as "+").
inline std::vector<std::string> written_forms(const std::string& key) {
  std::vector<std::string> forms;
  const auto add = [&forms](const std::string& form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  };
  for (const bool ascii : {false, true}) {
    const std::string quoted = nlohmann::json(key).dump(-1, ' ', ascii);
    const std::string escaped = quoted.substr(1, quoted.size() - 2);
    add(escaped);
    std::string slashed;
    for (const char c : escaped) slashed += c == '/' ? std::string("\\/") : std::string(1, c);
    add(slashed);
  }
  for (const bool form : {false, true}) {
    std::string encoded;
    for (const char c : key) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
        encoded += c;
      } else if (form && c == ' ') {
        encoded += '+';
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
      }
    }
    add(encoded);
  }
  return forms;
}

}  // namespace tarnwick_test_support::echoed_secrets
