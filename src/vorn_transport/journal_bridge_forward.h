// Forwarding one local request to the journal: one stream on the carrier, the request body sent
// from the local connection into it, and the journal's response written back, streamed as it
// arrives or collected and sent whole. Every failure becomes one local outcome: 502 "journal
// unreachable", 400 "bad request", a response cut short, or silence when the bridge stops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "vorn_core/http.h"
#include "vorn_transport/journal_bridge_request.h"

namespace vorn_transport::journal_bridge {

// The journal's content length as vorn_core::http::declared_length reads it (the headers' names
// lower-case, as parsed); none when it has none or it does not read.
std::optional<std::uint64_t> upstream_content_length(const vorn_core::http::Headers& headers);

// The head written to the local client: status line, the headers, "content-length" when one is
// given, "connection: close", blank line.
std::string response_head_bytes(std::uint16_t status, const vorn_core::http::Headers& headers,
                                 std::optional<std::uint64_t> content_length);

boost::asio::awaitable<void> forward_request(boost::asio::ip::tcp::socket& socket, ReadRequest request,
                                             vorn_core::bridge::Headers headers, bool stream_mode,
                                             const BridgeRuntime& runtime, ShutdownSignal& shutdown);

}  // namespace vorn_transport::journal_bridge
