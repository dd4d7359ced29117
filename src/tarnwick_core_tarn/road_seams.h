// Which of the front end's seam objects each native road hands on. Every road gets the
// transport, the file, build-identity and client-item-id providers, standard input (read only if
// the command asks), the live stdout of waiting commands, and the front end's clock as the
// fallback clock (for handlers that time or wait on the journal); `tarn chat` also gets the
// clock itself and the chat event source, `tarn notify` the notification sink.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client_cli/classify.h"
#include "tarnwick_core_tarn_client_cli/dispatch.h"

namespace tarnwick_core_tarn {

// The seam objects the front end builds once per invocation.
struct FrontEndSeams {
  tarnwick_core_tarn_client::HttpTransport& transport;
  const tarnwick_core_tarn_client::Clock& clock;
  tarnwick_core_tarn_client::ChatEventSource& chat_events;
  const tarnwick_core_tarn_client::FileProvider& files;
  const tarnwick_core_tarn_client::BuildIdentityProvider& build_identity;
  tarnwick_core_tarn_client::ClientItemIdProvider& client_item_id;
  tarnwick_core_tarn_client::NotificationSink& notifications;
  tarnwick_core_tarn_client::StdinProvider& stdin_source;
  tarnwick_core_tarn_client::StdoutSink& live_stdout;
};

tarnwick_core_tarn_client_cli::CommandSeams road_seams(const tarnwick_core_tarn_client_cli::EvaluatedArgs& road,
                                                       const FrontEndSeams& all);

}  // namespace tarnwick_core_tarn
