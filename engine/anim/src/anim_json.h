/*
 * Looks each key up through Member, checks the JSON type and writes the output only when the value
 * fits. Callers therefore put their default in the variable first and call the reader after. An
 * absent key stays silent, while a value of the wrong kind goes to Context::Warn.
 */
#pragma once
// Tolerant readers for the clip and controller files: a wrong value logs a warning naming the
// file and the key, and the caller keeps its default.
#include <engine/json_record.h>
#include <engine/log.h>

#include <cmath>
#include <string>
#include <string_view>

namespace engine::animjson {

using json::Json;

struct Context {
  std::string source;  // "clip 'Walk'", "controller 'Humanoid'"
  void Warn(std::string_view what) const { LogWarning(source + ": " + std::string(what)); }
};

inline const Json* Member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Leaves out untouched on failure. The 1e30 bound keeps the value inside float range, so the
// narrowing cast can't overflow.
inline bool FiniteNumber(const Json& j, float& out) {
  if (!j.is_number()) return false;
  double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 1e30) return false;
  out = static_cast<float>(d);
  return true;
}

inline void ReadFloat(const Context& c, const Json& obj, const char* key, float& out,
                      std::string_view where) {
  const Json* v = Member(obj, key);
  if (!v) return;
  if (!FiniteNumber(*v, out)) c.Warn(std::string(where) + " '" + key + "' is not a finite number");
}

inline void ReadInt(const Context& c, const Json& obj, const char* key, int& out,
                    std::string_view where) {
  const Json* v = Member(obj, key);
  if (!v) return;
  float f = 0;
  // A whole number written as 3.0 is accepted as 3, while 2.5 warns. The 2e9 bound keeps the cast
  // inside the range of a 32-bit int.
  if (FiniteNumber(*v, f) && f == std::floor(f) && std::fabs(f) < 2e9f)
    out = static_cast<int>(f);
  else
    c.Warn(std::string(where) + " '" + key + "' is not an integer");
}

inline void ReadBool(const Context& c, const Json& obj, const char* key, bool& out,
                     std::string_view where) {
  const Json* v = Member(obj, key);
  if (!v) return;
  if (v->is_boolean())
    out = v->get<bool>();
  else
    c.Warn(std::string(where) + " '" + key + "' is not true or false");
}

inline void ReadString(const Context& c, const Json& obj, const char* key, std::string& out,
                       std::string_view where) {
  const Json* v = Member(obj, key);
  // Null counts as absent here, whereas the number and bool readers warn about it.
  if (!v || v->is_null()) return;
  if (v->is_string())
    out = v->get<std::string>();
  else
    c.Warn(std::string(where) + " '" + key + "' is not a string");
}

}  // namespace engine::animjson
