/*
 * Keeps player preferences as one JSON object in memory, backed by prefs.json in the persistent
 * data folder. The first access reads the file, later reads and writes touch only memory, and
 * writes set a dirty flag. Save writes the object out when that flag is set; World calls it at the
 * end of a frame.
 */
#include <engine/files.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefs.h>

#include <cmath>

namespace engine {
namespace {
struct PrefsState {
  bool loaded = false;
  bool dirty = false;
  json::Json values = json::Json::object();
};
PrefsState& State() {
  static PrefsState s;
  return s;
}
json::Json& Values() {
  PrefsState& s = State();
  if (!s.loaded) {
    // Set before reading, so a failed load is not tried again on every access.
    s.loaded = true;
    s.values = json::Json::object();
    auto path = PlayerPrefs::FilePath();
    if (FileExists(path)) {
      std::string err;
      auto text = ReadFile(path, &err, 4u << 20);
      // With exceptions off, bad text parses to a discarded value. That and the null used for a
      // failed read both fail is_object(), so one branch handles both.
      json::Json j = text ? json::Json::parse(*text, nullptr, false) : json::Json();
      if (j.is_object()) {
        s.values = std::move(j);
      } else {
        // Keep the unreadable file for inspection; start empty rather than fail every read.
        LogError("Stored preferences at '" + path.string() + "' could not be read" +
                 (text ? std::string(": not a JSON object") : ": " + err) + "; starting empty");
        MoveFile(path, path.string() + ".bad");
      }
    }
  }
  return s.values;
}
const json::Json* Lookup(std::string_view key) {
  auto& v = Values();
  auto it = v.find(std::string(key));
  return it == v.end() ? nullptr : &*it;
}
// Marks the state dirty even when the new value equals the old one.
void Put(std::string_view key, json::Json value) {
  Values()[std::string(key)] = std::move(value);
  State().dirty = true;
}
}  // namespace

std::filesystem::path PlayerPrefs::FilePath() {
  return PersistentDataPath() / "prefs.json";
}

// Types must match: a value stored by SetFloat is not converted here and gives the fallback.
int PlayerPrefs::GetInt(std::string_view key, int fallback) {
  const json::Json* j = Lookup(key);
  return j && j->is_number_integer() ? j->get<int>() : fallback;
}

float PlayerPrefs::GetFloat(std::string_view key, float fallback) {
  const json::Json* j = Lookup(key);
  return j && j->is_number_float() ? j->get<float>() : fallback;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view fallback) {
  const json::Json* j = Lookup(key);
  return j && j->is_string() ? j->get<std::string>() : std::string(fallback);
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
  Put(key, value);
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
  // JSON has no NaN or infinity; the library would write null and the value would be lost on
  // reload.
  if (!std::isfinite(value)) {
    LogWarning("PlayerPrefs: refused a value that is not finite for key '" + std::string(key) +
               "'");
    return;
  }
  // Stored as a JSON float even when whole, so the type survives a reload.
  Put(key, json::Json(static_cast<double>(value)));
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  Put(key, std::string(value));
}

bool PlayerPrefs::HasKey(std::string_view key) {
  return Lookup(key) != nullptr;
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  // Deleting an absent key changes nothing and so causes no write.
  if (Values().erase(std::string(key)) > 0) State().dirty = true;
}

void PlayerPrefs::DeleteAll() {
  // Going through Values() marks the state as loaded; otherwise the next read would bring the old
  // file's contents back.
  Values() = json::Json::object();
  State().dirty = true;
}

bool PlayerPrefs::IsDirty() {
  return State().dirty;
}

// Returns true when there is nothing to write. After a failed write the dirty flag stays set, so
// the next call tries again.
bool PlayerPrefs::Save() {
  PrefsState& s = State();
  if (!s.loaded || !s.dirty) return true;
  auto path = FilePath();
  auto r = WriteFileAtomic(path, Values().dump(2));
  if (!r) {
    LogError("PlayerPrefs: " + r.error);
    return false;
  }
  s.dirty = false;
  return true;
}

// Drops unsaved changes; the file is read again at the next access.
void PlayerPrefs::Reload() {
  State() = PrefsState{};
}

}  // namespace engine
