// Scripted input: reading a timeline (with an error per bad entry naming its index and line)
// and playing it into the input system frame by frame.
#include <engine/files.h>
#include <engine/input.h>
#include <engine/json_record.h>
#include <engine/log.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace engine {
namespace {

using Json = json::Json;

// The line on which each element of the entries array starts: the top-level array, or the
// "events" array of a top-level object. A light scan, so errors can point into the file.
std::vector<int> EntryLines(std::string_view t) {
  // The scan runs beside the real JSON parse and tracks only strings, nesting and the current
  // top-level key. ParseInputTimeline pairs its result with the parsed entries by index, so
  // exactly one line must be pushed per element, in order.
  std::vector<int> lines;
  std::vector<char> stack;
  int line = 1;
  // Starts at -1, holds the array's depth while its elements are scanned (1 for a top-level array,
  // 2 for "events" inside an object), then becomes -2, which no stack size equals, so a later
  // array is not picked up.
  int target = -1;  // stack depth inside the entries array
  bool expectElement = false, expectKey = false, inString = false, escape = false;
  bool readingKey = false;
  size_t keyStart = 0;
  std::string lastKey;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\n') ++line;
    if (inString) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        inString = false;
        // Only keys of the top-level object reach lastKey; a string value or a key nested inside
        // an entry leaves it alone.
        if (readingKey) lastKey.assign(t.substr(keyStart, i - keyStart));
        readingKey = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // The first character after the opening bracket or a separating comma that is not white space
    // starts an element. This has to run before the switch, which consumes that same character.
    // The test for ']' keeps an empty array from yielding a line.
    if (expectElement && c != ']') {
      lines.push_back(line);
      expectElement = false;
    }
    // Taken before the switch pushes or pops, so it describes the nesting around the current
    // character, not the nesting after it.
    const bool topObject = stack.size() == 1 && stack[0] == '{';
    switch (c) {
      case '"':
        inString = true;
        readingKey = topObject && expectKey;
        keyStart = i + 1;
        break;
      case '[':
        if (target == -1 && (stack.empty() || (topObject && !expectKey && lastKey == "events"))) {
          target = static_cast<int>(stack.size()) + 1;
          expectElement = true;
        }
        stack.push_back('[');
        break;
      case '{':
        stack.push_back('{');
        if (stack.size() == 1) expectKey = true;
        break;
      case ']':
      case '}':
        // Compared before the pop, while the closing bracket's own level is still counted;
        // brackets inside an entry sit deeper and do not match.
        if (static_cast<int>(stack.size()) == target) target = -2;  // done with it
        if (!stack.empty()) stack.pop_back();
        break;
      case ',':
        // Commas inside an entry, such as those between its fields, are at a greater depth and
        // start no new element.
        if (static_cast<int>(stack.size()) == target) expectElement = true;
        if (topObject) expectKey = true;
        break;
      case ':':
        if (topObject) expectKey = false;
        break;
      default:
        break;
    }
  }
  return lines;
}

struct Names {
  std::vector<std::string> axes, buttons, kitAxes, kitButtons;
  static bool Has(const std::vector<std::string>& v, const std::string& n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  }
};

// Takes a snapshot of the names a timeline may use. Without an input system it falls back to the
// default settings and a freshly built TouchKit, whose constructor installs the default layout, so
// a timeline can be checked before any input system exists.
Names NamesOf(const InputSystem* input) {
  Names n;
  if (input) {
    n.axes = input->AxisNames();
    n.buttons = input->ButtonNames();
    n.kitAxes = input->touch().AxisNames();
    n.kitButtons = input->touch().ButtonNames();
    return n;
  }
  InputSettings d = InputSettings::Defaults();
  for (const auto& a : d.axes)
    n.axes.push_back(a.name);
  for (const auto& b : d.buttons)
    n.buttons.push_back(b.name);
  TouchKit kit;
  n.kitAxes = kit.AxisNames();
  n.kitButtons = kit.ButtonNames();
  return n;
}

bool Finite01(const Json& j) {
  if (!j.is_number()) return false;
  double v = j.get<double>();
  return std::isfinite(v) && v >= 0 && v <= 1;
}

