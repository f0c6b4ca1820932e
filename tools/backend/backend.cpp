/*
 * Runs a loopback HTTP or HTTPS server that stands in for the online services a game calls, with
 * faults that can be switched on per endpoint. Start checks the definition, binds the port and
 * hands the accept loop to a thread; Route sends each request to its handler. A handler records
 * the request, lets ApplyFault answer in its place, and only then validates and replies. Setters
 * may be called while serving, because they and the handlers share the definition, faults, files
 * and request log under one mutex. Stop wakes delayed answers, joins the thread and frees the
 * server, while the log, faults and files stay for a later Start.
 */
#include "tools/backend/backend.h"

#include <arpa/inet.h>
#include <engine/files.h>
#include <engine/log.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "tools/backend/tls.h"

namespace backend {
namespace {

constexpr int kDefaultSlowMs = 2000;
// 256 MiB, applied to files read from disk; files registered through SetFile are not measured
// against it.
constexpr size_t kMaxServedFile = size_t{256} << 20;
constexpr const char* kGarbage = "<html><body>Service temporarily unavailable {{ not json";

struct EndpointInfo {
  Endpoint endpoint;
  const char* name;
  const char* path;
};
// Entries must stand in the order of the Endpoint values, because EndpointName and EndpointPath
// index the table by the enum. The paths here only build URLs; Route holds its own patterns, so a
// changed path has to be changed in both places.
constexpr EndpointInfo kEndpoints[kEndpointCount] = {
    {Endpoint::Project, "project", "/plx/project"},
    {Endpoint::ServerTime, "time", "/utilities/getServerTime.php"},
    {Endpoint::BackupTime, "backup-time", "/api/Time/current/zone"},
    {Endpoint::Review, "review", "/review/add"},
    {Endpoint::Files, "files", "/files/"},
    {Endpoint::Redirect, "redirect", "/redirect"},
};

// Searched by value or by name and never indexed, so the order here is free.
constexpr std::pair<FaultMode, const char*> kModes[] = {
    {FaultMode::None, "none"},       {FaultMode::Slow, "slow"},       {FaultMode::Fail, "fail"},
    {FaultMode::Garbage, "garbage"}, {FaultMode::Empty, "empty"},     {FaultMode::Huge, "huge"},
    {FaultMode::Close, "close"},     {FaultMode::Partial, "partial"},
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for a negative char other than EOF, which
           // a byte above 127 can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Compares without an early exit, so the answer time tells nothing about the expected value.
bool SameSecret(std::string_view a, std::string_view b) {
  // A length mismatch sets a bit at the start that later ORs cannot clear, so a matching prefix
  // such as "ab" against "abc" still fails.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Keeps a requested name inside the served folder: with no slash and no leading dot, neither
// "../x" nor "a/b" nor a hidden file gets through. An empty name is refused too, which also makes
// front() valid.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
  });
}

void SetError(httplib::Response& res, int status, const std::string& detail) {
  res.status = status;
  res.set_content(nlohmann::json{{"detail", detail}}.dump(), "application/json");
}

// Gives the port in host byte order, to compare with the ports in the request. Other socket
// families, such as Unix sockets, yield -1 and so match no request.
int PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// The server library has no call to drop a connection unanswered; find the socket of this
// request by its two ports and shut it down, so whatever it writes afterwards goes nowhere.
bool DropConnection(const httplib::Request& req) {
  std::error_code ec;
  // Linux lists the open descriptors of the process here. Files and pipes drop out at getsockname,
  // and the listening socket at getpeername because it has no peer.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    int fd = std::atoi(it->path().filename().c_str());
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    // Both ports must agree in this direction. A client in the same process owns a socket with the
    // two swapped: for a server on 8080 and a client on 50000, only the server's end has 8080 as
    // local and 50000 as remote.
    if (PortOf(local) != req.local_port || PortOf(peer) != req.remote_port) continue;
    ::shutdown(fd, SHUT_RDWR);
    // The descriptor is shut down but not closed, since the library still owns it and closes it
    // later; closing it here could let the number be reused before then.
    return true;
  }
  return false;
}

}  // namespace

const char* EndpointName(Endpoint e) {
  return kEndpoints[static_cast<size_t>(e)].name;
}
const char* EndpointPath(Endpoint e) {
  return kEndpoints[static_cast<size_t>(e)].path;
}
std::optional<Endpoint> ParseEndpoint(std::string_view name) {
  for (const EndpointInfo& i : kEndpoints)
    if (name == i.name) return i.endpoint;
  return std::nullopt;
}
const char* FaultModeName(FaultMode m) {
  for (auto& [mode, name] : kModes)
    if (mode == m) return name;
  return "?";
}
std::optional<FaultMode> ParseFaultMode(std::string_view name) {
  for (auto& [mode, n] : kModes)
    if (name == n) return mode;
  return std::nullopt;
}

