// `tarn link serve` in a real browser: headless Chromium signs in to the fake home through the
// gateway and uses it as its own pages would, then visits pages of other loopback origins that try
// to act on the home through the gateway with the user's session. Skipped when Chromium is absent.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "link_serve_rig.h"
#include "support/fake_journal_server.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;

constexpr const char* kChromium = "/usr/bin/chromium";

// The gateway's own page: fetch GET and POST, a sign-in whose redirect sets the session cookie, a
// form POST into a frame; it reports what it got to the home, then goes to the other origin's page.
std::string own_page(std::uint16_t other_port) {
  return fmt::format(R"(<!doctype html><html><body><iframe name="sink"></iframe>
<form id="form" method="POST" action="/form" target="sink"><input name="field" value="posted"></form>
<script>
(async () => {{
  const out = [];
  out.push(await (await fetch('/api/get')).text());
  out.push(await (await fetch('/api/post', {{method: 'POST', body: 'fetch-body'}})).text());
  out.push(await (await fetch('/login', {{method: 'POST', body: 'user=me'}})).text());
  const frame = document.querySelector('iframe');
  await new Promise(done => {{ frame.onload = done; document.getElementById('form').submit(); }});
  out.push(frame.contentDocument.body.textContent);
  await fetch('/report', {{method: 'POST', body: out.join('|')}});
  location.href = 'http://127.0.0.1:{}/attack';
}})();
</script></body></html>)",
                     other_port);
}

// A page of another origin: everything a page may make a browser send to the gateway, each one
// awaited (or given up after a while); on 127.0.0.1 it goes on to the same page on localhost, and
// there it reports to its own server that it is done.
std::string other_page(std::uint16_t gateway_port) {
  return fmt::format(R"(<!doctype html><html><body><script>
const gateway = 'http://127.0.0.1:{}';
const tag = location.hostname;
const settle = (promise) => Promise.race([promise.catch(() => null), new Promise(done => setTimeout(done, 3000))]);
const load = (element, attach) => settle(new Promise(done => {{ element.onload = element.onerror = done; attach(); }}));
(async () => {{
  await settle(fetch(gateway + '/evil/' + tag + '/fetch-post', {{method: 'POST', mode: 'no-cors', credentials: 'include', body: 'x'}}));
  await settle(fetch(gateway + '/evil/' + tag + '/cors-get', {{credentials: 'include'}}));
  await settle(fetch(gateway + '/evil/' + tag + '/cors-post', {{method: 'POST', credentials: 'include', body: 'x'}}));
  const image = new Image();
  await load(image, () => {{ image.src = gateway + '/evil/' + tag + '/img'; }});
  const script = document.createElement('script');
  await load(script, () => {{ script.src = gateway + '/evil/' + tag + '/script'; document.head.appendChild(script); }});
  const frame = document.createElement('iframe');
  frame.name = 'sink';
  document.body.appendChild(frame);
  const form = document.createElement('form');
  form.method = 'POST';
  form.action = gateway + '/evil/' + tag + '/form';
  form.target = 'sink';
  form.innerHTML = '<input name="a" value="1">';
  document.body.appendChild(form);
  await load(frame, () => form.submit());
  if (tag === '127.0.0.1') location.href = 'http://localhost:' + location.port + '/attack';
  else await fetch('/done');
}})();
</script></body></html>)",
                     gateway_port);
}

bool has_header(const LinkRequest& request, const std::string& name, const std::string& value) {
  return header_of(request, name) == std::optional<std::string>(value);
}

struct BrowserRun {
  bool finished = false;  // `done` held before the bound
  std::string said;       // the browser's stderr
};

