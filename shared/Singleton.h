#pragma once
// Single-instance bases for components.
//
// Singleton<T> is scene-local: Instance() finds the first active T in the loaded scenes and
// caches it; it never creates one. SingletonPersistent<T> registers itself when created, survives
// scene loads, and a second copy destroys its own scene object.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/world.h>

template <class T>
class Singleton : public engine::Component {
 public:
  static T* Instance() {
    if (!instance) {
      engine::World* w = engine::World::Current();
      instance = w ? w->FindObjectOfType<T>() : nullptr;
    }
    return instance.Get();
  }

 protected:
  static inline engine::Handle<T> instance;
};

template <class T>
class SingletonPersistent : public engine::Component {
 public:
  static T* Instance() { return instance_.Get(); }

  /// The creation hook. A derived component that adds its own creation work runs this first and
  /// stops when isDuplicate() says this copy is going away.
  void Awake() override {
    if (T* live = instance_.Get(); live && live != this) {
      duplicate_ = true;
      world().Destroy(&gameObject());
      return;
    }
    instance_ = static_cast<T*>(this);
    world().DontDestroyOnLoad(&gameObject());
  }

  bool isDuplicate() const { return duplicate_; }

 private:
  static inline engine::Handle<T> instance_;
  bool duplicate_ = false;
};
