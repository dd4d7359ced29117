/*
 * Checks that a pairing request is written with its members in a fixed order, and that text it
 * cannot encode gives an error.
 */
#include "vorn_core/pair_request.h"

#include <gtest/gtest.h>

namespace vorn_core {
namespace {

TEST(PairRequest, FixedMembersFirstThenAdditionalInInsertionOrder) {
  PairRequest request{"CSR", "Phone"};
  // b goes in before a, so sorting by name would show.
  request.additional["b"] = 1;
  request.additional["a"] = nlohmann::ordered_json{{"x", true}};
  EXPECT_EQ(request.serialize(), R"({"csr":"CSR","device_label":"Phone","b":1,"a":{"x":true}})");
}

TEST(PairRequest, TextThatIsNotUtf8CannotBeWritten) {
  const PairRequest request{"CSR", std::string("\xff\xfe", 2)};
  const auto text = request.serialize();
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("UTF-8"), std::string::npos) << text.error();
}

}  // namespace
}  // namespace vorn_core
