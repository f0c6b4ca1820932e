/*
 * Vets URLs and hands them to something that can open them. Each request passes a scheme and
 * character check, is recorded, then goes to the first destination that applies: an installed
 * callback, a log line when headless, or an xdg-open child process. The record, callback, flag and
 * child list sit in one state object that takes no lock, so calls must not overlap across threads.
 */
#include <engine/application.h>
#include <engine/log.h>

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace engine {
namespace {

struct AppState {
  std::vector<std::string> opened;
  std::function<void(const std::string&)> opener;
  std::vector<pid_t> children;  // launched helpers not yet reaped
  bool headless = true;
};
AppState& State() {
  static AppState s;
  return s;
}

// Folds only `a`, so `b` must already be lower case: "HTTPS" against "https" matches, the reverse
// does not. Only ASCII letters are folded, whatever the locale.
bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Returns the reason a URL is refused, or null when it may be opened.
const char* Refusal(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "it has no scheme";
  std::string_view scheme = url.substr(0, colon);
  constexpr std::array<std::string_view, 4> allowed{"https", "http", "market", "itms-apps"};
  bool known = false;
  for (std::string_view a : allowed)
    known = known || EqualsFolded(scheme, a);
  if (!known) return "its scheme is not one of https, http, market, itms-apps";
  for (char c : url) {
    // Through unsigned char, UTF-8 bytes from 0x80 up stay large. As signed chars they would be
    // negative and count as control characters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return "it holds a blank or a control character";
  }
  return nullptr;
}

// Reaps helpers that have finished, without waiting for the others.
void ReapChildren(AppState& s) {
  for (size_t i = 0; i < s.children.size();) {
    int status = 0;
    pid_t r = ::waitpid(s.children[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    // The last pid fills the gap and `i` stays put so that one is checked next. A waitpid error
    // also lands here, dropping a pid that can no longer be waited for.
    s.children[i] = s.children.back();
    s.children.pop_back();
  }
}

bool LaunchDesktopOpener(AppState& s, const std::string& url) {
  ReapChildren(s);
  // The URL is one argv element and no shell is involved, so it cannot inject a command.
  std::string program = "xdg-open";
  std::array<char*, 3> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not report through errno. Zero means the
  // helper started, not that a page opened.
  int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) {
    LogWarning("Cannot open URL '" + url + "': xdg-open did not start: " + std::strerror(err));
    return false;
  }
  s.children.push_back(pid);
  return true;
}

}  // namespace

bool Application::OpenURL(std::string_view url) {
  if (const char* why = Refusal(url)) {
    LogWarning("Refused to open URL '" + std::string(url) + "': " + why);
    return false;
  }
  AppState& s = State();
  std::string accepted(url);
  // Recorded before delivery, so the list also holds URLs whose helper failed to start, but no
  // refused ones.
  s.opened.push_back(accepted);
  if (s.opener) {
    s.opener(accepted);
    return true;
  }
  if (s.headless) {
    LogInfo("Open URL (headless): " + accepted);
    return true;
  }
  LogInfo("Open URL: " + accepted);
  return LaunchDesktopOpener(s, accepted);
}

void Application::SetUrlOpener(std::function<void(const std::string&)> opener) {
  State().opener = std::move(opener);
}

const std::vector<std::string>& Application::OpenedUrls() {
  return State().opened;
}

void Application::ClearOpenedUrls() {
  State().opened.clear();
}

void Application::SetHeadless(bool headless) {
  State().headless = headless;
}

}  // namespace engine