// With `unit` set, both numbers must lie in [0, 1]. The last check repeats the finite test after
// narrowing, since a double such as 1e300 does not fit a float. `out` may already be written when
// this returns false, so callers must not use it then.
bool ReadVec2(const Json& j, Vec2& out, bool unit) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  if (unit && (!Finite01(j[0]) || !Finite01(j[1]))) return false;
  out = {j[0].get<float>(), j[1].get<float>()};
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// Fills `out` from one entry; false with the reason in `err`.
bool ReadEntry(const Json& e, const Names& names, InputTimelineEntry& out, std::string& err) {
  if (!e.is_object()) {
    err = std::string("is ") + e.type_name() + ", not an object";
    return false;
  }
  const bool hasFrame = e.contains("frame"), hasTime = e.contains("time");
  // Equality covers both bad cases at once: both fields present, or neither. Past this point
  // exactly one of them exists.
  if (hasFrame == hasTime) {
    err = hasFrame ? "has both \"frame\" and \"time\"" : "needs \"frame\" or \"time\"";
    return false;
  }
  if (hasFrame) {
    const Json& f = e["frame"];
    // The test looks at the stored number type, not the value, so 2.0 is refused although it is
    // whole.
    if (!f.is_number_integer() || (!f.is_number_unsigned() && f.get<int64_t>() < 0)) {
      err = "\"frame\" must be a whole number of at least 0, not " + f.dump();
      return false;
    }
    out.frame = f.get<int64_t>();
  } else {
    const Json& t = e["time"];
    if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0) {
      err = "\"time\" must be a number of seconds of at least 0, not " + t.dump();
      return false;
    }
    out.time = t.get<double>();
  }

  struct Action {
    const char* key;
    InputTimelineEntry::Kind kind;
    std::initializer_list<const char*> fields;
  };
  // Each row names the field that selects an action and the fields allowed beside it. A new kind
  // needs a row here, a case in the switch below and one in ScriptedInputSource::Apply.
  static const Action kActions[] = {
      {"key", InputTimelineEntry::Kind::Key, {"key", "down"}},
      {"axis", InputTimelineEntry::Kind::Axis, {"axis", "value"}},
      {"button", InputTimelineEntry::Kind::Button, {"button", "down"}},
      {"touch", InputTimelineEntry::Kind::Touch, {"touch", "id", "x", "y"}},
      {"mouse", InputTimelineEntry::Kind::Mouse, {"mouse"}},
  };
  const Action* action = nullptr;
  // The whole table is walked even after a match, so that an entry with two actions, such as "key"
  // and "mouse", is refused instead of silently playing the first.
  for (const Action& a : kActions) {
    if (!e.contains(a.key)) continue;
    if (action) {
      err = std::string("has both \"") + action->key + "\" and \"" + a.key + "\"; one per entry";
      return false;
    }
    action = &a;
  }
  if (!action) {
    err = "needs one of \"key\", \"axis\", \"button\", \"touch\" or \"mouse\"";
    return false;
  }
  out.kind = action->kind;
  // Rejects stray fields before any value is read, so a misspelt optional field is reported rather
  // than ignored. For example, "value" in a "key" entry fails here, because that row allows only
  // "key" and "down".
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    if (k == "frame" || k == "time") continue;
    bool known = false;
    for (const char* f : action->fields)
      known = known || k == f;
    if (!known) {
      err = "field \"" + k + "\" does not belong in a \"" + action->key + "\" entry";
      return false;
    }
  }

  auto readDown = [&]() {
    if (!e.contains("down") || !e["down"].is_boolean()) {
      err = "needs \"down\": true or false";
      return false;
    }
    out.down = e["down"].get<bool>();
    return true;
  };
  // Indexing a const JSON object requires the field to exist. That holds because callers pass only
  // the field that selected the action, which the table search has already found.
  auto readName = [&](const char* field) {
    if (!e[field].is_string()) {
      err = std::string("\"") + field + "\" must be a name, not " + e[field].dump();
      return false;
    }
    out.name = e[field].get<std::string>();
    return true;
  };

  switch (out.kind) {
    case InputTimelineEntry::Kind::Key: {
      if (!readName("key")) return false;
      auto k = KeyFromName(out.name);
      if (!k) {
        err = "unknown key name '" + out.name + "'";
        return false;
      }
      out.key = *k;
      return readDown();
    }
    case InputTimelineEntry::Kind::Button:
      if (!readName("button")) return false;
      // Either list is enough, because Apply sends a button to the touch kit, to the named
      // buttons, or to both.
      if (!Names::Has(names.buttons, out.name) && !Names::Has(names.kitButtons, out.name)) {
        err = "unknown button '" + out.name + "'";
        return false;
      }
      return readDown();
    case InputTimelineEntry::Kind::Axis: {
      if (!readName("axis")) return false;
      // The touch kit wins when both sides have an axis of this name. The flag fixes the shape
      // "value" must have, a pair or a single number, and later which override Apply sets.
      out.twoD = Names::Has(names.kitAxes, out.name);
      if (!out.twoD && !Names::Has(names.axes, out.name)) {
        err = "unknown axis '" + out.name + "'";
        return false;
      }
      if (!e.contains("value")) {
        err = "needs \"value\" (null releases the axis)";
        return false;
      }
      const Json& v = e["value"];
      // Null is accepted for both shapes and leaves the entry's value fields as they were
      // constructed; Apply passes them on unchanged.
      if (v.is_null()) return true;
      if (out.twoD) {
        Vec2 p;
        if (!ReadVec2(v, p, false)) {
          err = "\"value\" of '" + out.name + "' must be [x, y] or null, not " + v.dump();
          return false;
        }
        out.value2 = p;
        return true;
      }
      if (!v.is_number() || !std::isfinite(v.get<double>())) {
        err = "\"value\" of '" + out.name + "' must be a number or null, not " + v.dump();
        return false;
      }
      out.value = v.get<float>();
      return true;
    }
    case InputTimelineEntry::Kind::Touch: {
      const Json& p = e["touch"];
      // The type is tested first because get<std::string> throws on anything that is not a string,
      // and ParseInputTimeline catches only parse errors.
      const std::string phase = p.is_string() ? p.get<std::string>() : "";
      if (phase == "down") {
        out.phase = PointerPhase::Down;
      } else if (phase == "move") {
        out.phase = PointerPhase::Move;
      } else if (phase == "up") {
        out.phase = PointerPhase::Up;
      } else {
        err = "\"touch\" must be \"down\", \"move\" or \"up\", not " + p.dump();
        return false;
      }
      // The position is required even for "up", since the touch kit uses the release point to
      // decide whether a button was clicked and to add a pad's last movement.
      if (!e.contains("x") || !e.contains("y") || !Finite01(e["x"]) || !Finite01(e["y"])) {
        err = "a touch needs \"x\" and \"y\" between 0 and 1 (normalized screen)";
        return false;
      }
      out.position = {e["x"].get<float>(), e["y"].get<float>()};
      if (e.contains("id")) {
        const Json& id = e["id"];
        // The range is checked as a 64-bit value before narrowing to int. "id" is optional, and an
        // entry without it keeps the default id.
        if (!id.is_number_integer() || id.get<int64_t>() < 0 || id.get<int64_t>() > 1000) {
          err = "\"id\" must be a whole number from 0 to 1000, not " + id.dump();
          return false;
        }
        out.touchId = id.get<int>();
      }
      return true;
    }
    case InputTimelineEntry::Kind::Mouse:
      // The pair stays normalized here; Apply multiplies it by the screen size when the entry
      // plays.
      if (!ReadVec2(e["mouse"], out.position, true)) {
        err = "\"mouse\" must be [x, y] between 0 and 1 (normalized screen), not " +
              e["mouse"].dump();
        return false;
      }
      return true;
  }
  return false;
}

}  // namespace