// Gives the first value when a key was repeated. A key sent with an empty value yields an empty
// string, not nullopt.
std::optional<std::string> ReceivedRequest::Param(std::string_view key) const {
  for (auto& [k, v] : params)
    if (k == key) return v;
  return std::nullopt;
}
std::optional<std::string> ReceivedRequest::Header(std::string_view name) const {
  for (auto& [k, v] : headers)
    if (EqualsNoCase(k, name)) return v;
  return std::nullopt;
}

// Everything that lives behind the public class, including the request handlers. The helpers
// FaultFor, Record and Now take the mutex themselves and it is not recursive, so a handler must
// have released it before calling them.
struct ReferenceBackend::Impl {
  BackendDef def;
  mutable std::mutex mutex;  // guards def, faults, files and received while serving
  std::array<Fault, kEndpointCount> faults{};
  std::map<std::string, std::string, std::less<>> files;
  std::vector<ReceivedRequest> received;

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  TlsIdentity tls;
  std::atomic<bool> stopping{false};
  // Separate from the data mutex, so a delayed answer does not block setters or other requests
  // while it waits.
  std::mutex stopMutex;
  std::condition_variable stopCv;

  // Returns a copy, so a request keeps the fault it started with even if SetFault or ClearFaults
  // runs during its delay.
  Fault FaultFor(Endpoint e) {
    std::lock_guard lock(mutex);
    return faults[static_cast<size_t>(e)];
  }

  // False when the backend stops during the wait.
  bool Sleep(int ms) {
    std::unique_lock lock(stopMutex);
    return !stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
  }

  // The signature header is left out of the stored headers; the two flags tell whether it came and
  // whether it matched. The record is built before locking, so the mutex is held only for the
  // append.
  void Record(Endpoint e, const httplib::Request& req, bool hadSignature, bool matched) {
    ReceivedRequest r;
    r.endpoint = e;
    r.method = req.method;
    r.path = req.path;
    for (auto& [k, v] : req.params)
      r.params.emplace_back(k, v);
    for (auto& [k, v] : req.headers)
      if (!EqualsNoCase(k, "signature")) r.headers.emplace_back(k, v);
    r.body = req.body;
    r.hadSignature = hadSignature;
    r.signatureMatched = matched;
    std::lock_guard lock(mutex);
    received.push_back(std::move(r));
  }