// Runs headless Chromium on `url` until `done` holds, then ends it with its helper processes.
BrowserRun run_browser(const std::string& url, const std::function<bool()>& done) {
  // The browser keeps everything it makes in the test's own directory: its profile, and its
  // scratch directories (org.chromium.Chromium.*), which it makes under TMPDIR.
  tarnwick_test::TempDir own;
  const std::string profile = own.mkdir("profile");
  const std::string scratch = own.mkdir("tmp");
  // setsid: the browser and its helper processes form a group of their own, ended together.
  auto browser = std::make_unique<tarnwick_test::LiveProcess>(
      "/usr/bin/setsid",
      tarnwick_test::ProcessSpec{
          .args = {kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-quic",
                   "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile, url},
          .env = {{"PATH", "/usr/bin:/bin"}, {"HOME", profile}, {"TMPDIR", scratch}}});
  const pid_t group = browser->pid();
  // About 10 s on an idle machine; the bound only ends a hang, with room for a browser starting
  // on a host busy with a sanitizer suite.
  for (const auto until = std::chrono::steady_clock::now() + 240s;
       !done() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
  }
  BrowserRun run{.finished = done(), .said = {}};
  browser->signal(SIGTERM);
  (void)browser->wait_exit(10s);
  ::kill(-group, SIGKILL);
  run.said = browser->err();
  return run;
}

TEST(TarnLinkServeBrowser, OwnPagesWorkAndOtherOriginsReachNothing) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";

  tarnwick_test::FakeJournalServer other;  // serves the other origin's page on 127.0.0.1 and localhost
  tarnwick_test::FakeHome home;
  ServeRig rig(home, {{"127.0.0.1", home.tls_port()}});
  other.on("GET", "/done", tarnwick_test::Reply::raw(200, "done"));
  home.set_handler([&](const LinkRequest& request) {
    LinkReply reply;
    reply.headers = {{"Content-Type", "text/plain"}};
    if (request.target == "/start") {
      reply.headers = {{"Content-Type", "text/html"}};
      reply.body = own_page(other.port());
    } else if (request.target == "/api/get") {
      reply.body = "got-get";
    } else if (request.target == "/api/post") {
      reply.body = "got-post:" + request.body;
    } else if (request.target == "/login") {
      reply.status = 302;
      reply.headers = {{"Location", "https://home.vorn.internal/welcome"}, {"Set-Cookie", "sid=s3cret; Path=/; HttpOnly"}};
    } else if (request.target == "/welcome") {
      reply.body = "welcome:" + header_of(request, "cookie").value_or("<no cookie>");
    } else if (request.target == "/form") {
      reply.body = "form:" + request.body;
    } else {
      reply.body = "ok";
    }
    return reply;
  });
  auto serving = rig.start({"--direct"});
  ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();
  other.on("GET", "/attack", tarnwick_test::Reply::raw(200, other_page(rig.port), "text/html"));  // the port it got

  const auto done = [&] {
    for (const auto& request : other.requests()) {
      if (request.path == "/done") return true;
    }
    return false;
  };
  const BrowserRun run = run_browser(fmt::format("http://127.0.0.1:{}/start", rig.port), done);
  if (!run.finished) {
    std::string seen = "the home saw:";
    for (const auto& request : home.requests()) seen += " " + request.method + " " + request.target;
    seen += "\nthe other origin saw:";
    for (const auto& request : other.requests()) seen += " " + request.method + " " + request.path;
    FAIL() << "the pages never finished\n" << seen << "\nbrowser said:\n" << run.said;
  }

  const auto requests = home.requests();
  std::vector<std::string> targets;
  for (const auto& request : requests) targets.push_back(request.method + " " + request.target);
  SCOPED_TRACE(testing::PrintToString(targets));
  for (const auto& request : requests) EXPECT_FALSE(request.target.starts_with("/evil/")) << request.head;

  const auto find = [&](const std::string& target) -> const LinkRequest* {
    for (const auto& request : requests) {
      if (request.target == target) return &request;
    }
    return nullptr;
  };
  const LinkRequest* reported = find("/report");
  ASSERT_NE(reported, nullptr);
  EXPECT_EQ(reported->body, "got-get|got-post:fetch-body|welcome:sid=s3cret|form:field=posted");
  const LinkRequest* form = find("/form");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->method, "POST");
  EXPECT_TRUE(has_header(*form, "cookie", "sid=s3cret"));
  const LinkRequest* posted = find("/api/post");
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->body, "fetch-body");
  EXPECT_TRUE(has_header(*posted, "origin", fmt::format("http://127.0.0.1:{}", rig.port)) ||
              !header_of(*posted, "origin"));

  // Both other pages ran to their end: the localhost one reported done to its own server.
  std::size_t attack_pages = 0;
  for (const auto& request : other.requests()) attack_pages += request.path == "/attack" ? 1 : 0;
  EXPECT_EQ(attack_pages, 2u);

  serving->signal(SIGINT);
  EXPECT_EQ(serving->wait_exit(10s), std::optional<int>(0)) << serving->err();
}

// A chunked JSON answer that the home cuts before its last chunk reaches the page as a failed
// fetch, never as data; the same answer whole is data.
TEST(TarnLinkServeBrowser, ACutChunkedAnswerIsAFailedFetch) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";

  tarnwick_test::FakeHome home;
  ServeRig rig(home, {{"127.0.0.1", home.tls_port()}});
  const std::string chunks = "c\r\n{\"items\":[1,\r\n";
  home.set_handler([&](const LinkRequest& request) {
    LinkReply reply;
    reply.headers = {{"Content-Type", "text/html"}};
    reply.body = R"(<!doctype html><html><body><script>
const read = async (path) => {
  try {
    return 'data:' + await (await fetch(path)).text();
  } catch (e) {
    return 'failed:' + e.name;
  }
};
(async () => {
  const out = [await read('/api/whole'), await read('/api/cut')];
  await fetch('/report', {method: 'POST', body: out.join('|')});
})();
</script></body></html>)";
    if (request.target.starts_with("/api/")) {
      reply.framing = LinkReply::Framing::Written;
      reply.headers = {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
      reply.body = request.target == "/api/whole" ? chunks + "3\r\n2]}\r\n0\r\n\r\n" : chunks;
    } else if (request.target == "/report") {
      reply.body = "ok";
    }
    return reply;
  });
  auto serving = rig.start({"--direct"});
  ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();

  const auto report = [&]() -> std::optional<std::string> {
    for (const auto& request : home.requests()) {
      if (request.target == "/report" && request.complete) return request.body;
    }
    return std::nullopt;
  };
  const BrowserRun run = run_browser(fmt::format("http://127.0.0.1:{}/start", rig.port), [&] { return report().has_value(); });
  ASSERT_TRUE(run.finished) << "the page never reported\nbrowser said:\n" << run.said;
  EXPECT_EQ(report(), std::optional<std::string>(R"(data:{"items":[1,2]}|failed:TypeError)"));

  serving->signal(SIGINT);
  EXPECT_EQ(serving->wait_exit(10s), std::optional<int>(0)) << serving->err();
}

}  // namespace
}  // namespace tarnwick_tarn_test
