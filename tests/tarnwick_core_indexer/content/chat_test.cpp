/*
 * Checks the chunk rendered for each known kind of chat record, and that an unknown or missing
 * kind yields none.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// An owner's text is trimmed, but a task keeps its spaces, as in "*[scout spawned:  look ]*".
// Missing values leave the punctuation in place. The kind itself is trimmed but case counts, so
// "Owner_message" gives nothing.
const RenderCase kCases[] = {
    {"every known kind",
     "{\"kind\":\" owner_message \",\"text\":\"  Hi there \"}\n"
     "{\"kind\":\"tarn_message\"}\n"
     "{\"kind\":\"tarn_message\",\"text\":\"Olá, tudo bem?\"}\n"
     "{\"kind\":\"chat_error\",\"reason\":\"timeout\"}\n"
     "{\"kind\":\"chat_error\"}\n"
     "{\"kind\":\"talent_spawned\",\"name\":\"scout\",\"task\":\" look \"}\n"
     "{\"kind\":\"talent_errored\",\"name\":\"scout\"}\n"
     "{\"kind\":\"talent_finished\",\"name\":\"scout\",\"summary\":{\"n\":1.0}}\n"
     "{\"kind\":\"tarn_chat_request\",\"summary\":\"\",\"message\":\"Go\"}\n"
     "{\"kind\":\"tarn_chat_request\",\"summary\":\"Plan\"}\n",
     {"**Owner** Hi there", "**Tarn**", "**Tarn** Olá, tudo bem?", "*[chat trouble: timeout]*",
      "*[chat trouble: ]*", "*[scout spawned:  look ]*", "*[scout errored: ]*", "*[scout finished: {\"n\":1.0}]*",
      "[tarn]\nGo", "[tarn] Plan"}},
    {"unknown kinds", "{\"kind\":\"other\"}\n{\"kind\":5}\n{}\n{\"kind\":\"Owner_message\"}\n", {}},
};

TEST(Chat, Renders) { tarnwick_test::expect_render_cases(6, "20250301/chat/abc/chat.jsonl", "chat", kCases); }

}  // namespace
