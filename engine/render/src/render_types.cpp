/*
 * Builds mesh renderer, point light and line renderer components from JSON entries. Each adder
 * creates its component first, so the component's own defaults stand wherever a key is missing or
 * malformed, and the small readers then overwrite single fields. A bad value costs a warning
 * naming the component, the object and the key, but does not reject the component, so the adders
 * return true regardless. Registration ties the adders to their type names.
 */
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/render.h>

#include <cmath>
#include <string>
#include <vector>

namespace engine {

namespace {

// Reads the numbers of `key` into out[0..n) when the entry has exactly `n` (or, for colours,
// 3 of 4) finite numbers; otherwise warns naming the key and leaves `out` alone.
bool Numbers(const json::Json& entry, const char* key, const std::string& where, size_t minCount,
             size_t maxCount, std::vector<float>& out) {
  auto it = entry.find(key);
  // A missing key is normal and gives no warning, so false means either absent or malformed.
  if (it == entry.end()) return false;
  bool ok = it->is_array() && it->size() >= minCount && it->size() <= maxCount;
  if (ok) {
    // Filled while checking, so a bad third element leaves two numbers behind. Callers pass a
    // scratch vector and read it only after true.
    out.clear();
    for (const json::Json& v : *it) {
      if (!v.is_number() || !std::isfinite(v.get<double>())) {
        ok = false;
        break;
      }
      out.push_back(v.get<float>());
    }
  }
  if (!ok) {
    // The wording with "or" reads correctly only while the two limits are equal or one apart, as
    // with 3 and 4.
    std::string want = minCount == maxCount
                           ? std::to_string(minCount)
                           : std::to_string(minCount) + " or " + std::to_string(maxCount);
    LogWarning(where + ": \"" + key + "\" wants " + want + " numbers; default kept");
  }
  return ok;
}

bool ReadVec3(const json::Json& e, const char* key, const std::string& where, Vec3& out) {
  std::vector<float> v;
  if (!Numbers(e, key, where, 3, 3, v)) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

bool ReadColor(const json::Json& e, const char* key, const std::string& where, ui::Color& out) {
  std::vector<float> v;
  if (!Numbers(e, key, where, 3, 4, v)) return false;
  // Three numbers give an opaque colour: [1, 0.5, 0] gets alpha 1.
  out = {v[0], v[1], v[2], v.size() == 4 ? v[3] : 1.0f};
  return true;
}

bool ReadBool(const json::Json& e, const char* key, const std::string& where, bool& out) {
  auto it = e.find(key);
  if (it == e.end()) return false;
  if (!it->is_boolean()) {
    LogWarning(where + ": \"" + key + "\" wants true or false; default kept");
    return false;
  }
  out = it->get<bool>();
  return true;
}

bool ReadFloat(const json::Json& e, const char* key, const std::string& where, float& out) {
  auto it = e.find(key);
  if (it == e.end()) return false;
  if (!it->is_number() || !std::isfinite(it->get<double>())) {
    LogWarning(where + ": \"" + key + "\" wants a number; default kept");
    return false;
  }
  out = it->get<float>();
  return true;
}

std::string Where(const GameObject& o, const char* type) {
  return std::string(type) + " on '" + o.name() + "'";
}

bool AddMeshRenderer(GameObject& o, const json::Json& e, std::string&) {
  auto* r = o.AddComponent<MeshRenderer>();
  const std::string where = Where(o, "MeshRenderer");
  if (auto it = e.find("mesh"); it != e.end()) {
    // A value that is not a string takes the same path as an unknown name; dump() below can print
    // either kind.
    std::optional<MeshKind> kind =
        it->is_string() ? MeshKindFromName(it->get<std::string>()) : std::nullopt;
    if (kind) {
      r->mesh = *kind;
    } else {
      std::string names;
      // Casting 0 up to the count relies on the MeshKind values being contiguous from zero.
      for (int k = 0; k < kMeshKindCount; ++k)
        names += std::string(k ? ", " : "") + MeshKindName(static_cast<MeshKind>(k));
      LogWarning(where + ": unknown \"mesh\" " + it->dump() + " (known: " + names +
                 "); drawn as a Box");
    }
  }
  ReadVec3(e, "size", where, r->size);
  ReadVec3(e, "center", where, r->center);
  // Read into a local because the component stores a quaternion; the default rotation is replaced
  // only when the angles were valid.
  Vec3 euler;
  if (ReadVec3(e, "rotation", where, euler)) r->localRotation = Quat::Euler(euler);
  ReadColor(e, "color", where, r->color);
  ReadVec3(e, "emissive", where, r->emissive);
  ReadBool(e, "castShadows", where, r->castShadows);
  if (auto it = e.find("texture"); it != e.end()) {
    if (it->is_string())
      r->texture = it->get<std::string>();
    else
      LogWarning(where + ": \"texture\" wants a resource path; none used");
  }
  std::vector<float> scale;
  if (Numbers(e, "textureScale", where, 2, 2, scale)) r->textureScale = {scale[0], scale[1]};
  return true;
}

bool AddPointLight(GameObject& o, const json::Json& e, std::string&) {
  auto* l = o.AddComponent<PointLight>();
  const std::string where = Where(o, "PointLight");
  ReadVec3(e, "color", where, l->color);
  ReadFloat(e, "intensity", where, l->intensity);
  // Goes through a local so that a zero or negative range is refused before it reaches the light.
  float range = l->range;
  if (ReadFloat(e, "range", where, range)) {
    if (range > 0)
      l->range = range;
    else
      LogWarning(where + ": \"range\" must be above 0; default kept");
  }
  return true;
}

bool AddLineRenderer(GameObject& o, const json::Json& e, std::string&) {
  auto* l = o.AddComponent<LineRenderer>();
  const std::string where = Where(o, "LineRenderer");
  ReadFloat(e, "width", where, l->width);
  ReadColor(e, "color", where, l->color);
  ReadBool(e, "useWorldSpace", where, l->useWorldSpace);
  return true;
}

}  // namespace

void RegisterRenderComponentTypes() {
  ComponentTypes::RegisterFactory("MeshRenderer", AddMeshRenderer);
  ComponentTypes::RegisterFactory("PointLight", AddPointLight);
  // An earlier registration of LineRenderer is kept, while the two names above are registered
  // without asking.
  if (!ComponentTypes::Has("LineRenderer"))
    ComponentTypes::RegisterFactory("LineRenderer", AddLineRenderer);
}

}  // namespace engine
