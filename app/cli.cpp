/*
 * Turns the program's arguments into an options value plus an error text, and holds the usage
 * text. The parser walks the arguments once from left to right; a flag that takes a value pulls
 * the next argument through one shared lambda. Parsing stops at the first bad argument, while
 * rules between flags wait until the loop is done, so the order of flags doesn't matter to them.
 * Callers must look at the error before the options, which keep what was set before a failure.
 */
#include "app/cli.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace game {
namespace {

// The whole text has to be the number: "12x" stops one character short of the end and is refused,
// although out already holds 12. from_chars also refuses an empty text, leading spaces, a plus
// sign and a value too big for T.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

// stod throws on text that isn't a number or is out of range, hence the catch. It reads "1.5s" as
// 1.5 with 3 of 4 characters used, which the length test refuses, and it takes "inf" and "nan",
// which isfinite refuses. Unlike ParseNumber, it skips leading spaces.
bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  try {
    size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

bool IsBackendUrl(const std::string& url) {
  return (url.rfind("http://", 0) == 0 && url.size() > 7) ||
         (url.rfind("https://", 0) == 0 && url.size() > 8);
}

}  // namespace

// A flag given twice keeps its last value.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  bool at = false;
  auto fail = [&](std::string e) {
    r.error = std::move(e);
    return r;
  };
  // An index is used because the value lambda moves it on past the argument it takes.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // A next argument starting with "--" counts as missing, so "--scene --fps" reports --scene
    // instead of taking "--fps" as the scene name. A single dash passes, which lets "--frames -5"
    // reach its own range message.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        r.error = flag + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (flag == "--help" || flag == "-h") {
      o.help = true;
    } else if (flag == "--headless") {
      o.headless = true;
    } else if (flag == "--data-dir") {
      if (!value(v)) return r;
      // An empty argument counts as a value in the lambda, so it needs its own test.
      if (v.empty()) return fail("--data-dir needs a folder");
      o.dataDir = v;
    } else if (flag == "--assets") {
      if (!value(v)) return r;
      o.assetsDir = v;
    } else if (flag == "--scene") {
      if (!value(v)) return r;
      o.scene = v;
    } else if (flag == "--frames") {
      if (!value(v)) return r;
      int64_t n = 0;
      if (!ParseNumber(v, n) || n < 0)
        return fail("--frames needs a whole number of 0 or more, got '" + v + "'");
      o.frames = n;
    } else if (flag == "--seconds") {
      if (!value(v)) return r;
      double s = 0;
      if (!ParseSeconds(v, s) || s < 0)
        return fail("--seconds needs a number of 0 or more, got '" + v + "'");
      o.seconds = s;
    } else if (flag == "--seed") {
      if (!value(v)) return r;
      uint64_t s = 0;
      // There is no range test here because from_chars refuses a minus sign for an unsigned type.
      if (!ParseNumber(v, s))
        return fail("--seed needs a whole number of 0 or more, got '" + v + "'");
      o.seed = s;
    } else if (flag == "--input") {
      if (!value(v)) return r;
      o.inputFile = v;
    } else if (flag == "--backend") {
      if (!value(v)) return r;
      if (!IsBackendUrl(v))
        return fail("--backend needs an http:// or https:// address, got '" + v + "'");
      o.backend = v;
    } else if (flag == "--signature-file") {
      if (!value(v)) return r;
      o.signatureFile = v;
    } else if (flag == "--ad-profile") {
      if (!value(v)) return r;
      o.adProfile = v;
    } else if (flag == "--touch") {
      o.touch = true;
    } else if (flag == "--fps") {
      o.fps = true;
    } else if (flag == "--screenshot") {
      if (!value(v)) return r;
      if (v.empty()) return fail("--screenshot needs a file name");
      o.screenshot = v;
    } else if (flag == "--at") {
      if (!value(v)) return r;
      double s = 0;
      if (!ParseSeconds(v, s) || s < 0)
        return fail("--at needs a number of seconds of 0 or more, got '" + v + "'");
      o.screenshotAt = s;
      // screenshotAt is 0 by default, so only this flag can tell "--at 0" from no --at.
      at = true;
    } else if (flag == "--quality") {
      if (!value(v)) return r;
      int q = 0;
      if (!ParseNumber(v, q) || q < 0 || q > 2)
        return fail("--quality needs 0 (low), 1 (medium) or 2 (high), got '" + v + "'");
      o.quality = q;
    } else if (flag == "--close-at") {
      if (!value(v)) return r;
      double s = 0;
      if (!ParseSeconds(v, s) || s < 0)
        return fail("--close-at needs a number of seconds of 0 or more, got '" + v + "'");
      o.closeAt = s;
    } else if (flag == "--autoplay") {
      o.autoplay = true;
    } else if (flag == "--day") {
      if (!value(v)) return r;
      int d = 0;
      if (!ParseNumber(v, d) || d < 1 || d > 10)
        return fail("--day needs a day from 1 to 10, got '" + v + "'");
      o.day = d;
    } else if (flag == "--log-level") {
      if (!value(v)) return r;
      if (!engine::ParseLogLevel(v, o.logLevel))
        return fail("--log-level needs one of debug, info, warning, error, off; got '" + v + "'");
    } else {
      r.error = "unknown option '" + flag + "'";
      return r;
    }
  }
  // These tests ask whether a flag was given, not its value, so "--frames 0 --seconds 2" is a
  // conflict. When several rules are broken, the last message replaces the earlier ones.
  if (o.frames && o.seconds) r.error = "give --frames or --seconds, not both";
  if (at && !o.screenshot) r.error = "--at goes with --screenshot";
  if (o.screenshot && o.headless) r.error = "--screenshot needs a window; leave out --headless";
  if (o.day && !o.autoplay) r.error = "--day goes with --autoplay";
  return r;
}

