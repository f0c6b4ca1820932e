// reference-backend: serves the reference backend until SIGINT or SIGTERM.
#include <engine/files.h>
#include <engine/log.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/backend/backend.h"

// Runs the server from the command line: parse, block the stop signals, start, announce the port,
// then sleep until a signal arrives. The exit code is 2 for bad arguments, 1 when serving or
// writing the certificate fails, and 0 after help or a normal stop.
int main(int argc, char** argv) {
  // stdout carries only the port, for scripts; every log line goes to stderr.
  engine::SetLogSink([](engine::LogLevel level, std::string_view text) {
    // A string_view need not end in a null byte, so the length is passed along.
    std::fprintf(stderr, "[%s] %.*s\n", engine::LogLevelName(level), static_cast<int>(text.size()),
                 text.data());
  });
  std::vector<std::string> args(argv + 1, argv + argc);
  backend::CommandLine cl;
  std::string error;
  if (!backend::ParseCommandLine(args, std::getenv("REFERENCE_BACKEND_SIGNATURE"), cl, error)) {
    std::fprintf(stderr, "reference-backend: %s\n%s", error.c_str(), backend::Usage().c_str());
    return 2;
  }
  if (cl.help) {
    std::fputs(backend::Usage().c_str(), stdout);
    return 0;
  }
  if (cl.def.signature.empty())
    engine::LogWarning("backend: no signature configured; every project request gets 401");

  // Blocked before any thread starts, so every thread inherits the mask and sigwait gets them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  backend::ReferenceBackend server(cl.def);
  // Set before Start, so even the first request meets the chosen faults.
  for (auto& [endpoint, fault] : cl.faults)
    server.SetFault(endpoint, fault);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "reference-backend: %s\n", error.c_str());
    return 1;
  }
  if (!cl.certificateOut.empty()) {
    // Written before the port is printed, so a script that waits for the port finds the
    // certificate in place.
    if (auto r = engine::WriteFileAtomic(cl.certificateOut, server.CertificatePem()); !r) {
      std::fprintf(stderr, "reference-backend: %s\n", r.error.c_str());
      return 1;
    }
  }
  std::printf("%d\n", server.port());
  // Output to a pipe is normally buffered, and without the flush a waiting script would not see
  // the port.
  std::fflush(stdout);
  engine::LogInfo("backend: serving " + server.BaseUrl());

  int signal = 0;
  // A signal that arrived earlier has stayed pending because of the mask, so it ends the wait at
  // once.
  sigwait(&stopSignals, &signal);
  engine::LogInfo("backend: stopping");
  server.Stop();
  return 0;
}
