#pragma once
// A local reference backend: the project-configuration endpoint, the two time endpoints, a review
// form, plain file downloads and a redirect, each with switchable faults (slow, failing, garbage,
// empty, huge, cut off). Serves on a loopback address only, plain http or https with a throwaway
// certificate. Tests start it in-process on port 0; the `reference-backend` executable serves it
// for local play.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

enum class Endpoint : uint8_t {
  Project,     // GET  /plx/project?pid=&platform=&version=, header "signature"
  ServerTime,  // GET  /utilities/getServerTime.php -> "2026-12-23 01:02:03" (UTC)
  BackupTime,  // GET  /api/Time/current/zone?timeZone=Europe/Amsterdam -> {"dateTime": ...}
  Review,      // POST /review/add (form) -> {"message": ..., "detail": ...}
  Files,       // GET  /files/NAME -> the bytes set with SetFile or found in filesDir
  Redirect,    // GET  /redirect?to=URL -> 302 to URL (a test aid)
};
inline constexpr size_t kEndpointCount = 6;
const char* EndpointName(Endpoint e);  // "project", "time", "backup-time", "review", ...
const char* EndpointPath(Endpoint e);
std::optional<Endpoint> ParseEndpoint(std::string_view name);

enum class FaultMode : uint8_t {
  None,
  Slow,     // waits `delayMs` (2000 when 0), then answers normally
  Fail,     // HTTP 500 with an error document
  Garbage,  // 200 with a body that is neither JSON nor a date-time
  Empty,    // 200 with an empty body
  Huge,     // 200 with `hugeBytes` of filler
  Close,    // closes the connection without any answer
  Partial,  // sends the headers and part of the body, then closes the connection
};
const char* FaultModeName(FaultMode m);
std::optional<FaultMode> ParseFaultMode(std::string_view name);

struct Fault {
  FaultMode mode = FaultMode::None;
  int delayMs = 0;                          // waited before any answer, whatever the mode
  uint64_t hugeBytes = uint64_t{64} << 20;  // Huge: length of the body
  bool chunked = false;                     // Huge: no declared length
};

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

/// The time the time endpoints answer: a fixed one, or now shifted by an offset.
struct Clock {
  std::optional<TimePoint> fixed;
  std::chrono::nanoseconds offset{0};
  TimePoint Now() const;
};

struct BackendDef {
  std::string host = "127.0.0.1";  // must be a loopback address
  int port = 0;                    // 0: a free port, see ReferenceBackend::port()
  std::string signature;  // the expected "signature" header; empty refuses every project request
  std::optional<nlohmann::json> project;  // the Project document answered
  std::filesystem::path filesDir;         // extra files served under /files/ (plain names only)
  Clock clock;
  bool tls = false;          // https with a self-signed certificate for 127.0.0.1 and localhost
  bool logRequests = false;  // one line per request: method, path, status (never query or headers)
};

/// What the backend saw of one request, for tests. The signature itself is not kept.
struct ReceivedRequest {
  Endpoint endpoint = Endpoint::Project;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> params;   // query and form fields, decoded
  std::vector<std::pair<std::string, std::string>> headers;  // without "signature"
  std::string body;
  bool hadSignature = false;
  bool signatureMatched = false;

  std::optional<std::string> Param(std::string_view key) const;
  std::optional<std::string> Header(std::string_view name) const;  // name without regard to case
};

class ReferenceBackend {
 public:
  explicit ReferenceBackend(BackendDef def = {});
  ~ReferenceBackend();  // stops
  ReferenceBackend(const ReferenceBackend&) = delete;
  ReferenceBackend& operator=(const ReferenceBackend&) = delete;

  /// Binds and serves on a thread of its own. False with `error` when it cannot.
  bool Start(std::string* error = nullptr);
  /// Ends waits of slow answers, closes the listener and joins every thread. Idempotent.
  void Stop();
  bool running() const;
  int port() const;
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT" (https with tls)
  std::string Url(Endpoint e) const;
  /// The certificate to trust (PEM) when serving https; empty otherwise.
  std::string CertificatePem() const;

  // Settings that may change while serving.
  void SetFault(Endpoint e, Fault fault);
  void ClearFaults();
  void SetProject(nlohmann::json project);
  bool LoadProjectFile(const std::filesystem::path& path, std::string* error = nullptr);
  void SetSignature(std::string signature);
  void SetClock(Clock clock);
  void SetFile(std::string name, std::string bytes);

  std::vector<ReceivedRequest> Received() const;
  std::vector<ReceivedRequest> Received(Endpoint e) const;
  void ClearReceived();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Time texts of the two time endpoints.
/// "2026-12-23 01:02:03".
std::string FormatServerTime(TimePoint t);
/// "2026-12-23T01:02:03.1234567" (seven fraction digits).
std::string FormatZoneTime(TimePoint local);
/// "2026-12-23 01:02:03" or "2026-12-23T01:02:03", read as UTC.
std::optional<TimePoint> ParseTime(std::string_view text);
/// Offset of a known zone from UTC at `utc`: UTC, GMT, Etc/UTC, and the European zones that
/// follow the EU summer-time rule (Europe/Amsterdam, Berlin, Brussels, Paris, Madrid, Rome,
/// London, Lisbon, Dublin). Empty for any other name.
std::optional<std::chrono::minutes> ZoneOffset(std::string_view zone, TimePoint utc);

/// The executable's command line.
struct CommandLine {
  BackendDef def;
  std::vector<std::pair<Endpoint, Fault>> faults;
  std::filesystem::path certificateOut;  // with --tls-cert-out: where the certificate goes
  bool help = false;
};
/// Reads the arguments (without the program name). The signature is read from
/// --signature-file, else from `envSignature` (the REFERENCE_BACKEND_SIGNATURE variable), never
/// from an argument, since the arguments of a process are visible to other users.
bool ParseCommandLine(const std::vector<std::string>& args, const char* envSignature,
                      CommandLine& out, std::string& error);
std::string Usage();

}  // namespace backend
