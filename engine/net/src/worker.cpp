// The transfer thread: one curl multi handle, woken by submissions and cancellations.
#include <engine/files.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "net_internal.h"

namespace engine {
namespace {

const char* ReasonPhrase(long code) {
  switch (code) {
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

// Owns what one transfer holds. curl keeps the object's address for its callbacks, so it must not
// move while running; RunWorker therefore stores it behind a unique_ptr.
struct Transfer {
  Job job;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  size_t received = 0;
  bool tooLarge = false;
  int fd = -1;
  std::string tempPath;  // removed unless handed over to the main thread
  int writeErrno = 0;
  std::string statusLine;
  char errbuf[CURL_ERROR_SIZE] = {};

  // The easy handle goes first because it still refers to the header list. It must have left the
  // multi handle by then. A tempPath that is still set marks a download that was not handed over.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    if (fd >= 0) ::close(fd);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
  }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Counts the bytes that really arrive, so the cap also holds when the server announces no
  // length. With a limit of 100 and 90 received, 10 more pass and 11 end the transfer.
  if (t->received + n > t->job.maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->received += n;
  if (t->fd < 0) {
    t->body.append(data, n);
    return n;
  }
  for (size_t done = 0; done < n;) {
    ssize_t w = ::write(t->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Saved at once, since later calls may overwrite errno. Complete uses it to tell a disk
      // failure from other write errors.
      t->writeErrno = errno;
      return 0;
    }
    // write may take just part of the block, so the loop goes on from where it stopped.
    done += static_cast<size_t>(w);
  }
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  // The last status line wins: redirects and interim answers come before the final one.
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.remove_suffix(1);
    t->statusLine = std::string(line);
  }
  return n;
}

std::string StatusText(const Transfer& t, long code) {
  std::string line = t.statusLine;
  // HTTP/2 status lines carry no reason phrase; add the usual one so error lines read alike.
  if (line.empty()) line = "HTTP " + std::to_string(code);
  // Looks for a second space. "HTTP/2 404" has one and becomes "HTTP/2 404 Not Found"; "HTTP/1.1
  // 500 Internal Server Error" stays as it is.
  if (line.find(' ', line.find(' ') + 1) == std::string::npos) {
    const char* reason = ReasonPhrase(code);
    if (*reason) line += std::string(" ") + reason;
  }
  return line;
}

// Sets up the easy handle; false with `error` (and its kind) when it cannot start.
bool Configure(Transfer& t, std::string& error, WebResult& kind) {
  kind = WebResult::ConnectionError;
  const Job& j = t.job;
  t.easy = curl_easy_init();
  if (!t.easy) {
    error = "cannot create a transfer";
    return false;
  }
  CURL* e = t.easy;
  bool ok = true;
  // One failure sticks in ok. The value keeps its exact type because curl reads it as a variadic
  // argument: a plain int where a long is expected would be misread, hence 1L and the casts.
  auto set = [&](CURLoption opt, auto value) {
    if (curl_easy_setopt(e, opt, value) != CURLE_OK) ok = false;
  };
  set(CURLOPT_URL, j.url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(&t));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, t.errbuf);
  set(CURLOPT_PROTOCOLS_STR, j.httpsOnly ? "https" : "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, j.httpsOnly ? "https" : "http,https");
  set(CURLOPT_FOLLOWLOCATION, j.maxRedirects > 0 ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, j.maxRedirects);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!j.caFile.empty()) set(CURLOPT_CAINFO, j.caFile.c_str());
  set(CURLOPT_TIMEOUT_MS, j.timeoutMs);
  set(CURLOPT_CONNECTTIMEOUT_MS, j.connectTimeoutMs);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(j.maxBodyBytes));
  // A proxy from the environment never sees traffic meant for this machine.
  set(CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
  set(CURLOPT_WRITEFUNCTION, &OnBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  set(CURLOPT_HEADERFUNCTION, &OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
  // curl copies each line into the list but not the list into the handle, so the list stays in
  // Transfer until the handle is gone.
  for (const std::string& line : j.headerLines)
    t.headers = curl_slist_append(t.headers, line.c_str());
  // Without this curl may pause a POST waiting for a "100 Continue".
  t.headers = curl_slist_append(t.headers, "Expect:");
  set(CURLOPT_HTTPHEADER, t.headers);
  // The size must be set before the body: curl copies that many bytes at the moment COPYPOSTFIELDS
  // is set.
  if (j.method == WebMethod::Post) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(j.postBody.size()));
    set(CURLOPT_COPYPOSTFIELDS, j.postBody.c_str());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  // No transfer starts with an option missing, as it might be the protocol limit or the
  // certificate check.
  if (!ok) {
    error = "this libcurl cannot apply the required transfer options";
    return false;
  }
  if (!j.downloadPath.empty()) {
    // Failures from here on concern the disk and not the connection, so they are reported as
    // another kind.
    kind = WebResult::DataProcessingError;
    if (auto r = EnsureDirectory(j.downloadPath.parent_path()); !r) {
      error = r.error;
      return false;
    }
    std::string tmpl = j.downloadPath.string() + ".part.XXXXXX";
    // mkstemp creates a new file and writes its real name over the X's in tmpl, which is why tmpl
    // becomes tempPath below.
    t.fd = ::mkstemp(tmpl.data());
    if (t.fd < 0) {
      error = "cannot write '" + j.downloadPath.string() + "': " + std::strerror(errno);
      return false;
    }
    t.tempPath = tmpl;
  }
  return true;
}

// Sorts curl's outcome into a WebResult. It reads the easy handle and moves the body out, so it
// must run once, before the transfer is dropped.
Finished Complete(Transfer& t, CURLcode rc) {
  Finished f;
  f.id = t.job.id;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &f.code);
  const bool toFile = t.fd >= 0;
  if (rc == CURLE_OK) {
    // Redirects that were not followed end here too. For a download the body went to the temporary
    // file, which stays with the Transfer and is deleted with it, so the target remains untouched.
    if (f.code >= 300) {
      f.result = WebResult::ProtocolError;
      f.error = StatusText(t, f.code);
      f.body = std::move(t.body);
    } else if (toFile) {
      // Synced before the main thread renames it, so a crash cannot leave the final name on
      // missing data. close can report a late write error too; the first error is kept.
      int err = ::fsync(t.fd) == 0 ? 0 : errno;
      if (::close(t.fd) != 0 && err == 0) err = errno;
      // Keeps the destructor from closing the number again, which another thread may have been
      // given meanwhile.
      t.fd = -1;
      if (err == 0) {
        f.result = WebResult::Success;
        f.tempFile = t.tempPath;
        // Clearing the name hands the file over: from now on PreUpdate or the system's destructor
        // moves or deletes it.
        t.tempPath.clear();
      } else {
        f.result = WebResult::DataProcessingError;
        f.error = "cannot write '" + t.job.downloadPath.string() + "': " + std::strerror(err);
      }
    } else {
      f.result = WebResult::Success;
      f.body = std::move(t.body);
    }
  } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    // Reached in two ways: OnBody counted past the cap, or curl stopped early because the
    // announced length exceeds it.
    f.result = WebResult::DataProcessingError;
    f.error =
        "the answer is larger than the limit of " + std::to_string(t.job.maxBodyBytes) + " bytes";
  } else if (rc == CURLE_WRITE_ERROR && t.writeErrno != 0) {
    f.result = WebResult::DataProcessingError;
    f.error = "cannot write '" + t.job.downloadPath.string() + "': " + std::strerror(t.writeErrno);
  } else if (rc == CURLE_BAD_CONTENT_ENCODING) {
    f.result = WebResult::DataProcessingError;
    f.error = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
  } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
    f.result = WebResult::ProtocolError;
    f.error = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
  } else {
    f.result = WebResult::ConnectionError;
    f.error = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
  }
  // curl's messages can quote parts of the address, so the text is cleaned before it leaves the
  // worker.
  f.error = Redact(std::move(f.error), t.job.secrets);
  return f;
}

}  // namespace

