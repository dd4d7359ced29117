/*
 * Runs two tables. One puts the same bytes through both encoders, whose expected results differ
 * only for a space; the other turns http and https URLs into ws and wss and expects no value for
 * other texts.
 */
#include "tarnwick_core_support/url_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick_core_support::url_text {
namespace {

struct EncodeCase {
  std::string bytes;
  std::string percent;  // percent_encode
  std::string form;     // form_encode
};

// A plus in the input becomes %2B in both columns, so it can't be confused with the plus that
// form_encode writes for a space.
const EncodeCase kEncode[] = {
    {"aZ09-._~", "aZ09-._~", "aZ09-._~"},
    {"", "", ""},
    {"a/b c", "a%2Fb%20c", "a%2Fb+c"},
    {"\xC3\xA9", "%C3%A9", "%C3%A9"},
    {"t\xC3\xB5", "t%C3%B5", "t%C3%B5"},
    {"?#%\n", "%3F%23%25%0A", "%3F%23%25%0A"},
    {"..", "..", ".."},
    {"a+b=c&d", "a%2Bb%3Dc%26d", "a%2Bb%3Dc%26d"},
    {std::string("\0\x7F\xFF", 3), "%00%7F%FF", "%00%7F%FF"},
    {"\xC3", "%C3", "%C3"},  // not UTF-8: still byte by byte
};

TEST(UrlText, EncodesEveryByteButTheUnreserved) {
  for (const EncodeCase& c : kEncode) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(percent_encode(c.bytes), c.percent);
    EXPECT_EQ(form_encode(c.bytes), c.form);
  }
}

struct SchemeCase {
  std::string url;
  std::optional<std::string> websocket;
};

const SchemeCase kScheme[] = {
    {"https://relay.example/", "wss://relay.example/"},
    {"http://relay.example:8080//", "ws://relay.example:8080//"},
    {"https://", "wss://"},
    {"HTTPS://relay.example", std::nullopt},
    {"Http://relay.example", std::nullopt},
    {"wss://relay.example", std::nullopt},
    {"ws://relay.example", std::nullopt},
    {"https:/relay.example", std::nullopt},
    {"", std::nullopt},
};

TEST(UrlText, WebsocketUrlRewritesOnlyExactHttpSchemes) {
  for (const SchemeCase& c : kScheme) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(websocket_url(c.url), c.websocket);
  }
}

}  // namespace
}  // namespace tarnwick_core_support::url_text
