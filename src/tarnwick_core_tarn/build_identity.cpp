/*
 * Builds the JSON identity object: the revision comes from running git through the injected
 * spawner, the other fields from constants.
 */
#include "tarnwick_core_tarn/build_identity.h"

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_cli/args.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::JsonValue;

JsonValue RealBuildIdentityProvider::build_identity() const {
  JsonValue revision = nullptr;
  // Git that cannot be run, exits nonzero or prints invalid UTF-8 leaves the revision null.
  if (auto git = processes_.run("git", {"rev-parse", "--short", "HEAD"});
      git && git->exit_code == 0 && tarnwick_core_support::utf8::is_valid(git->stdout_bytes)) {
    // This is a view into git's output, so it is copied before `git` goes out of scope.
    const std::string_view trimmed = tarnwick_core_support::trim_unicode_white_space(git->stdout_bytes);
    if (!trimmed.empty()) revision = std::string(trimmed);
  }
  JsonValue identity = JsonValue::object();
  identity["version"] = std::string(tarnwick_core_cli::kVersion);
  identity["revision"] = std::move(revision);
  JsonValue platform = JsonValue::object();
  platform["system"] = "macos";
  platform["release"] = "";
  platform["machine"] = "aarch64";
  platform["python"] = "?";
  identity["platform"] = std::move(platform);
  return identity;
}

}  // namespace tarnwick_core_tarn