// Each pass takes new work under the lock, starts it, applies cancellations, lets curl move data,
// posts what ended and sleeps until there is more to do. The running map belongs to this thread
// alone and needs no lock.
void RunWorker(NetCore& core) {
  std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running;
  auto drop = [&](uint64_t id) {
    auto it = running.find(id);
    // An unknown id is normal: the transfer may have ended or failed to start before its
    // cancellation was read.
    if (it == running.end()) return;
    curl_multi_remove_handle(core.multi, it->second->easy);
    running.erase(it);
  };
  for (;;) {
    std::vector<Job> jobs;
    std::vector<uint64_t> cancels;
    {
      std::lock_guard lock(core.mutex);
      if (core.stop) break;
      jobs.swap(core.submitted);
      cancels.swap(core.cancelled);
    }
    for (Job& job : jobs) {
      auto t = std::make_unique<Transfer>();
      t->job = std::move(job);
      std::string error;
      WebResult kind = WebResult::ConnectionError;
      if (!Configure(*t, error, kind) || curl_multi_add_handle(core.multi, t->easy) != CURLM_OK) {
        Finished f;
        f.id = t->job.id;
        // An empty error means Configure succeeded and curl refused the handle, so the kind it
        // left behind, possibly the one for disk errors, does not apply.
        f.result = error.empty() ? WebResult::ConnectionError : kind;
        f.error = Redact(error.empty() ? "cannot start the transfer" : error, t->job.secrets);
        core.Post(std::move(f));
        continue;
      }
      uint64_t id = t->job.id;
      running.emplace(id, std::move(t));
    }
    // Jobs come before their cancellation, so one taken in this same pass is found.
    for (uint64_t id : cancels)
      drop(id);

    int still = 0;
    curl_multi_perform(core.multi, &still);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(core.multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      char* p = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
      auto* t = reinterpret_cast<Transfer*>(p);
      Finished f = Complete(*t, m->data.result);
      // Copied first because drop destroys the Transfer. The curl message is also invalid once its
      // handle is removed, so Complete has read its result by now.
      uint64_t id = t->job.id;
      drop(id);
      core.Post(std::move(f));
    }
    // Sleeps until a socket is ready, a timer of curl's is due or Wake is called, and at most 1000
    // ms.
    curl_multi_poll(core.multi, nullptr, 0, 1000, nullptr);
  }
  // Handles leave the multi handle before they are destroyed. Nothing is posted for them; the
  // system's destructor ends their requests.
  for (auto& [id, t] : running)
    curl_multi_remove_handle(core.multi, t->easy);
  running.clear();
}

}  // namespace engine