// A bad entry costs only itself: its error is logged and stored, and the remaining entries are
// still read. Text that is not JSON, or has no entries array, returns one error and no entries.
// Callers must look at `errors` to notice a partly loaded timeline.
InputTimeline ParseInputTimeline(std::string_view text, std::string_view sourceName,
                                 const InputSystem* input) {
  InputTimeline out;
  auto fail = [&](const std::string& message) {
    std::string line = std::string(sourceName) + ": " + message;
    LogError(line);
    out.errors.push_back(std::move(line));
  };
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // Point at the line and column of the byte where reading stopped.
    size_t at = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    int line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    fail("not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column));
    return out;
  }
  // Points into `root` rather than copying, so `root` must stay alive and unmodified while entries
  // are read.
  const Json* list = nullptr;
  if (root.is_array()) {
    list = &root;
  } else if (root.is_object() && root.contains("events") && root["events"].is_array()) {
    list = &root["events"];
  } else {
    fail("expected an array of entries or an object with an \"events\" array");
    return out;
  }
  const Names names = NamesOf(input);
  const std::vector<int> lines = EntryLines(text);
  for (size_t i = 0; i < list->size(); ++i) {
    // Zero stands for an unknown line; the message then gives the index alone.
    const int line = i < lines.size() ? lines[i] : 0;
    InputTimelineEntry entry;
    std::string err;
    if (!ReadEntry((*list)[i], names, entry, err)) {
      fail("entry [" + std::to_string(i) + "]" +
           (line > 0 ? " at line " + std::to_string(line) : "") + ": " + err);
      continue;
    }
    // The index is the position in the source array, so it still matches the file when earlier
    // entries were refused.
    entry.index = i;
    entry.line = line;
    out.entries.push_back(std::move(entry));
  }
  return out;
}

