// The command line of the reference-backend executable.
#include <engine/files.h>

#include <charconv>

#include "tools/backend/backend.h"

namespace backend {
namespace {

// Turns the argument list into a CommandLine, stopping at the first problem with false and a
// message in `error`. ParseCommandLine walks the arguments once; --mode texts go through
// ParseMode, and whole numbers through ToInt, which must consume the entire text, so "80x" and ""
// are refused. The paths of the signature and project files are only noted during the walk and
// read after it, so a bad option is reported before either file is opened. After a failure `out`
// may be partly filled.
bool ToInt(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "ENDPOINT=MODE[:N]": N is the delay in ms for slow, the body length for huge.
bool ParseMode(std::string_view text, std::pair<Endpoint, Fault>& out, std::string& error) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    error = "--mode takes ENDPOINT=MODE[:N], not '" + std::string(text) + "'";
    return false;
  }
  auto endpoint = ParseEndpoint(text.substr(0, eq));
  if (!endpoint) {
    error = "--mode: unknown endpoint '" + std::string(text.substr(0, eq)) +
            "' (project, time, backup-time, review, files, redirect)";
    return false;
  }
  std::string_view rest = text.substr(eq + 1);
  // Without a colon this is npos, and substr(0, npos) yields the whole rest, so "slow" and
  // "slow:500" share one path. "time=slow:500" ends as the time endpoint, mode Slow, delayMs 500.
  size_t colon = rest.find(':');
  auto mode = ParseFaultMode(rest.substr(0, colon));
  if (!mode) {
    error = "--mode: unknown mode '" + std::string(rest.substr(0, colon)) +
            "' (none, slow, fail, garbage, empty, huge, close, partial)";
    return false;
  }
  Fault f;
  f.mode = *mode;
  if (colon != std::string_view::npos) {
    long long n = 0;
    // The cap of 600000 ms (ten minutes) also keeps the cast to int below lossless. Huge is exempt
    // because its number is a body length, stored in 64 bits. A colon with nothing after it fails
    // in ToInt.
    if (!ToInt(rest.substr(colon + 1), n) || n < 0 || (*mode != FaultMode::Huge && n > 600000)) {
      error = "--mode: '" + std::string(rest.substr(colon + 1)) + "' is not a usable number";
      return false;
    }
    if (*mode == FaultMode::Huge)
      f.hugeBytes = static_cast<uint64_t>(n);
    else
      f.delayMs = static_cast<int>(n);
  }
  out = {*endpoint, f};
  return true;
}

// Strips only line ends, so a file saved as "abc\r\n" gives "abc", while spaces and inner line
// breaks stay part of the value.
std::string TrimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
    s.pop_back();
  return s;
}

}  // namespace

