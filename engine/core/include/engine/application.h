#pragma once
// App-level services: opening a URL in the platform's browser or store.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Application {
 public:
  /// Opens `url` when its scheme is https, http, market: or itms-apps: and it holds no blanks
  /// or control characters; anything else is refused with a warning. Every accepted URL is
  /// recorded. Returns false when refused or when the platform could not be asked to open it.
  static bool OpenURL(std::string_view url);
  /// Hands accepted URLs to `opener` instead of the platform (tests, other front ends); an empty
  /// function restores the default.
  static void SetUrlOpener(std::function<void(const std::string&)> opener);
  /// Accepted URLs in call order. Main thread only; the reference lives as long as the process.
  static const std::vector<std::string>& OpenedUrls();
  static void ClearOpenedUrls();
  /// While headless (the default) accepted URLs are only logged, never handed to the desktop.
  static void SetHeadless(bool headless);
};

}  // namespace engine
