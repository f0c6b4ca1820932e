#pragma once
// Web requests: GET with headers and an escaped query, POST of a form, download into a file.
// Transfers run on one background thread; results reach the game on the main thread, during a
// frame of the world whose NetSystem carries them (in PreUpdate), or by polling isDone() from a
// routine:
//
//   auto req = engine::WebRequest::Get(url, {{"pid", "12"}, {"version", version}});
//   req->SetRequestHeader("signature", signature, /*secret=*/true);
//   req->Send(world());
//   co_await req->Wait();
//   if (req->result() == engine::WebResult::Success) Use(req->text());
//
// Only http and https are allowed, TLS peers are always verified, bodies are capped, and header
// values or query values marked secret never appear in error texts, URLs shown or log lines.
// Every WebRequest member is for the main thread only.
#include <engine/routine.h>
#include <engine/world.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class NetSystem;
struct NetCore;

enum class WebResult : uint8_t {
  InProgress,           // not sent yet, or still running
  Success,              // an answer with a status below 300
  ConnectionError,      // no answer: refused, unreachable, timed out, closed early, aborted
  ProtocolError,        // an answer with status 300 or above (the body is still in text())
  DataProcessingError,  // an answer that could not be taken: too large, or the file unwritable
};
const char* WebResultName(WebResult result);

enum class WebMethod : uint8_t { Get, Post };

/// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - _ . ~).
std::string EscapeURL(std::string_view text);

struct QueryField {
  std::string key;
  std::string value;
  bool secret = false;  // shown as "***" in url() and error texts
};
struct FormField {
  std::string key;
  std::string value;
};
struct WebHeader {
  std::string name;
  std::string value;
  bool secret = false;  // never shown; also keeps redirects from carrying it to another host
};

/// "k1=v1&k2=v2" with every key and value escaped; secret values become "***" when `redact`.
std::string BuildQuery(std::span<const QueryField> fields, bool redact = false);

struct WebRequestDef {
  WebMethod method = WebMethod::Get;
  std::string url;  // http:// or https://; `query` is appended to it
  std::vector<QueryField> query;
  std::vector<WebHeader> headers;
  std::vector<FormField> form;         // POST body, application/x-www-form-urlencoded
  std::filesystem::path downloadPath;  // when set, the body goes to this file instead of text()
  float timeoutSeconds = 10;           // whole transfer, (0, 3600]
  float connectTimeoutSeconds = 5;     // (0, timeoutSeconds]
  size_t maxBodyBytes = 0;             // 0: 8 MiB in memory, 512 MiB into a file
  int maxRedirects = 5;                // [0, 20]; requests with a secret header follow none
  std::filesystem::path caFile;  // when set, the PEM certificates trusted instead of the system's
};

/// One request. Create it with a factory, adjust it, Send it once. Owned by shared_ptr: the
/// network system keeps only a weak reference, so releasing the last owner cancels the transfer
/// and drops its callback.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  using Completion = std::function<void(WebRequest&)>;

  static std::shared_ptr<WebRequest> Create(WebRequestDef def);
  static std::shared_ptr<WebRequest> Get(std::string url, std::vector<QueryField> query = {});
  static std::shared_ptr<WebRequest> PostForm(std::string url, std::vector<FormField> form);
  /// The body is written to a temporary file beside `file` and renamed over it only when the
  /// answer is complete and successful, so `file` never holds half a download.
  static std::shared_ptr<WebRequest> DownloadToFile(std::string url, std::filesystem::path file);

  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  /// Before Send only. A secret header's value is never shown anywhere.
  void SetRequestHeader(std::string name, std::string value, bool secret = false);
  void SetTimeout(float seconds);
  WebRequestDef& def() { return def_; }
  const WebRequestDef& def() const { return def_; }

  /// Starts the transfer. `onComplete` runs once on the main thread during a frame of the
  /// system's world, unless the request is aborted or released first, or `owner` (when given)
  /// has been destroyed by then. A request refused before it leaves (bad scheme, bad header) is
  /// done at once and its callback comes in the next frame. False when nothing was sent.
  bool Send(NetSystem& net, Completion onComplete = {}, Component* owner = nullptr);
  /// As above with the world's NetSystem; with none, the request fails at once (error line).
  bool Send(World& world, Completion onComplete = {}, Component* owner = nullptr);
  /// Ends the request now: done with a ConnectionError "Request aborted"; no callback runs.
  void Abort();

  /// A wait for routines: `co_await req->Wait();` resumes once the request is done.
  WaitUntil Wait();

  bool isDone() const { return done_; }
  bool isSent() const { return sent_; }
  WebResult result() const { return result_; }
  long responseCode() const { return responseCode_; }
  /// The body (also for error statuses); empty for a download into a file.
  const std::string& text() const { return body_; }
  std::span<const std::byte> data() const {
    return std::as_bytes(std::span<const char>(body_.data(), body_.size()));
  }
  /// Empty on success; curl's text, "HTTP/1.1 500 Internal Server Error" and the like otherwise,
  /// with secrets replaced by "***".
  const std::string& error() const { return error_; }
  /// The full address with secret query values shown as "***".
  std::string url() const;
  const std::filesystem::path& downloadPath() const { return def_.downloadPath; }

 private:
  friend class NetSystem;
  struct Key {
    explicit Key() = default;
  };

 public:
  WebRequest(Key, WebRequestDef def);

 private:
  void Finish(WebResult result, long code, std::string body, std::string error);

  WebRequestDef def_;
  bool sent_ = false;
  bool done_ = false;
  WebResult result_ = WebResult::InProgress;
  long responseCode_ = 0;
  std::string body_;
  std::string error_;
  uint64_t id_ = 0;
  std::weak_ptr<NetCore> core_;
};

struct NetSystemDef {
  int maxConnectionsPerHost = 6;
};

/// The world system that carries web requests: a worker thread with the transfers, and the
/// delivery of finished ones in PreUpdate. Construct it after its World and destroy it before
/// (declare it after the world); destruction cancels every transfer, joins the worker and runs
/// no callback.
class NetSystem : public WorldSystem {
 public:
  explicit NetSystem(World& world, const NetSystemDef& def = {});
  ~NetSystem() override;
  NetSystem(const NetSystem&) = delete;
  NetSystem& operator=(const NetSystem&) = delete;

  /// The system registered for `world`, or null.
  static NetSystem* Find(const World& world);

  void PreUpdate(World& world) override;

  /// Requests sent and not yet delivered, aborted or dropped.
  size_t pendingCount() const;
  /// Blocks up to `limit` until a finished request waits for delivery. For headless drivers and
  /// tests that step a world against real I/O.
  bool WaitForActivity(std::chrono::milliseconds limit);

  World& world() const { return world_; }

 private:
  friend class WebRequest;
  void Submit(WebRequest& request, WebRequest::Completion onComplete, Component* owner);

  World& world_;
  std::shared_ptr<NetCore> core_;
};

}  // namespace engine
