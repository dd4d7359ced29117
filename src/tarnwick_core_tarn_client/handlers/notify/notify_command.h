// `tarn notify`: one notification event for the event bus, built from the words as one line of
// hand-quoted ASCII JSON and handed to the notification sink. Its words are read by the kit's
// classic reader over its record of the command table; no journal request, no environment, no
// standard input.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_notify_command_rs {

// What `tarn notify --help` prints, and what a usage error prints before its error line.
inline constexpr std::string_view kNotifyHelp =
    "usage: tarn notify [-h] [--title TITLE] [--icon ICON] [--event EVENT]\n"
    "                  [--action ACTION] [--facet FACET] [--app APP]\n"
    "                  [--badge BADGE] [--auto-dismiss AUTO_DISMISS] [--no-dismiss]\n"
    "                  [-v] [-d]\n"
    "                  message [message ...]\n"
    "\n"
    "Send a notification via vazevuzu\n"
    "\n"
    "positional arguments:\n"
    "  message               notification message text\n"
    "\n"
    "options:\n"
    "  -h, --help            show this help message and exit\n"
    "  --title TITLE         notification title\n"
    "  --icon ICON           Lucide icon name (default: mailbox)\n"
    "  --event EVENT         event name (default: show)\n"
    "  --action ACTION       URL path to open on click\n"
    "  --facet FACET         facet context\n"
    "  --app APP             source app name\n"
    "  --badge BADGE         badge text or number\n"
    "  --auto-dismiss AUTO_DISMISS\n"
    "                        auto-dismiss after N milliseconds\n"
    "  --no-dismiss          make notification non-dismissible\n"
    "  -v, --verbose         Enable verbose output\n"
    "  -d, --debug           Enable debug logging\n";

CommandOutput notify(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_notify_command_rs
