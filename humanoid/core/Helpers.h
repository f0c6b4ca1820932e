#pragma once
// Small pieces of the character framework: the character marker, timed self-destruction, the
// editor-only conditional-field attribute and the framework's own single-instance base.
#include <engine/log.h>
#include <engine/object.h>
#include <engine/world.h>

#include <any>
#include <string>
#include <utility>
#include <vector>

namespace Zerezevo_Zezezo::Core::Helpers {

/// Marks a character object; it has no fields or behaviour.
class HumanoidController : public engine::Component {};

/// Destroys its own scene object `time` seconds (scaled) after its first frame.
class DestroyAfterTime : public engine::Component {
 public:
  float time = 0;
  void Start() override { world().Destroy(&gameObject(), time); }

  template <class V>
  void Fields(V& v) {
    v("time", time);
  }
};

enum class DisablingType : int32_t { ReadOnly = 2, DontDraw = 3 };
enum class ComparisonType : int32_t {
  Equals = 1,
  NotEqual = 2,
  GreaterThan = 3,
  SmallerThan = 4,
  SmallerOrEqual = 5,
  GreaterOrEqual = 6,
};

/// Editor metadata: show a field, or draw it read-only, depending on another property. It has
/// no effect at run time.
struct DrawIfAttribute {
  std::string comparedPropertyName;
  std::any comparedValue;
  DisablingType disablingType = DisablingType::DontDraw;
};

/// The framework's single-instance base. The game's components use the shared one instead; this
/// one resolves duplicates by keeping the first and destroying the rest.
template <class T>
class Singleton : public engine::Component {
 public:
  static bool IsInitialized() { return static_cast<bool>(_instance); }

  static T* Instance() {
    if (_instance) return _instance.Get();
    engine::World* w = engine::World::Current();
    std::vector<T*> found = w ? w->FindObjectsOfType<T>() : std::vector<T*>{};
    if (found.empty()) {
      engine::LogError(
          "[Zerezevo_Zezezo.Core.Helpers.Singleton] Something went wrong - specified Singleton "
          "does not found!");
      return nullptr;
    }
    if (found.size() > 1) {
      engine::LogError(
          "[Zerezevo_Zezezo.Core.Helpers.Singleton] Something went wrong - there should never be "
          "more than 1 singleton in the scene! The first instance found will be used, and all "
          "others will be destroyed.");
      for (size_t i = 1; i < found.size(); ++i)
        w->Destroy(found[i]);
    }
    _instance = found.front();
    return _instance.Get();
  }

 protected:
  static inline engine::Handle<T> _instance;
};

/// Makes the framework's components (these and the character's, HumanoidFactory.h) available to
/// prefab and layout descriptions by class name.
void RegisterComponentTypes();

}  // namespace Zerezevo_Zezezo::Core::Helpers
