/*
 * Fills one set of pointers per invocation, with extras chosen by the variant alternative the
 * parsed arguments hold. `FrontEndSeams` has reference members, so the addresses taken are those
 * of the underlying objects, which must outlive the returned seams.
 */
#include "tarnwick_core_tarn/road_seams.h"

namespace tarnwick_core_tarn {

namespace cli = tarnwick_core_tarn_client_cli;

cli::CommandSeams road_seams(const cli::EvaluatedArgs& road, const FrontEndSeams& all) {
  cli::CommandSeams seams{.transport = all.transport,
                          .fallback_clock = &all.clock,
                          .files = &all.files,
                          .build_identity = &all.build_identity,
                          .client_item_id = &all.client_item_id,
                          .stdin_source = &all.stdin_source,
                          .live_stdout = &all.live_stdout};
  if (std::holds_alternative<cli::Chat>(road)) {
    // The other roads keep the default here and have this same clock as `fallback_clock`.
    seams.clock = &all.clock;
    seams.chat_events = &all.chat_events;
  } else if (std::holds_alternative<cli::Notify>(road)) {
    seams.notifications = &all.notifications;
  }
  return seams;
}

}  // namespace tarnwick_core_tarn
