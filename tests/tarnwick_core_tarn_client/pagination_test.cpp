/*
 * Runs paginate_collection against scripted replies and checks the items it gathers, the error it
 * returns and the requests it sends. A table of cases serves bodies made by a small builder, and a
 * helper checks each recorded request while collecting its offset. Items are numbered from zero
 * across pages, so a gap, a repeat or a wrong order shows up as a value that differs from its
 * index. Two further tests cover the caller's own query and failed requests.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/pagination.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;

// A page of `count` items numbered from `first`, claiming `total`.
std::string page(int first, int count, std::string total) {
  // Starting from an array lets a count of 0 produce "items": [], which the empty and stalled
  // cases need.
  JsonValue items = JsonValue::array();
  for (int i = 0; i < count; ++i) items.push_back(first + i);
  // The total goes in as raw text, so a case can claim any number, such as -1. Doubled braces are
  // literal ones to fmt.
  return fmt::format(R"({{"items": {}, "total": {}}})", items.dump(), total);
}

// Relies on limit and offset being the last two query parameters, in that order.
std::vector<std::string> offsets(const ScriptedTransport& transport) {
  std::vector<std::string> out;
  for (const auto& request : transport.requests()) {
    EXPECT_EQ(request.method, ZudevoMethod::Get);
    EXPECT_EQ(request.timeout_class, TimeoutClass::Standard);
    EXPECT_EQ(request.path, "/api/ledger");
    EXPECT_FALSE(request.body.has_value());
    // With fewer than two parameters the unsigned subtraction wraps, and at() throws instead of
    // reading outside the vector.
    const auto& limit = request.query.at(request.query.size() - 2);
    EXPECT_EQ(limit, QueryParam::single("limit", "100"));
    out.push_back(std::get<std::string>(request.query.back().value));
  }
  return out;
}

struct PageCase {
  std::string name;
  std::vector<std::string> pages;
  // Without a value there is no maximum.
  std::optional<std::size_t> max_items;
  std::optional<std::size_t> items;  // absent: ReadResponse without status
  std::vector<std::string> offsets;
};

// The offset advances by the items received, not by the limit, so pages of 40 ask for 0, 40 and
// 80. Fetching stops once the total is reached: the third short page brings 120 items against a
// total of 100, and all are kept. A maximum of 120 cuts the 200 items of two pages and saves the
// third request. An empty page before the total is an error, which prevents an endless loop.
const PageCase kPages[] = {
    {"several pages", {page(0, 100, "250"), page(100, 100, "250"), page(200, 50, "250")}, std::nullopt, 250,
     {"0", "100", "200"}},
    {"maximum cuts", {page(0, 100, "250"), page(100, 100, "250")}, 120, 120, {"0", "100"}},
    {"short pages", {page(0, 40, "100"), page(40, 40, "100"), page(80, 40, "100")}, std::nullopt, 120,
     {"0", "40", "80"}},
    {"empty collection", {page(0, 0, "0")}, std::nullopt, 0, {"0"}},
    {"negative total", {page(0, 3, "-1")}, std::nullopt, 3, {"0"}},
    {"stalled", {page(0, 10, "20"), page(10, 0, "20")}, std::nullopt, std::nullopt, {"0", "10"}},
    {"float total", {R"({"items": [], "total": 2.5})"}, std::nullopt, std::nullopt, {"0"}},
    {"huge total", {R"({"items": [], "total": 9223372036854775808})"}, std::nullopt, std::nullopt, {"0"}},
    {"no items", {R"({"total": 1})"}, std::nullopt, std::nullopt, {"0"}},
    {"items not array", {R"({"items": {}, "total": 1})"}, std::nullopt, std::nullopt, {"0"}},
    {"no total", {R"({"items": []})"}, std::nullopt, std::nullopt, {"0"}},
    {"not an object", {R"([1, 2])"}, std::nullopt, std::nullopt, {"0"}},
};

const kit::Route kLedger{.method = ZudevoMethod::Get, .path = "/api/ledger"};

TEST(Paginate, Pages) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    for (const auto& body : c.pages) transport.reply(200, body);
    auto items = pagination::paginate_collection(transport, kLedger, {}, c.max_items);
    if (c.items) {
      ASSERT_TRUE(items) << items.error().describe();
      ASSERT_EQ(items->size(), *c.items);
      for (std::size_t i = 0; i < items->size(); ++i) EXPECT_EQ((*items)[i], static_cast<int>(i));
    } else {
      ASSERT_FALSE(items);
      EXPECT_EQ(items.error(), (ZudevoError{ZudevoError::ReadResponse{std::nullopt}}));
    }
    // Checked for failures too: a bad page must not be asked for again.
    EXPECT_EQ(offsets(transport), c.offsets);
  }
}

TEST(Paginate, BaseQueryLeadsEveryPage) {
  ScriptedTransport transport;
  transport.reply(200, page(0, 100, "150"));
  transport.reply(200, page(100, 50, "150"));
  auto items = pagination::paginate_collection(transport, kLedger, {QueryParam::single("state", "open")},
                                               std::nullopt);
  ASSERT_TRUE(items);
  ASSERT_EQ(transport.requests().size(), 2u);
  EXPECT_EQ(transport.requests()[0].query,
            (std::vector<QueryParam>{QueryParam::single("state", "open"), QueryParam::single("limit", "100"),
                                     QueryParam::single("offset", "0")}));
  // The caller's parameter has to be repeated on the second page, or that page would come from a
  // different selection.
  EXPECT_EQ(transport.requests()[1].query[0], QueryParam::single("state", "open"));
  for (const auto& sent : transport.requests()) {
    EXPECT_EQ(sent.method, ZudevoMethod::Get);
    EXPECT_EQ(sent.path, "/api/ledger");
  }
}

// A failure on a later page discards the 100 items already read, so a caller never mistakes part
// of a collection for the whole.
TEST(Paginate, ErrorsEndItAndDropItems) {
  ScriptedTransport transport;
  transport.reply(200, page(0, 100, "300"));
  transport.reply(500, R"({"error": "boom"})");
  auto items = pagination::paginate_collection(transport, kLedger, {}, std::nullopt);
  ASSERT_FALSE(items);
  ASSERT_TRUE(items.error().is<ZudevoError::Message>());
  EXPECT_EQ(items.error().get_if<ZudevoError::Message>()->message, "boom");

  ScriptedTransport down;
  down.fail(ZudevoError{ZudevoError::Transport{"refused"}});
  auto none = pagination::paginate_collection(down, kLedger, {}, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is<ZudevoError::Transport>());
}

}  // namespace
