/*
 * Runs pairing response bodies through the reader and compares either the whole parsed value or
 * the exact error message. Accepted bodies are built around one shared set of required members, so
 * each row shows just what it adds. Refused bodies are mostly written out in full, because they
 * need a required member missing or of the wrong type.
 */
#include "vorn_core/pair_response.h"

#include <gtest/gtest.h>

namespace {

using vorn_core::PairResponse;
using vorn_core::read_pair_response;

// Has no braces, so that rows can put members on either side of it.
constexpr const char* kRequired =
    R"("client_cert":"CERT","ca_chain":["CA1","CA2"],"instance_id":"jid","home_label":"Home","fingerprint":"fp")";

// The caller supplies the commas: extra begins with one and before ends with one. For example,
// before "v":1.5, and extra ,"version":3 put one unknown member at each end of the object.
std::string body(std::string_view extra = "", std::string_view before = "") {
  return "{" + std::string(before) + kRequired + std::string(extra) + "}";
}

PairResponse base() { return PairResponse{"CERT", {"CA1", "CA2"}, "jid", "Home", "fp", std::nullopt, std::nullopt}; }

TEST(PairResponse, Accepted) {
  PairResponse with_attestation = base();
  with_attestation.home_attestation = "att";
  PairResponse with_endpoints = base();
  with_endpoints.local_endpoints = nlohmann::ordered_json::parse(R"([{"ip":"10.0.0.2","port":7657}])");
  // local_endpoints is kept as whatever JSON value arrived, so a string or a number is as good as
  // an array. Null is the exception: it reads as an absent member, not as a stored JSON null.
  PairResponse string_endpoints = base();
  string_endpoints.local_endpoints = "10.0.0.2";
  PairResponse number_endpoints = base();
  number_endpoints.local_endpoints = 7;
  PairResponse empty = PairResponse{"", {}, "", "", "", std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    std::string body;
    PairResponse expected;
  } cases[] = {
      {"required only", body(), base()},
      {"attestation null", body(R"(,"home_attestation":null)"), base()},
      {"endpoints null", body(R"(,"local_endpoints":null)"), base()},
      {"attestation", body(R"(,"home_attestation":"att")"), with_attestation},
      {"endpoints array", body(R"(,"local_endpoints":[{"ip":"10.0.0.2","port":7657}])"), with_endpoints},
      {"endpoints string", body(R"(,"local_endpoints":"10.0.0.2")"), string_endpoints},
      {"endpoints number", body(R"(,"local_endpoints":7)"), number_endpoints},
      {"extra members", body(R"(,"version":3,"nested":{"a":[1,{"b":null}]})", R"("v":1.5,)"), base()},
      {"white space around", " \n" + body() + "\r\n\t", base()},
      {"empty contents",
       R"({"client_cert":"","ca_chain":[],"instance_id":"","home_label":"","fingerprint":""})", empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_pair_response(c.body);
    // ASSERT leaves the test at the first refused row, which keeps *r below from being read when
    // it holds an error.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(PairResponse, Refused) {
  // When several members are missing, one is reported: the first row lacks ca_chain and
  // fingerprint and names ca_chain. A wrong element inside ca_chain is reported under the field's
  // name but expects "a string", while a wrong ca_chain itself expects "a sequence of strings". A
  // repeated member is refused even if both values are null.
  struct Case {
    const char* name;
    std::string body;
    std::string message;  // empty: any message will do (the parser's own syntax error)
  } cases[] = {
      {"missing ca_chain and fingerprint",
       R"({"client_cert":"c","instance_id":"i","home_label":"h"})", "missing field `ca_chain`"},
      {"missing client_cert", R"({"ca_chain":[],"instance_id":"i","home_label":"h","fingerprint":"f"})",
       "missing field `client_cert`"},
      {"missing fingerprint", R"({"client_cert":"c","ca_chain":[],"instance_id":"i","home_label":"h"})",
       "missing field `fingerprint`"},
      {"instance_id number", R"({"client_cert":"c","ca_chain":[],"instance_id":5,"home_label":"h","fingerprint":"f"})",
       "invalid type for field `instance_id`: integer, expected a string"},
      {"ca_chain element number", R"({"client_cert":"c","ca_chain":["a",1],"instance_id":"i","home_label":"h","fingerprint":"f"})",
       "invalid type for field `ca_chain`: integer, expected a string"},
      {"ca_chain string", R"({"client_cert":"c","ca_chain":"a","instance_id":"i","home_label":"h","fingerprint":"f"})",
       "invalid type for field `ca_chain`: string, expected a sequence of strings"},
      {"attestation number", body(R"(,"home_attestation":1)"),
       "invalid type for field `home_attestation`: integer, expected a string or null"},
      {"duplicate member", body(R"(,"home_label":"h2")"), "duplicate field `home_label`"},
      {"duplicate optional member", body(R"(,"local_endpoints":null,"local_endpoints":null)"),
       "duplicate field `local_endpoints`"},
      {"second value", body() + " {}", ""},
      {"trailing character", body() + "x", ""},
      {"array", "[]", "invalid type: sequence, expected a pairing response object"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_pair_response(c.body);
    ASSERT_FALSE(r);
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

// Null stands for absence in the optional members only; in a required one it is reported as a
// wrong type, not as a missing field.
TEST(PairResponse, ClientCertNullIsAWrongType) {
  const auto r = read_pair_response(
      R"({"client_cert":null,"ca_chain":[],"instance_id":"i","home_label":"h","fingerprint":"f"})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type for field `client_cert`: null, expected a string");
}

}  // namespace
