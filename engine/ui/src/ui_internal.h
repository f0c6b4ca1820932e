#pragma once
// The layout pass shared by drawing and pointer routing.
#include <engine/log.h>
#include <engine/ui.h>

#include <unordered_map>

namespace engine::ui {

/// A graphic that pointers can hit, as the last layout saw it.
struct RaycastTarget {
  Handle<Graphic> graphic;
  Canvas* canvas = nullptr;
  Affine2 fromScreen;  // screen pixels → the graphic's units
  Rect rect;
  bool clipped = false;
  Rect clip;
};

struct LayoutPass {
  Vec2 screen;
  std::vector<DrawItem>* draw = nullptr;          // filled when drawing
  std::vector<RaycastTarget>* targets = nullptr;  // filled when routing pointers

  void Run(World& world);

 private:
  struct State {
    Rect rect;  // the parent's rect in its own units
    Affine2 toScreen;
    GroupState group;
    bool clipped = false;
    Rect clip;
    Canvas* canvas = nullptr;
  };
  void Visit(GameObject& o, const State& parent);
  void Emit(GameObject& o, const State& self);
  static void Arrange(LayoutGroup& g, GameObject& o, const Rect& rect);
  static void Fit(LayoutGroup& g, GameObject& o, RectTransform& rt, const Rect& parentRect);

  std::unordered_map<const Graphic*, size_t> drawIndex_;
  std::vector<const Selectable*> selectables_;
};

/// The smallest rect holding the four corners of `r` mapped by `m`.
Rect Bounds(const Affine2& m, const Rect& r);
Rect Intersect(const Rect& a, const Rect& b);

/// The first enabled component of type T on the object or its parents.
template <class T>
T* FindUp(GameObject* o) {
  for (; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<T*>(c.get()); t && t->isActiveAndEnabled()) return t;
  return nullptr;
}

/// Resolves a relative path to a component of type T; logs a warning naming `who` on failure.
template <class T>
Handle<T> ResolvePath(Component& who, const std::string& path, const char* field) {
  if (path.empty()) return {};
  Transform* t = FindRelative(who.transform(), path);
  T* c = t ? t->gameObject().GetComponent<T>() : nullptr;
  if (!c) LogWarning("UI '" + who.name() + "': " + field + " '" + path + "' finds no such element");
  return Handle<T>(c);
}

}  // namespace engine::ui
