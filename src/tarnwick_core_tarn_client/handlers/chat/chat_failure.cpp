/*
 * Puts an error code and a provider into one readable sentence. The provider is first turned into
 * its display name, then the code selects a reason, and the name is filled into the reason
 * wherever it has a slot. A code without a row in the table is handed back as it came, so a new
 * code still shows something. The tables are constant and nothing is remembered between calls.
 */
#include "tarnwick_core_tarn_client/handlers/chat/chat_failure.h"

#include <array>
#include <utility>

namespace tarnwick_core_tarn_client::handlers::chat {
namespace {

// Names are compared exactly, letter case included. A row added here also changes the wording of
// "unknown" for that provider. The size is spelled out and must follow the rows: one row too many
// does not compile, and one too few leaves an empty name that would match an empty provider.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kProviderNames{{
    {"local", "Local"},
    {"anthropic", "Anthropic"},
    {"google", "Gemini"},
    {"openai", "OpenAI"},
}};

// Each reason may name the provider as "{provider}". "unknown" is not here: its reason depends on
// whether the provider is one of the four known ones.
constexpr std::pair<std::string_view, std::string_view> kReasons[] = {
    {"wall_clock_exceeded", "this run took too long to finish"},
    {"token_budget_exceeded", "this run reached its resource budget before finishing"},
    {"no_output", "I didn't get a response"},
    {"max_turns_exhausted", "this took too many steps to finish"},
    {"incomplete_json_length", "the answer ran out of room before it finished"},
    {"incomplete_text_length", "the answer ran out of room before it finished"},
    {"context_budget_exceeded", "the request was too long for the local model"},
    {"context_window_exceeded", "the conversation grew too long to finish"},
    {"local_capacity_exhausted", "the local model was busy and could not finish this request"},
    {"local_queue_timeout", "the local model was busy and couldn't start in time"},
    {"chat_timeout", "chat took too long"},
    {"chat_pipeline_unavailable", "the chat pipeline isn't ready yet"},
    {"provider_unavailable", "{provider} is having trouble right now"},
    {"provider_response_invalid",
     "{provider}'s response didn't match the expected shape — try rephrasing or asking something more specific."},
    {"network_unreachable", "I couldn't reach the network"},
    {"provider_request_rejected", "the provider refused a request tarn sent; this is a defect in tarn"},
    {"provider_quota_exceeded", "your {provider} quota is spent"},
    {"model_not_found", "{provider} doesn't offer this model to this key"},
    {"provider_key_invalid", "your {provider} key didn't validate"},
    {"provider_key_missing", "{provider} needs credentials before it can read your screen descriptions"},
    {"sha256_mismatch", "local model setup could not be verified"},
    {"archive_path_traversal", "local model setup could not be verified"},
    {"cuda_runtime_incomplete", "local model setup could not be verified"},
    {"unsupported_model", "this local model is not supported"},
    {"host_unfit", "this computer doesn't meet the local model's requirements"},
    {"unsupported_platform", "this machine is not supported for local model setup"},
    {"local_endpoint_contract_failed", "The configured endpoint did not respond in the expected format."},
    {"local_endpoint_unreachable", "The inference endpoint you configured could not be reached."},
    {"local_server_unhealthy", "the local model isn't responding"},
    {"local_model_loading", "the local model is starting up"},
    {"local_model_not_ready", "the local model is starting up"},
    {"local_model_installing", "local model setup is finishing"},
    {"install_busy", "local model setup is already running"},
    {"model_missing", "local model setup is not finished"},
    {"binary_missing", "local model setup is not finished"},
    {"local_model_missing", "local model setup is not finished"},
    {"local_artifact_proof_unavailable", "local provider files could not be verified"},
    {"gpu_probe_failed", "local GPU check couldn't finish"},
    {"gpu_unavailable", "local models need GPU acceleration on this computer"},
    {"ram_insufficient", "the local model needs more memory than this machine has"},
    {"thinking_engine_not_chosen", "no thinking engine is chosen yet"},
};

// The pointer leads into the constant table, so it stays valid after the return. The loop must
// bind by reference for that; with a copy, the address would be that of a loop variable. A null
// result doubles as the answer to whether the provider is known.
const std::string_view* known_display_name(std::string_view provider) {
  for (const auto& [name, display] : kProviderNames) {
    if (name == provider) return &display;
  }
  return nullptr;
}

// Copies the text between slots and puts the name in place of each slot. For "your {provider}
// quota is spent" and "Gemini", the slot is found at 5, "your " and the name are added, `at`
// becomes 5 + 10 = 15, and the tail " quota is spent" follows.
std::string with_provider(std::string_view reason, std::string_view display) {
  constexpr std::string_view kSlot = "{provider}";
  std::string out;
  std::size_t at = 0;
  // The search goes on in `reason` and not in the output, so a name that itself contained the slot
  // text would not be expanded again.
  for (std::size_t slot = reason.find(kSlot); slot != std::string_view::npos; slot = reason.find(kSlot, at)) {
    out += reason.substr(at, slot - at);
    out += display;
    at = slot + kSlot.size();
  }
  // Adds the whole reason when it has no slot. When the slot comes last, `at` equals the length,
  // for which substr gives an empty text and does not throw.
  out += reason.substr(at);
  return out;
}

}  // namespace

std::string provider_display_name(std::string_view provider) {
  if (const auto* display = known_display_name(provider)) return std::string(*display);
  return std::string(provider);
}

std::string failure_reason(std::string_view code, std::string_view provider) {
  const std::string display = provider_display_name(provider);
  // With the provider "google" this gives "something went wrong with Gemini"; with a provider
  // outside the table it gives "chat had trouble", which names nobody.
  if (code == "unknown") {
    return known_display_name(provider) ? with_provider("something went wrong with {provider}", display)
                                        : std::string("chat had trouble");
  }
  // The first matching row wins, so a second row with the same code would never be reached.
  for (const auto& [known_code, reason] : kReasons) {
    if (known_code == code) return with_provider(reason, display);
  }
  return std::string(code);
}

}  // namespace tarnwick_core_tarn_client::handlers::chat
