/*
 * Turns JSON descriptions into objects in a World. Build makes one object, fills in its transform,
 * runs the registered factory for each component entry and recurses into the children; the public
 * functions then activate the finished root. Bad keys, unknown component types and malformed
 * children are logged and skipped, so one mistake costs that part and not the whole object. Layout
 * scenes use the same path for each entry of their "objects" list.
 */
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/world.h>

#include <map>

namespace engine {
namespace {

// The transparent std::less<> lets Find search with a string_view without building a std::string.
std::map<std::string, ComponentTypes::Factory, std::less<>>& Factories() {
  static std::map<std::string, ComponentTypes::Factory, std::less<>> f;
  return f;
}

// Writes out only after all three numbers pass, so a bad value such as [1, 2] leaves the caller's
// default whole.
bool ReadVec3(const json::Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  float v[3];
  for (size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    v[i] = j[i].get<float>();
  }
  Vec3 r{v[0], v[1], v[2]};
  // A JSON number too large for a float can arrive here as infinity, which must not reach a
  // transform.
  if (!r.IsFinite()) return false;
  out = r;
  return true;
}

// An absent key is silent and keeps the default in out; a key of the wrong type also keeps it but
// logs a warning.
template <class T>
void ReadOptional(const json::Json& d, const char* key, T& out, const std::string& where) {
  auto it = d.find(key);
  if (it == d.end()) return;
  bool ok = false;
  if constexpr (std::is_same_v<T, Vec3>) {
    ok = ReadVec3(*it, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    ok = it->is_string();
    if (ok) out = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    ok = it->is_boolean();
    if (ok) out = it->template get<bool>();
  } else {
    // 2 is accepted but 2.0 is not, because the parser stores the latter as a float.
    ok = it->is_number_integer();
    if (ok) out = it->template get<T>();
  }
  if (!ok) LogWarning("Prefab '" + where + "': key '" + key + "' has the wrong type; ignored");
}

// Builds one object and its children, all inactive; returns whether it should be active.
GameObject* Build(World& world, const json::Json& d, GameObject* parent, bool& active) {
  std::string name = "GameObject", tag, where;
  // The default name doubles as the label for the warning, since no better one is known until this
  // read succeeds.
  ReadOptional(d, "name", name, name);
  where = name;
  GameObject* o = world.CreateObject(name, parent);
  // Held inactive while it is filled in, so components wake with their transform, siblings and
  // children already in place.
  o->SetActive(false);
  if (d.contains("tag")) {
    ReadOptional(d, "tag", tag, where);
    if (!tag.empty()) o->SetTag(tag);
  }
  int layer = 0;
  if (d.contains("layer")) {
    ReadOptional(d, "layer", layer, where);
    o->SetLayer(layer);
  }
  // Handed back to the caller instead of applied here, because activation has to come after the
  // whole subtree is built.
  active = true;
  ReadOptional(d, "active", active, where);
  Vec3 pos{}, euler{}, scale{1, 1, 1};
  ReadOptional(d, "position", pos, where);
  ReadOptional(d, "rotation", euler, where);
  ReadOptional(d, "scale", scale, where);
  o->transform().SetLocalPosition(pos);
  o->transform().SetLocalRotation(Quat::Euler(euler));
  o->transform().SetLocalScale(scale);

  if (auto it = d.find("components"); it != d.end()) {
    if (!it->is_array()) {
      LogWarning("Prefab '" + where + "': 'components' is not a list; ignored");
    } else {
      for (const auto& entry : *it) {
        const json::Json* type =
            entry.is_object() && entry.contains("type") ? &entry["type"] : nullptr;
        if (!type || !type->is_string()) {
          LogWarning("Prefab '" + where + "': a component entry has no type name; skipped");
          continue;
        }
        std::string typeName = type->get<std::string>();
        // The factory receives the full entry, "type" included, and reads its own settings from
        // it.
        const ComponentTypes::Factory* f = ComponentTypes::Find(typeName);
        if (!f) {
          LogWarning("Prefab '" + where + "': unknown component type '" + typeName + "'; skipped");
          continue;
        }
        std::string err;
        // A failing factory is only logged; the remaining components and the children are still
        // built.
        if (!(*f)(*o, entry, err))
          LogWarning("Prefab '" + where + "': component '" + typeName + "': " + err);
      }
    }
  }
  if (auto it = d.find("children"); it != d.end()) {
    if (!it->is_array()) {
      LogWarning("Prefab '" + where + "': 'children' is not a list; ignored");
    } else {
      for (const auto& child : *it) {
        if (!child.is_object()) {
          LogWarning("Prefab '" + where + "': a child is not an object; skipped");
          continue;
        }
        bool childActive = true;
        GameObject* c = Build(world, child, o, childActive);
        // Children keep their own flag; the root's activation wakes them together.
        c->SetActive(childActive);
      }
    }
  }
  return o;
}

}  // namespace

// Registering a name again replaces its earlier factory.
void ComponentTypes::RegisterFactory(std::string name, Factory factory) {
  Factories()[std::move(name)] = std::move(factory);
}

bool ComponentTypes::Has(std::string_view name) {
  return Find(name) != nullptr;
}

// The pointer survives later registrations of other names because map nodes do not move.
const ComponentTypes::Factory* ComponentTypes::Find(std::string_view name) {
  auto& f = Factories();
  auto it = f.find(name);
  return it == f.end() ? nullptr : &it->second;
}

GameObject* Instantiate(World& world, const json::Json& d, GameObject* parent) {
  if (!d.is_object()) {
    LogWarning("Prefab description is not a JSON object; nothing built");
    return nullptr;
  }
  bool active = true;
  GameObject* root = Build(world, d, parent, active);
  root->SetActive(active);
  return root;
}

// The description's own position and rotation are dropped in favour of the arguments, while its
// scale still applies. Placement comes before activation, so Awake already sees the final
// position.
GameObject* Instantiate(World& world, const json::Json& d, const Vec3& position,
                        const Quat& rotation, GameObject* parent) {
  // Takes the other overload just for its warning and null result.
  if (!d.is_object()) return Instantiate(world, d, parent);
  json::Json placed = d;
  placed.erase("position");
  placed.erase("rotation");
  bool active = true;
  GameObject* root = Build(world, placed, parent, active);
  root->transform().SetPositionAndRotation(position, rotation);
  root->SetActive(active);
  return root;
}

GameObject* InstantiateResource(World& world, std::string_view path, GameObject* parent) {
  auto j = Resources::LoadJson(path, true);
  return j ? Instantiate(world, *j, parent) : nullptr;
}

// Counts top-level objects only: a layout with two entries of five children each returns 2.
size_t BuildLayout(World& world, const json::Json& layout) {
  const json::Json* objects =
      layout.is_object() && layout.contains("objects") ? &layout["objects"] : nullptr;
  if (!objects || !objects->is_array()) {
    LogWarning("Scene layout has no 'objects' list; nothing built");
    return 0;
  }
  size_t n = 0;
  for (const auto& d : *objects)
    if (Instantiate(world, d)) ++n;
  return n;
}

// The layout is read again each time the scene is built. If it can't be loaded, the builder
// returns early and the scene still counts as loaded, but empty.
void RegisterLayoutScene(World& world, std::string sceneName, std::string resourcePath) {
  world.RegisterScene(std::move(sceneName), [resourcePath](World& w, const Scene& scene) {
    auto j = Resources::LoadJson(resourcePath, true);
    if (!j) {
      LogError("Scene '" + scene.name + "': layout '" + resourcePath + "' could not be loaded");
      return;
    }
    BuildLayout(w, *j);
  });
}

}  // namespace engine
