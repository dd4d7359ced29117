// A handler's reads of its words and its routes, written against the generated command header. As
// written it compiles; each case below is a misuse the compiler must refuse (compile_checks.py).
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::body {

kit::Route window_route(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::window>(invocation);
  if (!args) return {};
  // Required value options read as the values themselves.
  const std::string& from = args->value(parameters::window::from_);
  const std::string& to = args->value(parameters::window::to);
#if defined(ANOTHER_RECORDS_KEY)
  (void)args->flag(parameters::status::json);
#elif defined(REQUIRED_READ_AS_OPTIONAL)
  (void)*args->value(parameters::window::from_);
#endif
  kit::Route route = kit::route<routes::day>({.day = from});
  route = kit::route<routes::window>();
#if defined(MISSPELT_PLACEHOLDER)
  route = kit::route<routes::day>({.dya = from});
#elif defined(MISSING_PLACEHOLDER)
  route = kit::route<routes::day>();
#elif defined(UNKNOWN_PLACEHOLDER)
  route = kit::route<routes::window>({.day = to});
#endif
  return route;
}

}  // namespace tarnwick_core_tarn_client::handlers::body
