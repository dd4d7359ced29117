// Files the commands send, end to end: only a regular file is read, so a FIFO or a device is
// refused before any request; a file whose size reads 0 or says nothing (procfs, sysfs) is read
// to its end and sent with its true length; a file whose bytes cannot be read fails with the read's error and is
// never sent short or empty.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "call_exchange.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

struct Served {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;

  Served() {
    server.write_port_file(home.journal);
    server.on("GET", "/app/support/api/config", Reply::json(200, {{"enabled", true}}));
    server.on("POST", "/app/support/api/draft", Reply::json(200, Json::object()));
    server.on("POST", "/app/support/api/tickets/7/attachments", Reply::json(200, {{"id", 1}}));
    server.on("POST", "/app/import/api/save", Reply::json(200, {{"path", "/j/x"}, {"timestamp", "t"}}));
    server.on("POST", "/app/import/api/save-path", Reply::json(200, {{"path", "/j/x"}, {"timestamp", "t"}}));
    server.on("POST", "/app/import/api/start", Reply::json(200, {{"task_id", "t-1"}}));
  }

  tarnwick_test::ProcessResult tarn(std::vector<std::string> words) const {
    words.insert(words.begin(), "__tarnwick_identity=tarn");
    return tarnwick_test::run_tarnwick({.args = std::move(words), .env = home.env(), .time_limit = 60s});
  }

  // The data of every file part the server received.
  std::vector<std::string> uploaded() const {
    std::vector<std::string> data;
    for (const auto& request : server.requests()) {
      for (const auto& part : request.parts) {
        if (part.filename) data.push_back(part.data);
      }
    }
    return data;
  }
};

TEST(UserFiles, AttachRefusesWhatIsNotARegularFileBeforeAnyRequest) {
  tarnwick_test::TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    for (const char* mode : {"--yes", "--no-submit"}) {
      SCOPED_TRACE(path + " " + mode);
      Served served;
      const auto r = served.tarn({"call", "support", "attach", "7", path, mode});
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: file is not readable: " + path + "\n");
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_TRUE(served.server.requests().empty());
    }
  }
}

// procfs reports a size of 0 for files that have content: they go up with all of it.
TEST(UserFiles, FilesWithoutASizeAreSentWhole) {
  {
    Served served;
    const std::vector<std::string> words = {"call", "support", "attach", "7", "/proc/self/cmdline", "--yes"};
    const auto r = served.tarn(words);
    // The command line of the process that read the file: its own.
    std::string cmdline = tarnwick_test::tarnwick_binary() + '\0' + "__tarnwick_identity=tarn" + '\0';
    for (const std::string& word : words) cmdline += word + '\0';
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\n--- Attachment Review (ticket #7) ---\n  cmdline  (" + std::to_string(cmdline.size()) +
                         " bytes)\n--- End Review ---\n\nAttached: cmdline (id: 1)\n");
    EXPECT_EQ(served.uploaded(), std::vector<std::string>{cmdline});
  }
  {
    Served served;
    const auto r = served.tarn({"call", "support", "attach", "7", "/proc/cpuinfo", "--yes"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("(0 bytes)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Attached: cpuinfo (id: 1)\n"), std::string::npos) << r.out;
    const auto data = served.uploaded();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_TRUE(data[0].starts_with("processor")) << data[0].substr(0, 100);
  }
  {
    Served served;
    const auto r = served.tarn({"import", "/proc/self/status"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    const auto data = served.uploaded();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_TRUE(data[0].starts_with("Name:")) << data[0].substr(0, 100);
    EXPECT_NE(data[0].find("\nPid:"), std::string::npos);
  }
}

// sysfs reports a size of 4096 for files that hold a few bytes: they go up with their real bytes
// and their real length, by the file system's type.
TEST(UserFiles, PseudoFilesAreSentWithTheirRealLength) {
  for (const std::string& path : {std::string("/sys/devices/system/cpu/online"), std::string("/sys/class/net/lo/address")}) {
    SCOPED_TRACE(path);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
    const std::string name = std::filesystem::path(path).filename();
    std::string content;
    {
      std::ifstream file(path);
      content.assign(std::istreambuf_iterator<char>(file), {});
    }
    ASSERT_FALSE(content.empty());
    ASSERT_LT(content.size(), 4096u);
    {
      Served served;
      const auto r = served.tarn({"call", "support", "attach", "7", path, "--yes"});
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, "\n--- Attachment Review (ticket #7) ---\n  " + name + "  (" + std::to_string(content.size()) +
                           " bytes)\n--- End Review ---\n\nAttached: " + name + " (id: 1)\n");
      EXPECT_EQ(served.uploaded(), std::vector<std::string>{content});
    }
    {
      Served served;
      const auto r = served.tarn({"call", "support", "attach", "7", path, "--no-submit"});
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_NE(r.out.find("(" + std::to_string(content.size()) + " bytes)"), std::string::npos) << r.out;
    }
    {
      Served served;
      const auto r = served.tarn({"import", path});
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(served.uploaded(), std::vector<std::string>{content});
    }
  }
}

// /proc/self/mem opens, and its first read fails with EIO: the command reports that error and
// sends nothing.
TEST(UserFiles, AFileWhoseReadFailsIsNeverSent) {
  const std::string eio = "Input/output error (os error 5)";
  const struct {
    std::vector<std::string> words;
    std::string err;
    int code;
  } cases[] = {
      {{"call", "support", "attach", "7", "/proc/self/mem", "--yes"}, eio + "\n", 1},
      {{"call", "support", "attach", "7", "/proc/self/mem", "--no-submit"}, eio + "\n", 1},
      {{"import", "/proc/self/mem"}, "tarn import: failed to stage import: " + eio + "\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    Served served;
    const auto r = served.tarn(c.words);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_TRUE(served.uploaded().empty());
    for (const auto& request : served.server.requests()) EXPECT_NE(request.path, "/app/import/api/save");
  }
}

// `tarn import` sends only a regular file's bytes; any other path is named for the journal host
// to read, without a read here that could block.
TEST(UserFiles, ImportNamesWhatIsNotARegularFile) {
  tarnwick_test::TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    Served served;
    const auto r = served.tarn({"import", path});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(served.uploaded().empty());
    ASSERT_FALSE(served.server.requests().empty());
    EXPECT_EQ(served.server.requests()[0].path, "/app/import/api/save-path");
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
