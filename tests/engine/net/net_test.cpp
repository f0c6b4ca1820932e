#include <engine/files.h>
#include <engine/net.h>
#include <engine/object.h>
#include <engine/routine.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "engine/net/net_test_support.h"
#include "support/temp_dir.h"

using namespace engine;
using backend::Endpoint;
using backend::Fault;
using backend::FaultMode;

namespace nettest {
namespace {

TEST(EscapeURL, KeepsOnlyUnreservedBytes) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain", "Google", "Google"},
      {"unreserved marks", "a-b_c.d~e", "a-b_c.d~e"},
      {"space", "1.0 beta", "1.0%20beta"},
      {"query delimiters", "a&b=c?d#e/f+g%", "a%26b%3Dc%3Fd%23e%2Ff%2Bg%25"},
      {"utf-8", "\xC3\xBC", "%C3%BC"},
      {"nul and controls", std::string("a\0\r\n", 4), "a%00%0D%0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeURL(c.in), c.out);
  }
}

TEST(BuildQuery, EscapesKeysAndValuesAndHidesSecretsOnRequest) {
  std::vector<QueryField> q{{"pid", "12"}, {"ver sion", "1 & 2"}, {"token", "abc", true}};
  EXPECT_EQ(BuildQuery(q), "pid=12&ver%20sion=1%20%26%202&token=abc");
  EXPECT_EQ(BuildQuery(q, true), "pid=12&ver%20sion=1%20%26%202&token=***");
}

using Requests = NetFixture;

TEST_F(Requests, ProjectRequestCarriesEscapedQueryAndSecretHeader) {
  const std::string version = "1.0 beta&x=y/\xC3\xBC";
  auto r = WebRequest::Get(Url(Endpoint::Project),
                           {{"pid", "12"}, {"platform", "Google"}, {"version", version}});
  r->SetRequestHeader("signature", kSignature, /*secret=*/true);
  Run(r);
  ASSERT_EQ(r->result(), WebResult::Success) << r->error();
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_TRUE(r->error().empty());
  EXPECT_EQ(nlohmann::json::parse(r->text()), SampleProject());

  auto seen = server->Received(Endpoint::Project);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].signatureMatched);
  EXPECT_EQ(seen[0].Param("pid"), "12");
  EXPECT_EQ(seen[0].Param("platform"), "Google");
  EXPECT_EQ(seen[0].Param("version"), version);
}

