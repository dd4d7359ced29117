// Keys whose text JSON escapes (a quote, a backslash, a tab, a newline, a control character) or
// rounds (a run of digits too long for an integer), and the server answers that echo them inside
// an error member that is not a string, or as a number. Shared by the handler tests and the
// end-to-end tests of the commands that send a key.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>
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

// Keys holding what each escape spells otherwise: "/", a space, "+", "%", "&", "<", ">", quotes, a
// backslash, a tab, a letter beyond ASCII and a character beyond U+FFFF.
inline const std::vector<std::string> kSpelledKeys = {
    "sk/abc/def12345",
    "sk-ab\xc3\xa9" "cd12345678",
    "sk-\xf0\x9f\x94\x91-key12345",
    "sk ab cd 12345678",
    "sk&ab<cd>12345678",
    "sk\"ab'cd12345678",
    "sk\\ab\tcd12345678",
    "sk+ab%cd12345678",
    "sk-plainkey1234567890",
};

// The characters of `key` (UTF-8) with their code points.
inline std::vector<std::pair<std::string, char32_t>> characters_of(const std::string& key) {
  std::vector<std::pair<std::string, char32_t>> out;
  for (std::size_t i = 0; i < key.size();) {
    const auto lead = static_cast<unsigned char>(key[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = length == 1 ? lead : lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(key[i + k]) & 0x3F);
    out.emplace_back(key.substr(i, length), code);
    i += length;
  }
  return out;
}

inline std::string hex_of(unsigned value, int width, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", width, value);
  return text;
}

// `code` as JSON's \u escapes: one, or a surrogate pair beyond U+FFFF.
inline std::string u_escaped(char32_t code, bool upper) {
  if (code < 0x10000) return "\\u" + hex_of(code, 4, upper);
  const unsigned offset = code - 0x10000;
  return "\\u" + hex_of(0xD800 + (offset >> 10), 4, upper) + "\\u" + hex_of(0xDC00 + (offset & 0x3FF), 4, upper);
}

// Each byte of `text` percent-encoded unless `kept` keeps it.
inline std::string percent_encoded(const std::string& text, bool upper, const auto& kept) {
  std::string out;
  for (const char c : text) out += kept(c) ? std::string(1, c) : "%" + hex_of(static_cast<unsigned char>(c), 2, upper);
  return out;
}

inline bool unreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// `key` written once in a spelling of the standards servers write with: JSON escapes in either
// case, percent- and form-encoding in either case, HTML named and numeric references; some
// escape every character, some only those that need it, one mixes them.
struct Spelling {
  std::string name;
  std::string (*write)(const std::string& key);
};

inline std::string json_escaped(const std::string& key, bool ascii, bool upper, bool every, bool slash) {
  std::string out;
  for (const auto& [text, code] : characters_of(key)) {
    const bool plain = code >= 0x20 && code != '"' && code != '\\' && (code < 0x80 || !ascii) && (code != '/' || !slash);
    if (every && code < 0x80 && code != '/') {
      out += u_escaped(code, upper);
    } else if (plain) {
      out += text;
    } else if (code == '"' || code == '\\' || code == '/') {
      out += "\\" + text;
    } else if (code == '\t') {
      out += "\\t";
    } else {
      out += u_escaped(code, upper);
    }
  }
  return out;
}

inline std::string html_escaped(const std::string& key, int form) {
  std::string out;
  for (const auto& [text, code] : characters_of(key)) {
    const bool plain = code < 0x80 && std::isalnum(static_cast<int>(code)) != 0;
    if (plain) {
      out += text;
    } else if (form == 0 && code == '&') {
      out += "&amp;";
    } else if (form == 0 && code == '"') {
      out += "&quot;";
    } else if (form == 0 && code == '<') {
      out += "&lt;";
    } else if (form == 0 && code == '>') {
      out += "&gt;";
    } else if (form == 0 && code == '\'') {
      out += "&apos;";
    } else if (form == 0) {
      out += text;
    } else if (form == 1) {
      out += "&#" + std::to_string(static_cast<unsigned>(code)) + ";";
    } else if (form == 2) {
      out += "&#x00" + hex_of(code, 1, false) + ";";
    } else {
      out += "&#X" + hex_of(code, 1, true) + ";";
    }
  }
  return out;
}

inline const std::vector<Spelling> kSpellings = {
    {"as it is", [](const std::string& k) { return k; }},
    {"JSON", [](const std::string& k) { return json_escaped(k, false, false, false, false); }},
    {"JSON with \\/", [](const std::string& k) { return json_escaped(k, false, false, false, true); }},
    {"JSON ASCII", [](const std::string& k) { return json_escaped(k, true, false, false, false); }},
    {"JSON ASCII, capital hex", [](const std::string& k) { return json_escaped(k, true, true, false, true); }},
    {"JSON, every character \\u", [](const std::string& k) { return json_escaped(k, true, false, true, true); }},
    {"JSON, every character \\u in capitals", [](const std::string& k) { return json_escaped(k, true, true, true, false); }},
    {"percent", [](const std::string& k) { return percent_encoded(k, true, unreserved); }},
    {"percent, small hex", [](const std::string& k) { return percent_encoded(k, false, unreserved); }},
    {"percent, / kept", [](const std::string& k) {
       return percent_encoded(k, false, [](char c) { return unreserved(c) || c == '/'; });
     }},
    {"percent, every byte", [](const std::string& k) { return percent_encoded(k, false, [](char) { return false; }); }},
    {"form", [](const std::string& k) {
       std::string out;
       for (const char c : k) out += c == ' ' ? "+" : percent_encoded(std::string(1, c), true, unreserved);
       return out;
     }},
    {"HTML named", [](const std::string& k) { return html_escaped(k, 0); }},
    {"HTML decimal", [](const std::string& k) { return html_escaped(k, 1); }},
    {"HTML hex, leading zeros", [](const std::string& k) { return html_escaped(k, 2); }},
    {"HTML capital hex", [](const std::string& k) { return html_escaped(k, 3); }},
    {"mixed", [](const std::string& k) {
       std::string out;
       int i = 0;
       for (const auto& [text, code] : characters_of(k)) {
         switch (i++ % 4) {
           case 0: out += percent_encoded(text, i % 8 == 1, [](char) { return false; }); break;
           case 1: out += u_escaped(code, true); break;
           case 2: out += "&#" + std::to_string(static_cast<unsigned>(code)) + ";"; break;
           default: out += text == "\"" || text == "\\" ? "\\" + text : text == "\t" ? "%09" : text;
         }
       }
       return out;
     }},
};

}  // namespace tarnwick_test_support::echoed_secrets
