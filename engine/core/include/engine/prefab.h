#pragma once
// Objects built from JSON descriptions: prefabs to instantiate and scene layouts under assets/.
//
//   {"name": "Gate", "tag": "Item", "layer": 9, "active": true,
//    "position": [0, 0, 4], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Door", "OpenAngle": 90}],
//    "children": [ ... ]}
//
// Component types are registered by name; a component that lists its fields with
// `template <class V> void Fields(V&)` gets them read from its entry before Awake runs.
#include <engine/json_record.h>
#include <engine/math.h>
#include <engine/object.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class ComponentTypes {
 public:
  /// Adds a component to the (inactive) object and applies the entry's fields; false with a
  /// reason when the fields do not fit.
  using Factory = std::function<bool(GameObject&, const json::Json& entry, std::string& error)>;

  static void RegisterFactory(std::string name, Factory factory);
  template <class T>
  static void Register(std::string name) {
    RegisterFactory(std::move(name), [](GameObject& o, const json::Json& entry, std::string& err) {
      T* c = o.AddComponent<T>();
      if constexpr (json::detail::HasFields<T>::value) {
        auto r = json::FromJsonInPlace(entry, *c);
        if (!r) {
          err = r.error;
          return false;
        }
      }
      (void)entry;
      (void)err;
      return c != nullptr;
    });
  }
  static bool Has(std::string_view name);
  static const Factory* Find(std::string_view name);
};

/// Registers the core's own component types ("Camera": fieldOfView, nearClipPlane,
/// farClipPlane, depth). Call once at start-up, before any layout is built.
void RegisterCoreComponentTypes();

/// Builds a hierarchy from a description. Components are added and configured while the
/// hierarchy is inactive, then it is activated (when its "active" is not false), so Awake sees
/// the configured fields. Bad entries are skipped with a warning naming them; null only when
/// the description is not an object.
GameObject* Instantiate(World& world, const json::Json& description, GameObject* parent = nullptr);
GameObject* Instantiate(World& world, const json::Json& description, const Vec3& position,
                        const Quat& rotation, GameObject* parent = nullptr);
/// Instantiates the prefab stored at a resource path; null (with a warning) when missing.
GameObject* InstantiateResource(World& world, std::string_view resourcePath,
                                GameObject* parent = nullptr);

/// Builds every object of a layout ({"objects": [ ... ]}) into the active scene. Returns the
/// number of root objects built.
size_t BuildLayout(World& world, const json::Json& layout);
/// Registers a scene whose builder reads the layout at `resourcePath` when it loads.
void RegisterLayoutScene(World& world, std::string sceneName, std::string resourcePath);

}  // namespace engine
