/*
 * Filters log lines by a threshold and passes them to an installed sink, or to stdout and stderr
 * without one. Threshold and sink are shared by the whole process under one mutex. LogCapture
 * replaces both for its lifetime and then restores them, so nested captures must end in reverse
 * order.
 */
#include <engine/log.h>

#include <cstdio>
#include <utility>

namespace engine {
namespace {
struct LogState {
  std::mutex mutex;
  LogSink sink;
  LogLevel threshold = LogLevel::Info;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Off:
      return "off";
  }
  return "?";
}

// Matches the exact lower-case names; on failure `out` keeps its value.
bool ParseLogLevel(std::string_view text, LogLevel& out) {
  for (LogLevel l :
       {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off})
    if (text == LogLevelName(l)) {
      out = l;
      return true;
    }
  return false;
}

void Log(LogLevel level, std::string_view text) {
  LogState& s = State();
  LogSink sink;
  {
    std::lock_guard lock(s.mutex);
    // Off serves as a threshold only: a line logged at Off is dropped even when the threshold is
    // Off too.
    if (level < s.threshold || level == LogLevel::Off) return;
    // Copied so that the sink runs outside the lock. A sink that itself logs or sets the threshold
    // would otherwise deadlock on this non-recursive mutex.
    sink = s.sink;
  }
  if (sink) {
    sink(level, text);
    return;
  }
  std::FILE* out = level >= LogLevel::Warning ? stderr : stdout;
  // A string_view need not end in a null, so the length is passed as the precision.
  std::fprintf(out, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
  std::fflush(out);
}

void SetLogThreshold(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().threshold = level;
}

LogLevel GetLogThreshold() {
  std::lock_guard lock(State().mutex);
  return State().threshold;
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard lock(State().mutex);
  // Returns the previous sink so the caller can put it back.
  return std::exchange(State().sink, std::move(sink));
}

LogCapture::LogCapture() : previousThreshold_(GetLogThreshold()) {
  SetLogThreshold(LogLevel::Debug);
  // The sink holds `this`, so the capture must stay at its address until the destructor uninstalls
  // it.
  previous_ = SetLogSink([this](LogLevel l, std::string_view t) {
    // Log calls the sink without holding its own mutex, so lines can arrive from several threads
    // at once.
    std::lock_guard lock(mutex_);
    lines_.push_back({l, std::string(t)});
  });
}

LogCapture::~LogCapture() {
  SetLogSink(std::move(previous_));
  SetLogThreshold(previousThreshold_);
}

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  return Count(level, fragment) > 0;
}

size_t LogCapture::Count(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace engine
