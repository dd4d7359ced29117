// Why a chat turn failed, in words: the reason for the error code a cortex "error" event
// carries, naming the provider by its display name.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::handlers::chat {

// "Local", "Anthropic", "Gemini" or "OpenAI" for the four known providers; any other provider
// text as given.
std::string provider_display_name(std::string_view provider);

// The reason shown after "tarn: " for `code` (compared exactly); an unknown code is its own
// reason.
std::string failure_reason(std::string_view code, std::string_view provider);

}  // namespace tarnwick_core_tarn_client::handlers::chat