std::string Usage() {
  return "usage: reference-backend [options]\n"
         "  --host ADDR            loopback address to serve on (default 127.0.0.1)\n"
         "  --port N               port, 0 picks a free one (default 0); the port is printed\n"
         "  --project-file PATH    the Project document answered on /plx/project\n"
         "  --signature-file PATH  file holding the expected \"signature\" header; else the\n"
         "                         REFERENCE_BACKEND_SIGNATURE variable\n"
         "  --files-dir DIR        files served under /files/NAME\n"
         "  --mode ENDPOINT=MODE[:N]  a fault: ENDPOINT project, time, backup-time, review,\n"
         "                         files, redirect; MODE none, slow[:ms], fail, garbage, empty,\n"
         "                         huge[:bytes], close, partial (repeatable)\n"
         "  --time 'YYYY-MM-DD HH:MM:SS'  answer this UTC time on the time endpoints\n"
         "  --time-offset SECONDS  answer the time shifted by this much\n"
         "  --tls-cert-out PATH    serve https with a throwaway certificate written to PATH\n"
         "  --quiet                no line per request\n"
         "  --help\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, const char* envSignature,
                      CommandLine& out, std::string& error) {
  // Starts from defaults, so nothing from an earlier use of `out` survives. Request logging is off
  // in BackendDef but on here until --quiet.
  out = CommandLine{};
  out.def.logRequests = true;
  std::optional<std::filesystem::path> signatureFile, projectFile;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Splits at the first '=' only: "--mode=time=slow:500" becomes "--mode" with the value
    // "time=slow:500".
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Tested after the split, so "--signature=VALUE" is caught here as well as the two-argument
    // form.
    if (arg == "--signature") {
      // Never echo what followed: it is the secret.
      error =
          "--signature is not taken on the command line, where other users can read it; use "
          "--signature-file or REFERENCE_BACKEND_SIGNATURE";
      return false;
    }
    // Prefers the text after '=', else consumes the next argument by advancing `i`, so the loop
    // does not read it as an option. That argument is taken even with a leading dash, which lets
    // "--time-offset -60" work.
    auto value = [&](std::string& v) {
      if (inlineValue) {
        v = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad option elsewhere on the line still makes the call
      // fail.
      out.help = true;
    } else if (arg == "--quiet") {
      out.def.logRequests = false;
    } else if (arg == "--host") {
      if (!value(v)) return false;
      out.def.host = v;
    } else if (arg == "--port") {
      long long n = 0;
      if (!value(v)) return false;
      if (!ToInt(v, n) || n < 0 || n > 65535) {
        error = "--port: '" + v + "' is not a port";
        return false;
      }
      out.def.port = static_cast<int>(n);
    } else if (arg == "--project-file") {
      if (!value(v)) return false;
      projectFile = v;
    } else if (arg == "--signature-file") {
      if (!value(v)) return false;
      signatureFile = v;
    } else if (arg == "--files-dir") {
      if (!value(v)) return false;
      out.def.filesDir = v;
    } else if (arg == "--mode") {
      std::pair<Endpoint, Fault> f;
      // Either call has already set `error` when it returns false. Repeated options pile up in the
      // order given, and main applies them in that order.
      if (!value(v) || !ParseMode(v, f, error)) return false;
      out.faults.push_back(f);
    } else if (arg == "--time") {
      if (!value(v)) return false;
      auto t = ParseTime(v);
      if (!t) {
        error = "--time: '" + v + "' is not YYYY-MM-DD HH:MM:SS";
        return false;
      }
      out.def.clock.fixed = *t;
    } else if (arg == "--time-offset") {
      long long n = 0;
      if (!value(v)) return false;
      // The bound is 3162240000 seconds, hence the LL. Clock keeps the offset in nanoseconds, and
      // a 64-bit count of those spans about 292 years, so this range fits with room to add the
      // current time.
      if (!ToInt(v, n) || n < -(100LL * 366 * 86400) || n > 100LL * 366 * 86400) {
        error = "--time-offset: '" + v + "' is not a number of seconds within 100 years";
        return false;
      }
      out.def.clock.offset = std::chrono::seconds(n);
    } else if (arg == "--tls-cert-out") {
      if (!value(v)) return false;
      out.def.tls = true;
      out.certificateOut = v;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // A given file wins over the environment variable, and an unreadable or empty one is an error
  // instead of a fallback to it.
  if (signatureFile) {
    std::string why;
    auto text = engine::ReadFile(*signatureFile, &why, 64 << 10);
    if (!text) {
      error = "--signature-file: " + why;
      return false;
    }
    out.def.signature = TrimLineEnd(*text);
    if (out.def.signature.empty()) {
      error = "--signature-file: '" + signatureFile->string() + "' is empty";
      return false;
    }
  } else if (envSignature && *envSignature) {
    // Taken as it stands, without trimming. If the variable is unset or empty the signature stays
    // empty, which main warns about.
    out.def.signature = envSignature;
  }
  if (projectFile) {
    std::string why;
    auto text = engine::ReadFile(*projectFile, &why, size_t{16} << 20);
    if (!text) {
      error = "--project-file: " + why;
      return false;
    }
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw. Valid JSON that is not an object, such as "[]", is refused too.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      error = "--project-file: '" + projectFile->string() + "' is not a JSON object";
      return false;
    }
    out.def.project = std::move(doc);
  }
  return true;
}

}  // namespace backend