  // Applies the endpoint's fault; true when the answer is already made.
  bool ApplyFault(Endpoint e, const httplib::Request& req, httplib::Response& res) {
    Fault f = FaultFor(e);
    // An explicit delay works with every mode, so Fail with delayMs 300 answers 500 after 300 ms.
    // Slow without a delay waits 2000 ms, and the other modes then do not wait.
    int delay = f.delayMs > 0 ? f.delayMs : (f.mode == FaultMode::Slow ? kDefaultSlowMs : 0);
    if (delay > 0 && !Sleep(delay)) {
      SetError(res, 503, "The backend is stopping");
      return true;
    }
    switch (f.mode) {
      case FaultMode::None:
      case FaultMode::Slow:
        return false;
      case FaultMode::Fail:
        SetError(res, 500, "Internal Server Error");
        return true;
      case FaultMode::Garbage:
        res.set_content(kGarbage, "text/html");
        return true;
      case FaultMode::Empty:
        res.set_content("", "application/json");
        return true;
      case FaultMode::Huge:
        ServeHuge(res, f);
        return true;
      case FaultMode::Close:
        // The socket is already shut down when the library writes its reply, so the status set
        // next does not reach the client.
        DropConnection(req);
        res.status = 200;
        return true;
      case FaultMode::Partial:
        // The header announces 4096 bytes but the provider writes only 28 and then gives up, so
        // the client sees a body cut off in the middle of its JSON.
        res.set_content_provider(
            4096, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
              static constexpr std::string_view kStart = R"({"ProjectConfig": {"IsLogsEn)";
              sink.write(kStart.data(), kStart.size());
              return false;  // ends the connection with most of the body missing
            });
        return true;
    }
    return false;
  }

  // Streams hugeBytes of filler from one shared 64 KiB block, so memory use does not grow with the
  // size. The provider runs after this method has returned, which is why it captures the total and
  // the shared block by value.
  void ServeHuge(httplib::Response& res, const Fault& f) {
    const uint64_t total = f.hugeBytes;
    auto chunk = std::make_shared<std::string>(size_t{64} << 10, 'x');
    auto write = [this, total, chunk](size_t offset, httplib::DataSink& sink) {
      // Checked before each block, so a stop or a vanished client ends even a very long body
      // early.
      if (stopping || !sink.is_writable()) return false;
      // A chunked body has no announced length, so its end must be signalled through done; the
      // sink may lack that callback, hence the test.
      if (offset >= total) {
        if (sink.done) sink.done();
        return true;
      }
      // The last block is shortened to fit: a total of 100000 bytes goes out as 65536 and then
      // 34464.
      size_t n = static_cast<size_t>(std::min<uint64_t>(chunk->size(), total - offset));
      return sink.write(chunk->data(), n);
    };
    if (f.chunked)
      res.set_chunked_content_provider(
          "application/octet-stream",
          [write](size_t offset, httplib::DataSink& sink) { return write(offset, sink); });
    else
      res.set_content_provider(
          static_cast<size_t>(total), "application/octet-stream",
          [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
  }

  // Checks run from signature (401) through query keys (400) to the project itself (404), so a
  // client with several mistakes sees the signature error first. The pid is checked for form only;
  // the same project is served for whichever pid is asked.
  void Project(const httplib::Request& req, httplib::Response& res) {
    std::string expected;
    std::optional<nlohmann::json> project;
    {
      // Copies are taken so that the lock is gone before Record takes it again, and a concurrent
      // SetProject cannot change the answer halfway.
      std::lock_guard lock(mutex);
      expected = def.signature;
      project = def.project;
    }
    bool had = req.has_header("signature");
    bool matched =
        had && !expected.empty() && SameSecret(req.get_header_value("signature"), expected);
    // Recorded ahead of the fault and the checks, so refused and faulted requests also show up in
    // Received.
    Record(Endpoint::Project, req, had, matched);
    if (ApplyFault(Endpoint::Project, req, res)) return;
    if (expected.empty()) return SetError(res, 401, "This backend has no signature configured");
    if (!had) return SetError(res, 401, "Missing signature header");
    if (!matched) return SetError(res, 401, "Invalid signature");
    for (const char* key : {"pid", "platform", "version"})
      if (!req.has_param(key) || req.get_param_value(key).empty())
        return SetError(res, 400, std::string("Missing query key: ") + key);
    const std::string pid = req.get_param_value("pid");
    // Nine digits at most keep the number within a 32-bit int: 999999999 fits, while ten digits
    // might not.
    if (!std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        pid.size() > 9)
      return SetError(res, 400, "pid is not a project id");
    if (!project) return SetError(res, 404, "No project found for pid " + pid);
    res.set_content(project->dump(), "application/json");
  }

  TimePoint Now() {
    std::lock_guard lock(mutex);
    return def.clock.Now();
  }

  void ServerTime(const httplib::Request& req, httplib::Response& res) {
    Record(Endpoint::ServerTime, req, false, false);
    if (ApplyFault(Endpoint::ServerTime, req, res)) return;
    res.set_content(FormatServerTime(Now()), "text/plain");
  }

  void BackupTime(const httplib::Request& req, httplib::Response& res) {
    Record(Endpoint::BackupTime, req, false, false);
    if (ApplyFault(Endpoint::BackupTime, req, res)) return;
    if (!req.has_param("timeZone")) return SetError(res, 400, "Missing query key: timeZone");
    std::string zone = req.get_param_value("timeZone");
    // The clock is read once, so the offset is looked up for the very instant that is then shifted
    // and reported.
    TimePoint utc = Now();
    auto offset = ZoneOffset(zone, utc);
    if (!offset) return SetError(res, 400, "Unknown time zone: " + zone);
    nlohmann::json answer{{"dateTime", FormatZoneTime(utc + *offset)},
                          {"timeZone", zone},
                          {"utcOffsetMinutes", offset->count()}};
    res.set_content(answer.dump(), "application/json");
  }

  void Review(const httplib::Request& req, httplib::Response& res) {
    Record(Endpoint::Review, req, false, false);
    if (ApplyFault(Endpoint::Review, req, res)) return;
    // The library puts query keys and URL-encoded form fields into params. A JSON body alone
    // leaves them empty and is answered with 400.
    if (req.params.empty()) return SetError(res, 400, "Empty review");
    res.set_content(nlohmann::json{{"message", "Review added"}, {"detail", ""}}.dump(),
                    "application/json");
  }

  // Files registered through SetFile win over those of the same name in filesDir. The disk is read
  // after the lock is released, so a large file does not hold up other requests.
  void File(const httplib::Request& req, httplib::Response& res) {
    Record(Endpoint::Files, req, false, false);
    if (ApplyFault(Endpoint::Files, req, res)) return;
    std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    if (!IsPlainFileName(name)) return SetError(res, 404, "Not Found");
    std::optional<std::string> bytes;
    std::filesystem::path dir;
    {
      std::lock_guard lock(mutex);
      if (auto it = files.find(name); it != files.end()) bytes = it->second;
      dir = def.filesDir;
    }
    if (!bytes && !dir.empty()) bytes = engine::ReadFile(dir / name, nullptr, kMaxServedFile);
    if (!bytes) return SetError(res, 404, "Not Found");
    res.set_content(*bytes, "application/octet-stream");
  }

  void Redirect(const httplib::Request& req, httplib::Response& res) {
    Record(Endpoint::Redirect, req, false, false);
    if (ApplyFault(Endpoint::Redirect, req, res)) return;
    if (!req.has_param("to")) return SetError(res, 400, "Missing query key: to");
    res.set_redirect(req.get_param_value("to"), 302);
  }

  void Route(httplib::Server& s) {
    s.Get("/plx/project", [this](auto& q, auto& r) { Project(q, r); });
    // Paths are matched as regular expressions, so the dot is escaped to stand for itself.
    s.Get(R"(/utilities/getServerTime\.php)", [this](auto& q, auto& r) { ServerTime(q, r); });
    s.Get("/api/Time/current/zone", [this](auto& q, auto& r) { BackupTime(q, r); });
    s.Post("/review/add",
           [this](const httplib::Request& q, httplib::Response& r) { Review(q, r); });
    // The group also matches slashes; File gets the whole remainder as matches[1] and rejects such
    // names with 404.
    s.Get("/files/(.+)", [this](auto& q, auto& r) { File(q, r); });
    s.Get("/redirect", [this](auto& q, auto& r) { Redirect(q, r); });
    s.set_error_handler([](const httplib::Request&, httplib::Response& r) {
      // Fills in only answers without a body, such as an unknown path, so the detail text set by a
      // handler survives.
      if (r.body.empty()) SetError(r, r.status, r.status == 404 ? "Not Found" : "Error");
    });
    // The library's default also sets SO_REUSEPORT, which lets a second backend share the port
    // and take half of the requests; a taken port must fail instead.
    s.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // One request per connection: a stop never waits on an idle keep-alive connection.
    s.set_keep_alive_max_count(1);
    s.set_keep_alive_timeout(1);
    // The read and write timeouts, in seconds, bound how long a stalled client can occupy a
    // worker, and with it how long Stop waits for the join.
    s.set_read_timeout(2);
    s.set_write_timeout(5);
  }
};

ReferenceBackend::ReferenceBackend(BackendDef def) : impl_(std::make_unique<Impl>()) {
  impl_->def = std::move(def);
}

ReferenceBackend::~ReferenceBackend() {
  Stop();
}

// Returns true only once the accept loop runs, so a client may connect right away. On failure it
// returns false and writes the reason to error unless that is null. A second call while a server
// exists fails and leaves that server alone.
bool ReferenceBackend::Start(std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = why;
    return false;
  };
  Impl& m = *impl_;
  if (m.server) return fail("the backend is already serving");
  if (!IsLoopback(m.def.host)) return fail("host '" + m.def.host + "' is not a loopback address");
  if (m.def.port < 0 || m.def.port > 65535)
    return fail("port " + std::to_string(m.def.port) + " is out of range");
  if (m.def.tls) {
    std::string why;
    // The identity is made once and kept across Stop, so a client that trusts CertificatePem can
    // still connect after a restart.
    if (!m.tls.certificate && !MakeTlsIdentity(m.tls, why)) return fail(why);
    m.server = std::make_unique<httplib::SSLServer>(m.tls.certificate, m.tls.key);
  } else {
    m.server = std::make_unique<httplib::Server>();
  }
  if (!m.server->is_valid()) {
    m.server.reset();
    return fail("cannot set up the server");
  }
  m.Route(*m.server);
  if (m.def.logRequests)
    m.server->set_logger([](const httplib::Request& q, const httplib::Response& r) {
      engine::LogInfo("backend: " + q.method + " " + q.path + " -> " + std::to_string(r.status));
    });
  // Must be cleared before serving again; left set from an earlier Stop, it would turn every delay
  // into an immediate 503.
  m.stopping = false;
  // Port 0 lets the system choose a free port, which port() and BaseUrl then report. Binding
  // happens on the calling thread, so a taken port is reported here and not lost in the server
  // thread.
  if (m.def.port == 0) {
    m.port = m.server->bind_to_any_port(m.def.host);
  } else {
    m.port = m.server->bind_to_port(m.def.host, m.def.port) ? m.def.port : -1;
  }
  if (m.port <= 0) {
    m.server.reset();
    return fail("cannot listen on " + m.def.host + ":" + std::to_string(m.def.port));
  }
  httplib::Server* s = m.server.get();
  m.thread = std::thread([s] { s->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it before handing back control.
  for (int i = 0; i < 5000 && !s->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!s->is_running()) {
    Stop();
    return fail("the server did not start");
  }
  return true;
}

// Does nothing when no server exists, so the destructor may call it after an explicit Stop.
void ReferenceBackend::Stop() {
  Impl& m = *impl_;
  if (!m.server) return;
  {
    // The flag is set under the mutex that Sleep waits with. Otherwise the notification could fall
    // between its test of the flag and its wait, and the delay would run to its end.
    std::lock_guard lock(m.stopMutex);
    m.stopping = true;
  }
  m.stopCv.notify_all();
  m.server->stop();
  // The thread uses a raw pointer to the server, so it must have ended before the server is
  // destroyed.
  if (m.thread.joinable()) m.thread.join();
  m.server.reset();
  m.port = 0;
}

bool ReferenceBackend::running() const {
  return impl_->server && impl_->server->is_running();
}
int ReferenceBackend::port() const {
  return impl_->port;
}
std::string ReferenceBackend::BaseUrl() const {
  std::string host = impl_->def.host.find(':') != std::string::npos ? "[" + impl_->def.host + "]"
                                                                    : impl_->def.host;
  return std::string(impl_->def.tls ? "https://" : "http://") + host + ":" +
         std::to_string(impl_->port);
}
// For Files the result ends in "/files/", ready for a file name to be appended.
std::string ReferenceBackend::Url(Endpoint e) const {
  return BaseUrl() + EndpointPath(e);
}
std::string ReferenceBackend::CertificatePem() const {
  return impl_->tls.pem;
}

void ReferenceBackend::SetFault(Endpoint e, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[static_cast<size_t>(e)] = fault;
}
void ReferenceBackend::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.fill(Fault{});
}
void ReferenceBackend::SetProject(nlohmann::json project) {
  std::lock_guard lock(impl_->mutex);
  impl_->def.project = std::move(project);
}
// On an unreadable file, invalid JSON or a top level that is not an object, the earlier project
// stays in place. Reading is limited to 16 MiB.
bool ReferenceBackend::LoadProjectFile(const std::filesystem::path& path, std::string* error) {
  std::string why;
  auto text = engine::ReadFile(path, &why, size_t{16} << 20);
  if (!text) {
    if (error) *error = why;
    return false;
  }
  // The last argument turns parse exceptions off; bad input comes back as a discarded value,
  // tested next.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = "'" + path.string() + "' is not a JSON object";
    return false;
  }
  SetProject(std::move(doc));
  return true;
}
void ReferenceBackend::SetSignature(std::string signature) {
  std::lock_guard lock(impl_->mutex);
  impl_->def.signature = std::move(signature);
}
void ReferenceBackend::SetClock(Clock clock) {
  std::lock_guard lock(impl_->mutex);
  impl_->def.clock = clock;
}
// Replaces an earlier file of the same name. The name is not checked here, but File serves plain
// names only, so one containing a slash stays unreachable.
void ReferenceBackend::SetFile(std::string name, std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[std::move(name)] = std::move(bytes);
}

// Hands out a copy in the order of recording, so the caller can inspect it while new requests are
// still being appended.
std::vector<ReceivedRequest> ReferenceBackend::Received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}
std::vector<ReceivedRequest> ReferenceBackend::Received(Endpoint e) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<ReceivedRequest> out;
  for (const ReceivedRequest& r : impl_->received)
    if (r.endpoint == e) out.push_back(r);
  return out;
}
void ReferenceBackend::ClearReceived() {
  std::lock_guard lock(impl_->mutex);
  impl_->received.clear();
}

}  // namespace backend
