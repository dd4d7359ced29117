// attach: files for a ticket, reviewed and confirmed first, each streamed from disk on its own
// upload so that no file is ever held whole; with --no-submit one file goes up as a draft.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn_client/decode.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::support {
namespace {


CommandOutput not_readable(const std::string& path) {
  return CommandOutput{.stderr_text = fmt::format("Error: file is not readable: {}\n", path), .exit_code = 2};
}

CommandOutput not_found(const std::string& path) { return kit::error_output("Error: file not found: " + path); }

// The last component when it is valid UTF-8, else the whole path as typed.
std::string shown_name(const std::string& path) {
  const std::string last = std::filesystem::path(path).filename().string();
  if (last.empty() || !tarnwick_core_support::utf8::is_valid(last)) return path;
  return last;
}

// A file that cannot be opened (or is no regular file: a FIFO, socket or device) is not
// readable; one that opened but whose bytes could not be read fails with the read's error, as a
// failed upload read does.
CommandOutput open_failure(const std::string& path, const IoError& error) {
  if (error.while_reading) return kit::error_output(error.describe());
  return not_readable(path);
}

// An existing file opened as a stream, or the outcome that ends the command.
[[nodiscard]] std::expected<std::shared_ptr<FileStream>, CommandOutput> open_existing(const CommandInvocation& invocation,
                                                                       const std::string& path) {
  if (invocation.files == nullptr || !invocation.files->exists(path)) return std::unexpected(not_found(path));
  auto stream = invocation.files->open_stream(path);
  if (!stream) return std::unexpected(open_failure(path, stream.error()));
  return std::shared_ptr<FileStream>(std::move(*stream));
}

struct UploadResult {
  std::expected<JsonValue, ZudevoError> reply;
  std::optional<IoError> read_failure;  // the file could not be read while it went up
};

// An upload is always a POST: a route with another method is a broken table, not a user's error.
UploadResult upload_file(HttpTransport& transport, kit::Route route,
                         std::vector<std::pair<std::string, std::string>> fields, const std::string& file_path,
                         std::shared_ptr<FileStream> stream) {
  tarnwick_core_support::check_invariant(route.method == ZudevoMethod::Post, "an upload's route is not a POST");
  ZudevoUpload upload{.path = std::move(route.path),
                      .fields = std::move(fields),
                      .files = {UploadFile{.field_name = "file", .file_name = shown_name(file_path), .stream = stream}},
                      .timeout_class = TimeoutClass::Upload};
  auto response = transport.upload(std::move(upload));
  if (!response && stream->failure()) return {std::unexpected(response.error()), stream->failure()};
  if (!response) return {std::unexpected(std::move(response.error())), std::nullopt};
  return {decode_response(*response), std::nullopt};
}

CommandOutput draft_upload(const CommandInvocation& invocation, const std::string& ticket_id,
                           const std::vector<std::string>& files) {
  if (files.size() > 1) return kit::error_output("Attach one file at a time when preparing a draft for review.");
  auto stream = open_existing(invocation, files[0]);
  if (!stream) return std::move(stream.error());
  const std::uint64_t size = (*stream)->size();
  UploadResult result = upload_file(invocation.transport, kDraft,
                                    {{"verb", "attach"}, {"ticket_id", ticket_id}}, files[0], std::move(*stream));
  if (result.read_failure) return kit::error_output(result.read_failure->describe());
  if (!result.reply) {
    if (result.reply.error().get_if<ZudevoError::Transport>() != nullptr) {
      return support_error_output(result.reply.error());
    }
    return kit::error_output(kit::detail_error_text(result.reply.error()));
  }
  const std::vector<std::string> lines = {
      "DRY RUN — nothing was sent. Re-run without --no-submit to upload this.",
      fmt::format("Attachment draft for ticket #{}: {} ({})", ticket_id, shown_name(files[0]), human_size(size)),
  };
  return kit::lines_output(lines);
}

}  // namespace

CommandOutput attach(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::attach>(invocation);
  if (!args) return std::move(args.error());
  const std::string& ticket_id = args->word(parameters::attach::ticket_id);
  const auto given_files = args->words_from(parameters::attach::files);
  const std::vector<std::string> files(given_files.begin(), given_files.end());

  // Files that exist must open (a directory, FIFO or device does not); missing ones are caught later.
  if (invocation.files != nullptr) {
    for (const std::string& path : files) {
      if (!invocation.files->exists(path)) continue;
      if (auto stream = invocation.files->open_stream(path); !stream) return open_failure(path, stream.error());
    }
  }
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  if (!submit_requested(*args, parameters::attach::submit)) return draft_upload(invocation, ticket_id, files);

  ReportLines report;
  report.out.push_back(fmt::format("\n--- Attachment Review (ticket #{}) ---", ticket_id));
  for (const std::string& path : files) {
    auto stream = open_existing(invocation, path);
    if (!stream) return std::move(stream.error());
    report.out.push_back(fmt::format("  {}  ({})", shown_name(path), human_size((*stream)->size())));
  }
  report.out.emplace_back("--- End Review ---\n");
  if (!args->flag(parameters::attach::yes)) {
    AnswerLines answers(invocation);
    if (auto refused = refused_consent(report, answers, "Upload these files?", "Cancelled — nothing was sent.")) {
      return std::move(*refused);
    }
  }
  const kit::Route route = kit::route<routes::attach>({.ticket_id = ticket_id});
  for (const std::string& file : files) {
    const std::string name = shown_name(file);
    auto stream = invocation.files->open_stream(file);
    if (!stream) {
      report.err.push_back(fmt::format("Skipped {}: {}", name, stream.error().describe()));
      continue;
    }
    UploadResult result = upload_file(invocation.transport, route, {}, file, std::move(*stream));
    if (result.read_failure) {
      report.err.push_back(fmt::format("Skipped {}: {}", name, result.read_failure->describe()));
    } else if (result.reply) {
      report.out.push_back(fmt::format("Attached: {} (id: {})", name, value_or_mark(kit::member(*result.reply, "id"))));
    } else if (result.reply.error().get_if<ZudevoError::Transport>() != nullptr) {
      return support_error_report(std::move(report), result.reply.error());
    } else {
      report.err.push_back(fmt::format("Skipped {}: {}", name, support_error_lines(result.reply.error()).front()));
    }
  }
  return report_output(report, 0);
}

}  // namespace tarnwick_core_tarn_client::handlers::support
