/*
 * Runs an import in two steps: the media is staged, then processing is started from what the stage
 * reply says. A file visible here is uploaded, and any other path is sent as text. A duplicate
 * ends the run after staging, with nothing started. Failures before and after staging are worded
 * differently, because after it the user must learn that the media is already staged. The stage
 * reply is passed on whole, as it supplies the path, the timestamp and part of the JSON output.
 */
#include "tarnwick_core_tarn_client/handlers/import/import_command.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/decode.h"
#include "tarnwick_core_tarn_client/handlers/import/import_reply.h"
#include "tarnwick_core_tarn_client/handlers/import/import_scan.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::import {
namespace {

// The import's three requests: the media staged by upload (an upload is always a POST) or by
// path, then the import started.
constexpr std::string_view kSavePath = "/app/import/api/save";
const kit::Route kSaveByPath{.method = ZudevoMethod::Post, .path = "/app/import/api/save-path"};
const kit::Route kStart{.method = ZudevoMethod::Post, .path = "/app/import/api/start"};
constexpr std::string_view kNotQueuedUnreadable = "couldn't read journal response";

using StageFields = std::vector<std::pair<std::string, std::string>>;

// Adds no newline of its own; the text passed in has to end with one.
CommandOutput failure_output(std::string text) {
  return CommandOutput{.stdout_text = "", .stderr_text = std::move(text), .exit_code = 1};
}

// "~" and "~/rest" from the environment's HOME only; every other word as typed.
std::string expand_media(const std::string& media, const std::map<std::string, std::string>& env) {
  const auto home = env.find("HOME");
  // Without HOME even "~" stays as typed; no other source for the home directory is tried.
  if (home == env.end()) return media;
  if (media == "~") return home->second;
  // Both characters of "~/" are cut, because joining a part that begins with a slash would replace
  // the home directory. With HOME "/home/u", "~/a.zip" becomes "/home/u/a.zip".
  if (media.starts_with("~/")) return (std::filesystem::path(home->second) / media.substr(2)).string();
  return media;
}

// An absent option and one of white space only are treated alike: no field is sent. Otherwise the
// trimmed text goes out, so " work " is sent as "work".
void add_trimmed(StageFields& fields, std::string_view name, const std::optional<std::string>& value) {
  if (!value) return;
  const std::string_view trimmed = tarnwick_core_support::trim_unicode_white_space(*value);
  if (!trimmed.empty()) fields.emplace_back(std::string(name), std::string(trimmed));
}

StageFields stage_fields(const ImportRequest& request, std::string client_item_id) {
  StageFields fields{{"client_item_id", std::move(client_item_id)}};
  add_trimmed(fields, "facet", request.facet);
  add_trimmed(fields, "setting", request.setting);
  add_trimmed(fields, "source_hint", request.source);
  // Fields hold text only, so the flag is the word "true" when set and is left out when not.
  if (request.deterministic_only) fields.emplace_back("deterministic_only", "true");
  return fields;
}

// The file's bytes go up as a stream; a read failure during the upload is the file's error,
// not the transport's.
[[nodiscard]] std::expected<JsonValue, ImportFailure> stage_by_upload(HttpTransport& transport, const FileProvider& files,
                                                                      const std::string& path, StageFields fields) {
  // Opening comes first, so a file that cannot be opened is reported without any request.
  auto opened = files.open_stream(path);
  if (!opened) return std::unexpected(ImportFailure::read_failed(opened.error()));
  // The stream is shared with the upload, which is moved away below; this copy of the pointer is
  // what lets failure() be asked afterwards.
  const std::shared_ptr<FileStream> stream = std::move(*opened);
  // Only the last part of the path is sent as the file name. The data member stays empty because
  // the bytes come from the stream.
  ZudevoUpload upload{
      .path = std::string(kSavePath),
      .fields = std::move(fields),
      .files = {UploadFile{
          .field_name = "file",
          .file_name = std::filesystem::path(path).filename().string(),
          .data = "",
          .content_type = "application/octet-stream",
          .stream = stream,
      }},
      .timeout_class = TimeoutClass::Upload,
  };
  const auto outcome = transport.upload(std::move(upload));
  // Ask the stream before reading the outcome, or a disk error would show up as a transport
  // failure. If the upload did bring an answer, that answer counts.
  if (!outcome && stream->failure()) return std::unexpected(ImportFailure::read_failed(*stream->failure()));
  return read_import_reply(outcome);
}

[[nodiscard]] std::expected<JsonValue, ImportFailure> stage_by_path(HttpTransport& transport, const std::string& path,
                                                                    const StageFields& fields) {
  JsonValue body = JsonValue::object();
  // The same fields as in the upload become members of a JSON object, so the deterministic_only
  // value is the text "true" here as well.
  for (const auto& [name, value] : fields) body[name] = value;
  body["path"] = path;
  return read_import_reply(transport.request(ZudevoRequest{.path = kSaveByPath.path,
                                                           .body = std::move(body),
                                                           .method = kSaveByPath.method,
                                                           .timeout_class = TimeoutClass::Standard}));
}

// Null stands for both a missing member and one that is not a string. The pointer leads into the
// object and is valid only while that object lives unchanged.
const std::string* string_member(const JsonValue& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

const std::string* non_empty_string_member(const JsonValue& object, std::string_view key) {
  const std::string* text = string_member(object, key);
  return text != nullptr && !text->empty() ? text : nullptr;
}

// Either sign is enough: a status of "duplicate", or the advice not to start whatever the status
// says.
bool is_duplicate(const JsonValue& reply) {
  const std::string* status = string_member(reply, "status");
  const std::string* action = string_member(reply, "recommended_action");
  return (status != nullptr && *status == "duplicate") || (action != nullptr && *action == "do_not_start");
}

std::string duplicate_line(const JsonValue& reply) {
  const auto duplicate = reply.find("duplicate");
  // Without a "duplicate" object, or with a state other than the two below, the general line at
  // the end is used.
  if (duplicate != reply.end() && duplicate->is_object()) {
    const std::string* state = string_member(*duplicate, "state");
    if (state != nullptr && *state == "staged") {
      const std::string* import_id = string_member(*duplicate, "import_id");
      return fmt::format("tarn import: already staged as {}; skipping\n", import_id ? *import_id : "unknown");
    }
    if (state != nullptr && *state == "imported") {
      const std::string* imported_at = string_member(*duplicate, "imported_at");
      const auto count = duplicate->find("entry_count");
      // The count is left out only when missing or null; a count of 0 still prints " (0 entries)".
      const std::string count_part = count != duplicate->end() && !count->is_null()
                                         ? fmt::format(" ({} entries)", json_member_text(*count))
                                         : "";
      return fmt::format("tarn import: already imported on {}{}; skipping\n",
                         imported_at ? *imported_at : "unknown date", count_part);
    }
  }
  return "tarn import: duplicate import; skipping\n";
}

// The lead and the message share the first line; a detail, when present, gets a second line with
// its own prefix.
std::string failed_lines(std::string_view lead, const ImportFailure::Failed& failed) {
  std::string text = fmt::format("{}{}\n", lead, failed.message);
  if (failed.detail) text.append(fmt::format("tarn import: {}\n", *failed.detail));
  return text;
}

CommandOutput stage_failure(const ImportFailure& failure) {
  if (std::holds_alternative<ImportFailure::Unreachable>(failure.kind)) {
    return failure_output("tarn import: couldn't reach the journal. Start it with 'journal up' and retry.\n");
  }
  if (std::holds_alternative<ImportFailure::Unreadable>(failure.kind)) {
    return failure_output("tarn import: couldn't read journal response\n");
  }
  // The two checks above must come first: std::get throws for any other kind, so a new kind of
  // failure needs its own branch.
  return failure_output(
      failed_lines("tarn import: failed to stage import: ", std::get<ImportFailure::Failed>(failure.kind)));
}

// Used once staging has succeeded, so the lead names what was staged before giving the reason.
CommandOutput not_queued(const std::string& label, const ImportFailure& failure) {
  const std::string lead = fmt::format("tarn import: staged {} but processing was not queued: ", label);
  if (std::holds_alternative<ImportFailure::Unreachable>(failure.kind)) {
    return failure_output(lead + "couldn't reach the journal\n");
  }
  if (std::holds_alternative<ImportFailure::Unreadable>(failure.kind)) {
    return failure_output(fmt::format("{}{}\n", lead, kNotQueuedUnreadable));
  }
  return failure_output(failed_lines(lead, std::get<ImportFailure::Failed>(failure.kind)));
}

// The timestamp sent with the start request: the option's when given (and then only when not
// empty), else the stage reply's.
std::optional<std::string> start_timestamp(const ImportRequest& request, const JsonValue& stage) {
  if (request.timestamp) {
    // An option given as empty text does not fall back to the reply's timestamp, so processing is
    // not started.
    if (request.timestamp->empty()) return std::nullopt;
    return *request.timestamp;
  }
  if (const std::string* timestamp = non_empty_string_member(stage, "timestamp")) return *timestamp;
  return std::nullopt;
}

CommandOutput start_processing(const CommandInvocation& invocation, const ImportRequest& request,
                               const JsonValue& stage) {
  // The label is for messages only and may be an empty path from the reply, while the path sent on
  // must not be empty. The media as typed steps in when the reply has no text path.
  const std::string* reply_path = string_member(stage, "path");
  const std::string label = reply_path != nullptr ? *reply_path : request.media;
  const std::string* staged_path = non_empty_string_member(stage, "path");
  const std::optional<std::string> timestamp = start_timestamp(request, stage);
  // The start request needs both values, so without them it is not sent and the failure is
  // reported as an unreadable response.
  if (staged_path == nullptr || !timestamp) return not_queued(label, {ImportFailure::Unreadable{}});

  JsonValue body = JsonValue::object();
  body["path"] = *staged_path;
  body["timestamp"] = *timestamp;
  body["force"] = request.force;
  auto start = read_import_reply(invocation.transport.request(ZudevoRequest{
      .path = kStart.path,
      .body = std::move(body),
      .method = kStart.method,
      .timeout_class = TimeoutClass::Standard,
  }));
  if (!start) return not_queued(label, start.error());
  const std::string* task_id = non_empty_string_member(*start, "task_id");
  // A start reply without a task id does not count as queued, even though the request itself went
  // through.
  if (task_id == nullptr) return not_queued(label, {ImportFailure::Unreadable{}});

  if (request.json) {
    JsonValue summary = JsonValue::object();
    summary["status"] = "queued";
    // Using at() is fine here because staged_path was found above; a missing path would throw.
    summary["path"] = stage.at("path");
    // This is the stage reply's timestamp, or null, even when the option's own timestamp was sent
    // with the start request.
    summary["timestamp"] = stage.contains("timestamp") ? stage.at("timestamp") : JsonValue(nullptr);
    summary["save"] = stage;
    summary["start"] = *start;
    return CommandOutput{.stdout_text = sorted_json_compact_ascii(summary) + "\n"};
  }
  std::string text = fmt::format("staged {}\n", *staged_path);
  // The timestamp line also shows the reply's value and is left out when the reply has none.
  if (const std::string* shown = non_empty_string_member(stage, "timestamp")) {
    text.append(fmt::format("timestamp {}\n", *shown));
  }
  text.append(fmt::format("queued processing task {}\n", *task_id));
  return CommandOutput{.stdout_text = std::move(text)};
}

}  // namespace

CommandOutput import_top_level(const CommandInvocation& invocation) {
  auto scanned = scan_import_words(invocation);
  // The scan yields either a finished answer, returned as it is, or a request to carry out.
  if (auto* answer = std::get_if<CommandOutput>(&scanned)) return std::move(*answer);
  const ImportRequest& request = std::get<ImportRequest>(scanned);

  std::string client_item_id =
      invocation.client_item_id != nullptr ? invocation.client_item_id->client_item_id() : std::string(32, '0');
  const std::string path = expand_media(request.media, invocation.env);
  StageFields fields = stage_fields(request, std::move(client_item_id));
  // A directory, a path not found here or a run without a file provider takes the other way: the
  // path is sent for the journal to resolve.
  const bool upload = invocation.files != nullptr && invocation.files->is_file(path);
  // Only one branch runs, so moving the fields into the upload leaves the other branch's use of
  // them intact.
  auto stage = upload ? stage_by_upload(invocation.transport, *invocation.files, path, std::move(fields))
                      : stage_by_path(invocation.transport, path, fields);
  if (!stage) return stage_failure(stage.error());

  // This check must stand before the start, which would otherwise queue the same media again. With
  // --json the stage reply is printed bare, without the summary object of a queued import.
  if (is_duplicate(*stage)) {
    if (request.json) return CommandOutput{.stdout_text = sorted_json_compact_ascii(*stage) + "\n"};
    return CommandOutput{.stdout_text = duplicate_line(*stage)};
  }
  return start_processing(invocation, request, *stage);
}

}  // namespace tarnwick_core_tarn_client::handlers::import
