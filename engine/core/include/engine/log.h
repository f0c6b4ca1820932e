#pragma once
// Log channels of the engine layer. Every line goes through one sink; tests swap in a capture.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

struct LogLine {
  LogLevel level;
  std::string text;
};

using LogSink = std::function<void(LogLevel, std::string_view)>;

/// Writes one line to the channel of `level` when it passes the threshold.
void Log(LogLevel level, std::string_view text);
inline void LogDebug(std::string_view t) {
  Log(LogLevel::Debug, t);
}
inline void LogInfo(std::string_view t) {
  Log(LogLevel::Info, t);
}
inline void LogWarning(std::string_view t) {
  Log(LogLevel::Warning, t);
}
inline void LogError(std::string_view t) {
  Log(LogLevel::Error, t);
}

/// Lines below this level are dropped before they reach the sink.
void SetLogThreshold(LogLevel level);
LogLevel GetLogThreshold();
bool ParseLogLevel(std::string_view text, LogLevel& out);
const char* LogLevelName(LogLevel level);

/// Replaces the sink; returns the previous one. An empty sink restores stderr output.
LogSink SetLogSink(LogSink sink);

/// Captures every line (whatever the threshold) for the lifetime of the object, then restores
/// the previous sink and threshold.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  size_t Count(LogLevel level, std::string_view fragment = {}) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  LogSink previous_;
  LogLevel previousThreshold_;
};

}  // namespace engine