// The defaults named in the text are typed by hand; the seed of 1 and the info log level, for
// example, must be kept in step with Options.
std::string UsageText(const std::string& program) {
  return "Usage: " + program + R"( [options]

  --headless          no window, null renderer, dummy audio (the default without a display)
  --data-dir DIR      folder of the saved progress and preferences
                      (default $PRISON_ESCAPE_DATA_DIR, else $XDG_DATA_HOME/prison-escape)
  --assets DIR        folder of the shipped assets (default: found beside the program)
  --scene NAME        scene to start in (default SplashScreen)
  --frames N          run N frames, then exit 0
  --seconds S         run S seconds of game time, then exit 0
  --seed N            seed of the game's random source (default 1)
  --input FILE        scripted input (JSON timeline)
  --backend URL       address of the project backend (none by default: shipped settings)
  --signature-file F  file holding the backend's "signature" credential
  --ad-profile NAME   behaviour of the simulated ad networks: default, no-fill, flaky, slow,
                      misbehaving, eea, manual (full-screen ads wait for a click on their
                      close button) (presets under assets/Resources/Mediation/Profiles)
  --touch             the mouse works the on-screen touch controls (shown from the start)
  --fps               show the frame-time overlay
  --screenshot FILE   write the frame at --at seconds (default 0) as a PNG, then exit
  --at SECONDS        game time of the screenshot; with --input the script plays up to it
  --quality LEVEL     graphics quality: 0 low, 1 medium, 2 high (shadows, render scale, AA)
  --close-at SECONDS  close the window at that game time, as its close button does
  --autoplay          the bot plays the saved day (or --day N) and the run ends with it:
                      prints "day N: won in S s" (exit 0) or "day N: lost (REASON) after S s"
                      (exit 1); with no display and no other choice, this is what runs
  --day N             the day the autoplay plays, 1 to 10
  --log-level LEVEL   debug, info, warning, error or off (default info)
  --help              this text
)";
}

}  // namespace game
