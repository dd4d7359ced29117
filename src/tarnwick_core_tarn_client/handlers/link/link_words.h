// How the link commands read their words (kit::read_classic_args): an option's value may not
// begin with "-" (a whole-number option's may: a negative number), and a word no option takes is
// reported only after the command's own checks (help, then a missing required option).
#pragma once

#include "tarnwick_core_tarn_client/kit/classic_args.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs {

inline constexpr kit::ClassicRules kLinkWordRules{.unknown_words = kit::UnknownWords::FirstKept,
                                                  .dashed_values = kit::DashedValues::WholeNumbersOnly};

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs
