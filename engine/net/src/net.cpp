/*
 * Carries a web request from Send to its callback. Submit checks the request, copies it into a
 * self-contained Job and wakes the worker; the worker posts a Finished, and PreUpdate matches that
 * by id to its Pending entry, moves a download into place, fills in the request and runs the
 * callback. Requests and NetCore refer to each other weakly, so either side may be destroyed
 * first.
 */
#include <engine/files.h>
#include <engine/log.h>
#include <engine/object.h>
#include <engine/world.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "net_internal.h"

namespace engine {
namespace {

constexpr float kDefaultTimeout = 10;
constexpr float kMaxTimeout = 3600;
constexpr size_t kDefaultMemoryCap = size_t{8} << 20;
constexpr size_t kDefaultFileCap = size_t{512} << 20;
constexpr int kMaxRedirects = 20;
constexpr const char* kAborted = "Request aborted";

std::vector<std::pair<const World*, NetSystem*>>& Registry() {
  static std::vector<std::pair<const World*, NetSystem*>> systems;
  return systems;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Never returns less than 1, because a 0 would switch our limit off in curl. 0.25 s gives 250,
// while 0.0002 s rounds to 0 and is raised to 1.
long ToMillis(float seconds) {
  return std::max(1L, static_cast<long>(std::lround(seconds * 1000.0f)));
}

// Partial temporaries of downloads cut off by a crash are never renamed; clear them away.
void RemoveStalePartials(const std::filesystem::path& path) {
  std::error_code ec;
  std::string prefix = path.filename().string() + ".part.";
  std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The 6 is the random tail mkstemp puts in place of XXXXXX. For map.bin the prefix
    // map.bin.part. has 13 characters, so names of 19 characters that start with it are removed.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      std::filesystem::remove(it->path(), ec);
  }
}

// A rename changes the folder, not the file, so the folder is synced too to make the new name
// survive a power loss. Failures are not reported.
void SyncFolder(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

const char* WebResultName(WebResult result) {
  switch (result) {
    case WebResult::InProgress:
      return "InProgress";
    case WebResult::Success:
      return "Success";
    case WebResult::ConnectionError:
      return "ConnectionError";
    case WebResult::ProtocolError:
      return "ProtocolError";
    case WebResult::DataProcessingError:
      return "DataProcessingError";
  }
  return "?";
}

// ---------------------------------------------------------------- WebRequest

WebRequest::WebRequest(Key, WebRequestDef def) : def_(std::move(def)) {}

std::shared_ptr<WebRequest> WebRequest::Create(WebRequestDef def) {
  return std::make_shared<WebRequest>(Key{}, std::move(def));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, std::vector<QueryField> query) {
  WebRequestDef def;
  def.url = std::move(url);
  def.query = std::move(query);
  return Create(std::move(def));
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url, std::vector<FormField> form) {
  WebRequestDef def;
  def.method = WebMethod::Post;
  def.url = std::move(url);
  def.form = std::move(form);
  return Create(std::move(def));
}

std::shared_ptr<WebRequest> WebRequest::DownloadToFile(std::string url,
                                                       std::filesystem::path file) {
  WebRequestDef def;
  def.url = std::move(url);
  def.downloadPath = std::move(file);
  return Create(std::move(def));
}

// Without its pending entry a result that still arrives finds nothing to deliver to. Once the
// system has closed there is no entry or worker left to tell.
WebRequest::~WebRequest() {
  if (!sent_) return;
  auto core = core_.lock();
  if (!core || core->closed) return;
  // Extracted first: the callback may hold the last reference to another request.
  auto node = core->pending.extract(id_);
  if (!done_) core->Cancel(id_);
}

void WebRequest::SetRequestHeader(std::string name, std::string value, bool secret) {
  if (sent_) {
    LogWarning("Web request header '" + name + "' set after the request was sent; ignored");
    return;
  }
  // Names compare without case, so setting accept after Accept replaces the value and keeps the
  // first spelling. A header once marked secret stays secret.
  for (WebHeader& h : def_.headers) {
    if (h.name.size() == name.size() &&
        std::equal(h.name.begin(), h.name.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      h.value = std::move(value);
      h.secret = h.secret || secret;
      return;
    }
  }
  def_.headers.push_back({std::move(name), std::move(value), secret});
}

void WebRequest::SetTimeout(float seconds) {
  def_.timeoutSeconds = seconds;
}

std::string WebRequest::url() const {
  std::string base = HideUserInfo(def_.url);
  return AppendQuery(base, BuildQuery(def_.query, /*redact=*/true));
}

// Holds the request weakly, so a waiting routine does not keep the transfer alive. A released
// request counts as done; otherwise the wait would never end.
WaitUntil WebRequest::Wait() {
  std::weak_ptr<WebRequest> self = weak_from_this();
  return WaitUntil{[self] {
    auto r = self.lock();
    return !r || r->done_;
  }};
}

void WebRequest::Finish(WebResult result, long code, std::string body, std::string error) {
  done_ = true;
  result_ = result;
  responseCode_ = code;
  body_ = std::move(body);
  error_ = std::move(error);
}

// Before Send this does nothing, and the request can still be sent. Taking out the entry also
// drops the callback of a refused request, which keeps its own error because it is already done.
void WebRequest::Abort() {
  if (!sent_) return;
  if (auto core = core_.lock(); core && !core->closed) {
    auto node = core->pending.extract(id_);
    if (!done_) core->Cancel(id_);
  }
  if (!done_) Finish(WebResult::ConnectionError, 0, {}, kAborted);
}

bool WebRequest::Send(NetSystem& net, Completion onComplete, Component* owner) {
  if (sent_) {
    LogWarning("Web request to " + url() + " sent twice; ignored");
    return false;
  }
  // Submit finishes a refused request on the spot, while worker results wait for PreUpdate, so
  // done_ right after this call means a refusal.
  net.Submit(*this, std::move(onComplete), owner);
  return !done_;
}

bool WebRequest::Send(World& world, Completion onComplete, Component* owner) {
  if (NetSystem* net = NetSystem::Find(world)) return Send(*net, std::move(onComplete), owner);
  if (sent_) return false;
  LogError("Web request to " + url() + " cannot be sent: this world has no network system");
  sent_ = true;
  Finish(WebResult::ConnectionError, 0, {}, "no network system");
  return false;
}

// ---------------------------------------------------------------- NetSystem

NetSystem::NetSystem(World& world, const NetSystemDef& def)
    : world_(world), core_(std::make_shared<NetCore>()) {
  InitCurlOnce();
  core_->multi = curl_multi_init();
  if (core_->multi)
    curl_multi_setopt(core_->multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(std::max(1, def.maxConnectionsPerHost)));
  else
    LogError("Network system: cannot create the transfer engine; every request will fail");
  auto& reg = Registry();
  if (Find(world)) LogWarning("Network system: a second one for the same world; the first serves");
  reg.emplace_back(&world, this);
  world_.AddSystem(this);
  // The thread gets a bare pointer to the core, which holds because the destructor joins it before
  // core_ is released.
  if (core_->multi) core_->worker = std::thread([core = core_.get()] { RunWorker(*core); });
}

// The order matters: stop is set under the mutex so a waiter cannot miss it, and the worker is
// joined before the multi handle it uses is cleaned up.
NetSystem::~NetSystem() {
  world_.RemoveSystem(this);
  std::erase(Registry(), std::pair<const World*, NetSystem*>(&world_, this));
  {
    std::lock_guard lock(core_->mutex);
    core_->stop = true;
  }
  core_->Wake();
  core_->finishedCv.notify_all();
  if (core_->worker.joinable()) core_->worker.join();
  if (core_->multi) curl_multi_cleanup(core_->multi);
  core_->multi = nullptr;
  // Set before the entries are destroyed: dropping a callback can release a request, whose
  // destructor then leaves the map alone.
  core_->closed = true;

  // Requests still out end as aborted; their callbacks are dropped without running.
  auto pending = std::move(core_->pending);
  core_->pending.clear();
  for (auto& [id, p] : pending)
    if (auto r = p.request.lock(); r && !r->done_)
      r->Finish(WebResult::ConnectionError, 0, {}, "Request aborted: the network system stopped");
  for (Finished& f : core_->finished)
    if (!f.tempFile.empty()) ::unlink(f.tempFile.c_str());
  core_->finished.clear();
  pending.clear();
}

NetSystem* NetSystem::Find(const World& world) {
  for (auto& [w, s] : Registry())
    if (w == &world) return s;
  return nullptr;
}

size_t NetSystem::pendingCount() const {
  return core_->pending.size();
}

// A result posted earlier returns at once. Stop ends the wait too, but counts as activity just
// when a result is there.
bool NetSystem::WaitForActivity(std::chrono::milliseconds limit) {
  std::unique_lock lock(core_->mutex);
  return core_->finishedCv.wait_for(lock, limit, [&] {
    return !core_->finished.empty() || core_->stop;
  }) && !core_->finished.empty();
}

// The Job copies what the worker needs, so later changes to def() do not reach the transfer.
// Secrets are gathered before the checks because a refusal text is redacted with them.
void NetSystem::Submit(WebRequest& r, WebRequest::Completion onComplete, Component* owner) {
  const WebRequestDef& d = r.def_;
  r.sent_ = true;
  r.core_ = core_;
  r.id_ = ++core_->lastId;

  Pending p;
  p.request = r.weak_from_this();
  p.onComplete = std::move(onComplete);
  p.owner = owner;
  p.hasOwner = owner != nullptr;
  p.downloadPath = d.downloadPath;

  Job job;
  job.id = r.id_;
  job.method = d.method;
  job.url = AppendQuery(d.url, BuildQuery(d.query));
  for (const QueryField& q : d.query)
    if (q.secret) {
      // Both spellings are hidden: the value "a b" travels as a%20b, and an error text could quote
      // either.
      job.secrets.push_back(q.value);
      job.secrets.push_back(EscapeURL(q.value));
    }
  bool secretHeader = false;
  for (const WebHeader& h : d.headers)
    if (h.secret) {
      secretHeader = true;
      job.secrets.push_back(h.value);
    }

  // Refused before it leaves: done now, the callback in the next frame.
  auto refuse = [&](WebResult result, const std::string& why) {
    LogWarning("Web request refused: " + why + " (" + r.url() + ")");
    r.Finish(result, 0, {}, Redact(why, job.secrets));
    Finished f;
    f.id = r.id_;
    // Takes the same queue as a real result, so the callback runs in PreUpdate and not inside
    // Send.
    f.refused = true;
    core_->pending.emplace(r.id_, std::move(p));
    core_->Post(std::move(f));
  };

  if (!core_->multi) return refuse(WebResult::ConnectionError, "no transfer engine");
  ParsedUrl u = ParseUrl(job.url);
  if (!u.ok) return refuse(WebResult::ConnectionError, u.error);
  if (!u.password.empty()) job.secrets.push_back(u.password);
  if (u.scheme != "http" && u.scheme != "https")
    return refuse(WebResult::ConnectionError,
                  "URL scheme '" + u.scheme + "' is not allowed; only http and https are");
  if (u.host.empty()) return refuse(WebResult::ConnectionError, "the URL names no host");
  if (secretHeader && u.scheme == "http" && !IsLoopbackHost(u.host))
    return refuse(WebResult::ConnectionError,
                  "a secret header goes only over https (plain http only to this machine), not "
                  "to host '" +
                      u.host + "'");
  for (const WebHeader& h : d.headers) {
    if (!IsHeaderName(h.name))
      return refuse(WebResult::ConnectionError, "header name '" + h.name + "' is not valid");
    if (!IsHeaderValue(h.value))
      return refuse(WebResult::ConnectionError,
                    "the value of header '" + h.name + "' holds a line break");
    // In curl's header syntax "Name;" sends the header with no value, whereas "Name:" with nothing
    // behind it would remove the header.
    job.headerLines.push_back(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  if (d.method == WebMethod::Post) {
    for (const FormField& f : d.form) {
      if (!job.postBody.empty()) job.postBody.push_back('&');
      job.postBody += EscapeURL(f.key) + "=" + EscapeURL(f.value);
    }
    job.headerLines.push_back("Content-Type: application/x-www-form-urlencoded");
  } else if (!d.form.empty()) {
    LogWarning("Web request to " + r.url() + ": form fields on a GET are not sent");
  }

  float timeout = d.timeoutSeconds;
  // Written as a negated range so that NaN, which fails both comparisons, takes the default as
  // well.
  if (!(timeout > 0 && timeout <= kMaxTimeout)) {
    LogWarning("Web request to " + r.url() + ": timeout " + std::to_string(timeout) +
               " s is out of range; using " + std::to_string(kDefaultTimeout) + " s");
    timeout = kDefaultTimeout;
  }
  float connect = d.connectTimeoutSeconds;
  // Zero, negative or NaN gives connecting the whole transfer's time. A larger value is cut down:
  // timeout 3 with connect 5 gives 3000 ms for both.
  if (!(connect > 0)) connect = timeout;
  job.timeoutMs = ToMillis(timeout);
  job.connectTimeoutMs = ToMillis(std::min(connect, timeout));
  int redirects = std::clamp(d.maxRedirects, 0, kMaxRedirects);
  if (redirects != d.maxRedirects)
    LogWarning("Web request to " + r.url() + ": redirect limit " + std::to_string(d.maxRedirects) +
               " is out of range; using " + std::to_string(redirects));
  // A redirect would carry a secret header to wherever it points.
  job.maxRedirects = secretHeader ? 0 : redirects;
  job.httpsOnly = u.scheme == "https";
  // Zero picks the default by destination: 8388608 bytes in memory, 536870912 into a file.
  job.maxBodyBytes = d.maxBodyBytes
                         ? d.maxBodyBytes
                         : (d.downloadPath.empty() ? kDefaultMemoryCap : kDefaultFileCap);
  job.downloadPath = d.downloadPath;
  job.caFile = d.caFile.string();

  if (!d.downloadPath.empty()) {
    // Another pending download to this path may be writing its temporary file right now, and the
    // sweep could not tell that from a stale one.
    bool sameTarget = std::any_of(core_->pending.begin(), core_->pending.end(),
                                  [&](auto& e) { return e.second.downloadPath == d.downloadPath; });
    if (!sameTarget) RemoveStalePartials(d.downloadPath);
  }

  core_->pending.emplace(r.id_, std::move(p));
  {
    // The job is queued before the wake. curl remembers a wake sent while the worker is busy, so
    // its next poll returns at once.
    std::lock_guard lock(core_->mutex);
    core_->submitted.push_back(std::move(job));
  }
  core_->Wake();
}

void NetSystem::PreUpdate(World&) {
  std::vector<Finished> batch;
  {
    // Results are handled outside the lock, so a callback can send or abort requests without a
    // deadlock; what arrives meanwhile waits for the next frame.
    std::lock_guard lock(core_->mutex);
    batch.swap(core_->finished);
  }
  for (Finished& f : batch) {
    // The entry is gone before the callback runs, and the strong pointer keeps the request alive
    // until the callback returns.
    auto node = core_->pending.extract(f.id);
    std::shared_ptr<WebRequest> r = node ? node.mapped().request.lock() : nullptr;
    if (!r || (r->done_ && !f.refused)) {
      // Aborted or released meanwhile: nothing is delivered and no file appears.
      if (!f.tempFile.empty()) ::unlink(f.tempFile.c_str());
      continue;
    }
    Pending& p = node.mapped();
    if (!f.refused) {
      if (!f.tempFile.empty()) {
        // The move comes before Finish, so a request that reports Success already has its file in
        // place. A failed move turns the result into DataProcessingError.
        if (auto moved = MoveFile(f.tempFile, p.downloadPath); moved) {
          SyncFolder(p.downloadPath);
        } else {
          ::unlink(f.tempFile.c_str());
          f.result = WebResult::DataProcessingError;
          f.error = moved.error;
        }
      }
      r->Finish(f.result, f.code, std::move(f.body), std::move(f.error));
    }
    // hasOwner tells an owner destroyed meanwhile from none given. The request itself is finished
    // either way.
    if (!p.onComplete || (p.hasOwner && !p.owner)) continue;
    // An exception must not leave the loop: the rest of the batch is already out of the queue and
    // would be lost.
    try {
      p.onComplete(*r);
    } catch (const std::exception& e) {
      LogError(std::string("Web request callback failed: ") + e.what());
    } catch (...) {
      LogError("Web request callback failed");
    }
  }
}

}  // namespace engine