TEST_F(Requests, ProjectRequestFaultsAnswerWithStatusAndDetail) {
  struct Case {
    const char* name;
    std::optional<std::string> signature;
    std::vector<QueryField> query;
    long code;
    const char* statusText;
    const char* detail;
  } cases[] = {
      {"wrong signature",
       "not-it",
       {{"pid", "1"}, {"platform", "Google"}, {"version", "1"}},
       401,
       "HTTP/1.1 401 Unauthorized",
       "Invalid signature"},
      {"no signature",
       std::nullopt,
       {{"pid", "1"}, {"platform", "Google"}, {"version", "1"}},
       401,
       "HTTP/1.1 401 Unauthorized",
       "Missing signature header"},
      {"no version",
       kSignature,
       {{"pid", "1"}, {"platform", "Google"}},
       400,
       "HTTP/1.1 400 Bad Request",
       "Missing query key: version"},
      {"pid not a number",
       kSignature,
       {{"pid", "x"}, {"platform", "Google"}, {"version", "1"}},
       400,
       "HTTP/1.1 400 Bad Request",
       "pid is not a project id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = WebRequest::Get(Url(Endpoint::Project), c.query);
    if (c.signature) r->SetRequestHeader("signature", *c.signature, true);
    Run(r);
    EXPECT_EQ(r->result(), WebResult::ProtocolError);
    EXPECT_EQ(r->responseCode(), c.code);
    EXPECT_EQ(r->error(), c.statusText);
    auto doc = nlohmann::json::parse(r->text(), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << r->text();
    EXPECT_EQ(doc.value("detail", ""), c.detail);
  }
}

TEST_F(Requests, PostFormArrivesDecoded) {
  const std::string text = "Great & fun = yes \xC3\xBC +1";
  auto r = Run(WebRequest::PostForm(Url(Endpoint::Review), {{"rating", "4"}, {"text", text}}));
  ASSERT_EQ(r->result(), WebResult::Success) << r->error();
  EXPECT_EQ(nlohmann::json::parse(r->text()).value("message", ""), "Review added");
  auto seen = server->Received(Endpoint::Review);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].Param("rating"), "4");
  EXPECT_EQ(seen[0].Param("text"), text);
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(Requests, FaultyAnswersGiveTheirResultAndErrorText) {
  struct Case {
    const char* name;
    Fault fault;
    float timeout;
    WebResult result;
    const char* errorPart;  // empty: no error
    std::optional<std::string> text;
  } cases[] = {
      {"HTTP 500",
       {FaultMode::Fail},
       10,
       WebResult::ProtocolError,
       "HTTP/1.1 500 Internal Server Error",
       std::nullopt},
      {"garbage passes through",
       {FaultMode::Garbage},
       10,
       WebResult::Success,
       "",
       "<html><body>Service temporarily unavailable {{ not json"},
      {"empty body", {FaultMode::Empty}, 10, WebResult::Success, "", ""},
      {"huge declared body",
       {FaultMode::Huge, 0, 32u << 20, false},
       10,
       WebResult::DataProcessingError,
       "larger than the limit",
       ""},
      {"huge chunked body",
       {FaultMode::Huge, 0, 32u << 20, true},
       10,
       WebResult::DataProcessingError,
       "larger than the limit",
       ""},
      {"closed without an answer",
       {FaultMode::Close},
       10,
       WebResult::ConnectionError,
       "Empty reply from server",
       ""},
      {"closed mid-answer",
       {FaultMode::Partial},
       10,
       WebResult::ConnectionError,
       "transfer closed",
       ""},
      {"slower than the timeout",
       {FaultMode::Slow, 5000},
       0.3f,
       WebResult::ConnectionError,
       "timed out",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->SetFault(Endpoint::ServerTime, c.fault);
    auto r = WebRequest::Get(Url(Endpoint::ServerTime));
    r->SetTimeout(c.timeout);
    Run(r);
    EXPECT_EQ(r->result(), c.result) << r->error();
    if (*c.errorPart)
      EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
    else
      EXPECT_EQ(r->error(), "");
    if (c.text) {
      EXPECT_EQ(r->text(), *c.text);
    }
  }
}

TEST_F(Requests, ClosedPortIsAConnectionErrorWithCurlsText) {
  auto r = Run(WebRequest::Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"));
  EXPECT_EQ(r->result(), WebResult::ConnectionError);
  EXPECT_EQ(r->responseCode(), 0);
  EXPECT_NE(r->error().find("Couldn't connect to server"), std::string::npos) << r->error();
}

TEST_F(Requests, TimeEndpointsAnswerTheConfiguredClock) {
  backend::Clock clock;
  clock.fixed = *backend::ParseTime("2026-12-23 01:02:03") + std::chrono::nanoseconds(123456700);
  server->SetClock(clock);
  auto primary = Run(WebRequest::Get(Url(Endpoint::ServerTime)));
  EXPECT_EQ(primary->text(), "2026-12-23 01:02:03");
  auto backup = Run(WebRequest::Get(Url(Endpoint::BackupTime), {{"timeZone", "Europe/Amsterdam"}}));
  ASSERT_EQ(backup->result(), WebResult::Success) << backup->error();
  EXPECT_EQ(nlohmann::json::parse(backup->text()).value("dateTime", ""),
            "2026-12-23T02:02:03.1234567");
  auto unknown = Run(WebRequest::Get(Url(Endpoint::BackupTime), {{"timeZone", "Mars/Base"}}));
  EXPECT_EQ(unknown->responseCode(), 400);
}

TEST_F(Requests, RedirectsStayOnHttpAndNeverCarryASecretHeader) {
  // More hops than the default limit of 5.
  std::string chain = Url(Endpoint::ServerTime);
  for (int i = 0; i < 7; ++i)
    chain = Url(Endpoint::Redirect) + "?to=" + EscapeURL(chain);
  struct Case {
    const char* name;
    std::string to;
    bool secret;
    WebResult result;
    long code;
  } cases[] = {
      {"followed", Url(Endpoint::ServerTime), false, WebResult::Success, 200},
      {"to a file", "file:///etc/passwd", false, WebResult::ConnectionError, 302},
      {"too many hops", chain, false, WebResult::ProtocolError, 302},
      {"with a secret header", Url(Endpoint::Project), true, WebResult::ProtocolError, 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->ClearReceived();
    auto r = WebRequest::Get(Url(Endpoint::Redirect), {{"to", c.to}});
    if (c.secret) r->SetRequestHeader("signature", kSignature, true);
    Run(r);
    EXPECT_EQ(r->result(), c.result) << r->error();
    EXPECT_EQ(r->responseCode(), c.code);
  }
  EXPECT_TRUE(server->Received(Endpoint::Project).empty()) << "the secret header left";
}

TEST_F(Requests, DownloadWritesTheWholeFile) {
  testsupport::TempDir dir;
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 + 3);
  server->SetFile("clip.mp4", bytes);
  auto target = dir.path() / "velmarads" / "7" / "clip.mp4";
  auto r = Run(WebRequest::DownloadToFile(Url(Endpoint::Files) + "clip.mp4", target));
  ASSERT_EQ(r->result(), WebResult::Success) << r->error();
  EXPECT_TRUE(r->text().empty());
  EXPECT_EQ(ReadFile(target), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1)
      << "a temporary was left beside the file";
}

TEST_F(Requests, FailedDownloadLeavesNoFileAndKeepsAnOldOne) {
  server->SetFile("clip.mp4", std::string(100000, 'v'));
  struct Case {
    const char* name;
    Fault fault;
    std::string file;
    size_t cap;
    bool existing;
  } cases[] = {
      {"HTTP 500", {FaultMode::Fail}, "clip.mp4", 0, false},
      {"missing file", {}, "nothing.mp4", 0, false},
      {"closed mid-answer", {FaultMode::Partial}, "clip.mp4", 0, false},
      {"over the cap", {}, "clip.mp4", 1000, false},
      {"closed early over an old file", {FaultMode::Close}, "clip.mp4", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    auto target = dir.path() / "clip.mp4";
    if (c.existing) {
      ASSERT_TRUE(WriteFileAtomic(target, "old"));
    }
    server->SetFault(Endpoint::Files, c.fault);
    auto r = WebRequest::DownloadToFile(Url(Endpoint::Files) + c.file, target);
    r->def().maxBodyBytes = c.cap;
    Run(r);
    EXPECT_NE(r->result(), WebResult::Success);
    EXPECT_FALSE(r->error().empty());
    if (c.existing)
      EXPECT_EQ(ReadFile(target), "old");
    else
      EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
              c.existing ? 1 : 0)
        << "a temporary was left behind";
  }
}

TEST_F(Requests, CallbacksRunOnTheMainThreadInsideAFrame) {
  int calls = 0;
  std::thread::id thread;
  auto r = WebRequest::Get(Url(Endpoint::ServerTime));
  r->Send(net, [&](WebRequest& done) {
    ++calls;
    thread = std::this_thread::get_id();
    EXPECT_TRUE(done.isDone());
  });
  // The answer waits for a frame however long the worker has had it.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!net.WaitForActivity(std::chrono::milliseconds(20)) &&
         std::chrono::steady_clock::now() < end) {
  }
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(r->isDone());
  world.Step(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(thread, std::this_thread::get_id());
  world.Step(3);
  EXPECT_EQ(calls, 1) << "delivered once";
}

struct Fetcher : Component {
  std::string url;
  WebResult seen = WebResult::InProgress;
  std::string text;
  void Start() override { StartCoroutine(Fetch()); }
  Routine Fetch() {
    auto r = WebRequest::Get(url);
    r->Send(world());
    co_await r->Wait();
    seen = r->result();
    text = r->text();
  }
};

TEST_F(Requests, RoutineResumesWhenItsRequestIsDone) {
  server->SetFault(Endpoint::ServerTime, {FaultMode::Slow, 100});
  auto* f = world.CreateObject("Fetcher")->AddComponent<Fetcher>();
  f->url = Url(Endpoint::ServerTime);
  world.Step(1);
  EXPECT_EQ(f->seen, WebResult::InProgress);
  ASSERT_TRUE(StepUntil([&] { return f->seen != WebResult::InProgress; }));
  EXPECT_EQ(f->seen, WebResult::Success);
  EXPECT_FALSE(f->text.empty());
}

struct Asker : Component {
  int* calls = nullptr;
  int ownCalls = 0;
  std::shared_ptr<WebRequest> Ask(NetSystem& net, const std::string& url) {
    auto r = WebRequest::Get(url);
    r->Send(
        net, [this](WebRequest&) { ++*calls, ++ownCalls; }, this);
    return r;
  }
};

TEST_F(Requests, GoneOwnersAndDroppedRequestsGetNoCallback) {
  server->SetFault(Endpoint::ServerTime, {FaultMode::Slow, 150});
  enum class Ending { OwnerDestroyed, RequestReleased, Aborted };
  struct Case {
    const char* name;
    Ending ending;
  } cases[] = {
      {"owner destroyed", Ending::OwnerDestroyed},
      {"request released", Ending::RequestReleased},
      {"aborted", Ending::Aborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    GameObject* o = world.CreateObject("Asker");
    auto* asker = o->AddComponent<Asker>();
    asker->calls = &calls;
    auto r = asker->Ask(net, Url(Endpoint::ServerTime));
    switch (c.ending) {
      case Ending::OwnerDestroyed:
        world.Destroy(o);
        break;
      case Ending::RequestReleased:
        r.reset();
        break;
      case Ending::Aborted:
        r->Abort();
        EXPECT_TRUE(r->isDone());
        EXPECT_EQ(r->result(), WebResult::ConnectionError);
        EXPECT_EQ(r->error(), "Request aborted");
        break;
    }
    // A later request on the same worker proves the first one's answer has been dealt with.
    auto after = WebRequest::Get(Url(Endpoint::ServerTime));
    after->Send(net);
    ASSERT_TRUE(StepUntil([&] { return after->isDone() && net.pendingCount() == 0; }));
    EXPECT_EQ(calls, 0);
    if (c.ending == Ending::OwnerDestroyed) {
      EXPECT_EQ(r->result(), WebResult::Success) << "the request itself still completes";
    } else {
      world.Destroy(o);
      world.Step(1);
    }
  }
}

TEST_F(Requests, DroppedCallbackMayReleaseAnotherRequest) {
  server->SetFault(Endpoint::ServerTime, {FaultMode::Slow, 100});
  int calls = 0;
  auto inner = WebRequest::Get(Url(Endpoint::ServerTime));
  inner->Send(net, [&](WebRequest&) { ++calls; });
  auto outer = WebRequest::Get(Url(Endpoint::ServerTime));
  outer->Send(net, [&calls, inner](WebRequest&) { ++calls; });
  std::weak_ptr<WebRequest> watch = inner;
  inner.reset();
  // Dropping the outer callback releases the inner request, whose own bookkeeping then goes too.
  outer->Abort();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(net.pendingCount(), 0u);
  outer.reset();
  auto after = Run(WebRequest::Get(Url(Endpoint::ServerTime)));
  EXPECT_EQ(after->result(), WebResult::Success);
  EXPECT_EQ(calls, 0);
}

TEST_F(Requests, StoppingTheSystemEndsRequestsWithoutCallbacks) {
  server->SetFault(Endpoint::ServerTime, {FaultMode::Slow, 5000});
  std::shared_ptr<WebRequest> r;
  int calls = 0;
  {
    World other;
    NetSystem otherNet(other);
    r = WebRequest::Get(Url(Endpoint::ServerTime));
    r->Send(otherNet, [&](WebRequest&) { ++calls; });
    other.Step(2);
  }
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->result(), WebResult::ConnectionError);
  EXPECT_NE(r->error().find("aborted"), std::string::npos) << r->error();
  EXPECT_EQ(calls, 0);
  r->Abort();  // harmless once the system is gone
}

TEST_F(Requests, SecretsAreRedactedFromUrlAndErrorText) {
  const std::string secret = "t0p s3cret/+";
  const std::string port = std::to_string(ClosedPort());
  auto r = WebRequest::Get("http://user:pa55word@127.0.0.1:" + port + "/x",
                           {{"pid", "3"}, {"token", secret, true}});
  r->SetRequestHeader("signature", kSignature, true);
  EXPECT_EQ(r->url(), "http://***@127.0.0.1:" + port + "/x?pid=3&token=***");
  Run(r);
  EXPECT_EQ(r->result(), WebResult::ConnectionError);
  for (const std::string& hidden :
       {secret, EscapeURL(secret), std::string(kSignature), std::string("pa55word")})
    EXPECT_EQ(r->error().find(hidden), std::string::npos) << r->error();

  // A refusal names the request in a log line: with the secrets hidden there too.
  auto refused = WebRequest::Get("ftp://127.0.0.1/x", {{"token", secret, true}});
  refused->Send(net);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "ftp://127.0.0.1/x?token=***"));
  for (const LogLine& line : log.Lines())
    EXPECT_EQ(line.text.find(EscapeURL(secret)), std::string::npos) << line.text;
}

TEST_F(Requests, BadRequestsAreRefusedBeforeTheyLeave) {
  const std::string port = std::to_string(server->port());
  struct Case {
    const char* name;
    std::string url;
    std::vector<WebHeader> headers;
    const char* why;
  } cases[] = {
      {"ftp", "ftp://127.0.0.1:" + port + "/plx/project", {}, "scheme 'ftp' is not allowed"},
      {"file", "file:///etc/passwd", {}, "scheme 'file' is not allowed"},
      {"gopher", "gopher://127.0.0.1:" + port + "/", {}, "scheme 'gopher' is not allowed"},
      {"no scheme", "127.0.0.1:" + port + "/plx/project", {}, "scheme"},
      {"not a URL", "javascript:alert(1)", {}, "malformed URL"},
      {"line break in a header",
       Url(Endpoint::ServerTime),
       {{"X-A", "v\r\nEvil: 1"}},
       "holds a line break"},
      {"bad header name", Url(Endpoint::ServerTime), {{"Bad Name", "v"}}, "is not valid"},
      {"secret over plain http elsewhere",
       "http://prison-escape.invalid/plx/project",
       {{"signature", kSignature, true}},
       "goes only over https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    WebRequestDef def;
    def.url = c.url;
    def.headers = c.headers;
    auto r = WebRequest::Create(def);
    int calls = 0;
    EXPECT_FALSE(r->Send(net, [&](WebRequest&) { ++calls; }));
    EXPECT_TRUE(r->isDone()) << "refused without a transfer";
    EXPECT_EQ(r->result(), WebResult::ConnectionError);
    EXPECT_NE(r->error().find(c.why), std::string::npos) << r->error();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Web request refused"));
    EXPECT_EQ(calls, 0) << "the callback waits for a frame";
    world.Step(1);
    EXPECT_EQ(calls, 1);
  }
  EXPECT_TRUE(server->Received().empty());
}

TEST_F(Requests, OutOfRangeOptionsFallBackWithAWarning) {
  WebRequestDef def;
  def.url = Url(Endpoint::ServerTime);
  def.timeoutSeconds = -1;
  def.maxRedirects = 1000;
  auto r = Run(WebRequest::Create(def));
  EXPECT_EQ(r->result(), WebResult::Success) << r->error();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "timeout"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "redirect limit"));
  EXPECT_FALSE(r->Send(net)) << "a request goes once";
}

