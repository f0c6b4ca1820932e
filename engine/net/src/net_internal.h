#pragma once
// Shared state of the network system and its worker thread.
#include <engine/handle.h>
#include <engine/net.h>

#include <curl/curl.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

// Everything the worker needs for one transfer, built on the main thread.
struct Job {
  uint64_t id = 0;
  WebMethod method = WebMethod::Get;
  std::string url;
  std::vector<std::string> headerLines;  // "Name: value"
  std::string postBody;
  long timeoutMs = 10000;
  long connectTimeoutMs = 5000;
  size_t maxBodyBytes = 0;
  long maxRedirects = 0;   // 0: redirects are not followed
  bool httpsOnly = false;  // an https request never falls back to plain http on a redirect
  std::filesystem::path downloadPath;
  std::string caFile;
  std::vector<std::string> secrets;  // texts to hide in error texts
};

struct Finished {
  uint64_t id = 0;
  WebResult result = WebResult::ConnectionError;
  long code = 0;
  std::string body;
  std::string error;
  std::filesystem::path tempFile;  // a complete download waiting to be renamed into place
  bool refused = false;            // finished before it left; the request already holds it
};

// Main-thread bookkeeping of a sent request.
struct Pending {
  std::weak_ptr<WebRequest> request;
  WebRequest::Completion onComplete;
  Handle<Component> owner;
  bool hasOwner = false;
  std::filesystem::path downloadPath;
};

struct NetCore {
  // Shared with the worker, under `mutex`.
  std::mutex mutex;
  std::condition_variable finishedCv;
  std::vector<Job> submitted;
  std::vector<uint64_t> cancelled;
  std::vector<Finished> finished;
  bool stop = false;
  CURLM* multi = nullptr;

  // Main thread only.
  std::unordered_map<uint64_t, Pending> pending;
  uint64_t lastId = 0;
  bool closed = false;
  std::thread worker;

  void Post(Finished f) {
    {
      std::lock_guard lock(mutex);
      finished.push_back(std::move(f));
    }
    finishedCv.notify_all();
  }
  void Wake() {
    if (multi) curl_multi_wakeup(multi);
  }
  void Cancel(uint64_t id) {
    {
      std::lock_guard lock(mutex);
      cancelled.push_back(id);
    }
    Wake();
  }
};

/// The worker's loop: runs until `core.stop`, then drops every transfer it holds.
void RunWorker(NetCore& core);

/// Replaces every occurrence of each secret with "***".
std::string Redact(std::string text, const std::vector<std::string>& secrets);

struct ParsedUrl {
  bool ok = false;
  std::string scheme;  // lower case
  std::string host;
  std::string password;
  std::string error;
};
ParsedUrl ParseUrl(const std::string& url);
bool IsLoopbackHost(std::string_view host);
/// `url` with any "user:password@" shown as "***@".
std::string HideUserInfo(std::string_view url);
/// `base` with the query appended before any fragment.
std::string AppendQuery(std::string_view base, std::string_view query);
bool IsHeaderName(std::string_view name);
bool IsHeaderValue(std::string_view value);

}  // namespace engine