// A file that cannot be read gives the same shape of result as bad text: no entries and one logged
// error, so callers need a single check.
InputTimeline LoadInputTimeline(const std::filesystem::path& file, const InputSystem* input) {
  std::string error;
  auto text = ReadFile(file, &error, 16u << 20);
  if (!text) {
    InputTimeline out;
    out.errors.push_back("input timeline: " + error);
    LogError(out.errors.back());
    return out;
  }
  return ParseInputTimeline(*text, file.string(), input);
}

// ---------------------------------------------------------------- playing

ScriptedInputSource::ScriptedInputSource(std::vector<InputTimelineEntry> entries)
    : entries_(std::move(entries)) {
  // A frame of 0 or more marks an entry as scheduled by frame; others go by time. Both lists hold
  // indices, so entries_ keeps its order, and the stable sorts keep that order among equal frames
  // or times.
  for (size_t i = 0; i < entries_.size(); ++i)
    (entries_[i].frame >= 0 ? byFrame_ : byTime_).push_back(i);
  std::stable_sort(byFrame_.begin(), byFrame_.end(),
                   [&](size_t a, size_t b) { return entries_[a].frame < entries_[b].frame; });
  std::stable_sort(byTime_.begin(), byTime_.end(),
                   [&](size_t a, size_t b) { return entries_[a].time < entries_[b].time; });
}

// Rewinds the cursors and clocks only. The sorted lists are reused, and keys or overrides already
// applied to an input system are not undone.
void ScriptedInputSource::Restart() {
  nextFrame_ = nextTime_ = 0;
  frame_ = 0;
  time_ = 0;
}

// Meant to be called once per frame: each call plays what is due and then advances the clocks, so
// the first call plays frame 0 and time 0. The cursors only move forward, which makes each entry
// play once until Restart.
void ScriptedInputSource::Pump(InputSystem& input) {
  // Half a millisecond of slack, so "time": 1 lands on frame 60 at 60 frames a second.
  constexpr double kSlack = 5e-4;
  std::vector<size_t> due;
  while (nextFrame_ < byFrame_.size() && entries_[byFrame_[nextFrame_]].frame <= frame_)
    due.push_back(byFrame_[nextFrame_++]);
  while (nextTime_ < byTime_.size() && entries_[byTime_[nextTime_]].time <= time_ + kSlack)
    due.push_back(byTime_[nextTime_++]);
  // Frame entries were collected before timed ones. Sorting the indices mixes them back: if entry
  // 3 is due by frame and entry 1 by time, entry 1 is applied first.
  std::sort(due.begin(), due.end());  // file order within a frame
  for (size_t i : due)
    Apply(entries_[i], input);
  ++frame_;
  time_ += input.frameDelta();
}

void ScriptedInputSource::Apply(const InputTimelineEntry& e, InputSystem& input) {
  switch (e.kind) {
    case InputTimelineEntry::Kind::Key:
      input.SetKey(e.key, e.down);
      break;
    case InputTimelineEntry::Kind::Axis:
      if (e.twoD) {
        input.touch().SetAxisOverride(e.name, e.value2);
      } else {
        input.SetAxisOverride(e.name, e.value);
      }
      break;
    case InputTimelineEntry::Kind::Button: {
      // Names were checked at parse time, but the layout may have changed since, so both sides are
      // asked again. A name known to both is sent to both.
      const bool kit = input.touch().HasButton(e.name), named = input.HasButton(e.name);
      if (kit || !named) input.touch().PressButton(e.name, e.down);  // warns when neither
      if (named) input.SetButtonOverride(e.name, e.down);
      break;
    }
    case InputTimelineEntry::Kind::Touch:
      input.Pointer(e.touchId, e.phase, e.position);
      break;
    case InputTimelineEntry::Kind::Mouse:
      // Touches go out normalized, but the mouse is scaled to the screen size: x = 0.5 on a screen
      // 1920 wide becomes 960.
      input.SetMousePosition({e.position.x * static_cast<float>(input.screenWidth()),
                              e.position.y * static_cast<float>(input.screenHeight())});
      break;
  }
}

}  // namespace engine
