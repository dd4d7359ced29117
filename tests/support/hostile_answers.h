// Journal answers whose HTTP framing no sound server sends, for the transport's tests and the
// end-to-end ones: framing that floods past its bound (a head line, a chunk-size line's
// extension, a trailer section) and framing the HTTP parser refuses outright. Each is served
// verbatim by the fake journal server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_journal_server.h"

namespace tarnwick_test {

struct HostileAnswer {
  std::string name;
  Reply reply;
};

// The floods send at least `flood_bytes` of framing (in whole pieces of at most 4 KiB) before the
// answer goes on; each ends in a body of "{}", so a reader that holds all of it reads a sound
// answer.
inline std::vector<HostileAnswer> framing_floods(std::uint64_t flood_bytes) {
  const std::string letters(4096, 'b');
  const std::string trailer_field = "X-Pad: " + std::string(91, 'c') + "\r\n";
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  return {
      {"a head line",
       Reply::bytes({.before = "HTTP/1.1 200 OK\r\nX-Pad: ",
                     .flood = letters,
                     .flood_bytes = flood_bytes,
                     .after = "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"})},
      {"a chunk extension",
       Reply::bytes({.before = chunked_head + "2;a=",
                     .flood = letters,
                     .flood_bytes = flood_bytes,
                     .after = "\r\n{}\r\n0\r\n\r\n"})},
      {"trailer fields",
       Reply::bytes({.before = chunked_head + "2\r\n{}\r\n0\r\n",
                     .flood = trailer_field,
                     .flood_bytes = flood_bytes,
                     .after = "\r\n"})},
  };
}

// Framing the parser refuses at once.
inline std::vector<HostileAnswer> malformed_framings() {
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  return {
      {"a 20-hex-digit chunk size", Reply::bytes({.before = chunked_head + "10000000000000000002\r\n{}\r\n0\r\n\r\n"})},
      {"a length past 64 bits",
       Reply::bytes({.before = "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551617\r\n\r\n{}"})},
      {"chunk data without its CRLF", Reply::bytes({.before = chunked_head + "2\r\n{}XY0\r\n\r\n"})},
      {"a status line that is not HTTP", Reply::bytes({.before = "HTTQ/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"})},
  };
}

}  // namespace tarnwick_test