TEST(RequestsWithoutASystem, FailAtOnceWithAnErrorLine) {
  LogCapture log;
  World world;
  auto r = WebRequest::Get("http://127.0.0.1:1/");
  EXPECT_FALSE(r->Send(world));
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->result(), WebResult::ConnectionError);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no network system"));
}

TEST(TlsRequests, PeerIsVerified) {
  LogCapture log;
  World world;
  NetSystem net(world);
  testsupport::TempDir dir;
  // The certificates name 127.0.0.1 and localhost, so the second server's does not fit its host.
  std::unique_ptr<backend::ReferenceBackend> servers[2];
  for (int i = 0; i < 2; ++i) {
    backend::BackendDef def;
    def.tls = true;
    def.host = i == 0 ? "127.0.0.1" : "127.0.0.2";
    servers[i] = std::make_unique<backend::ReferenceBackend>(def);
    std::string error;
    ASSERT_TRUE(servers[i]->Start(&error)) << error;
    ASSERT_TRUE(
        WriteFileAtomic(dir.path() / (std::to_string(i) + ".pem"), servers[i]->CertificatePem()));
  }
  struct Case {
    const char* name;
    int server;
    bool trust;
    WebResult result;
    const char* errorPart;
  } cases[] = {
      {"unknown certificate", 0, false, WebResult::ConnectionError, "certificate"},
      {"trusted certificate", 0, true, WebResult::Success, ""},
      {"host not in the certificate", 1, true, WebResult::ConnectionError, "name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestDef d;
    d.url = servers[c.server]->Url(Endpoint::ServerTime);
    if (c.trust) d.caFile = dir.path() / (std::to_string(c.server) + ".pem");
    auto r = WebRequest::Create(d);
    r->Send(net);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!r->isDone() && std::chrono::steady_clock::now() < end) {
      net.WaitForActivity(std::chrono::milliseconds(20));
      world.Step(1);
    }
    EXPECT_EQ(r->result(), c.result) << r->error();
    EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
  }
}

}  // namespace
}  // namespace nettest
