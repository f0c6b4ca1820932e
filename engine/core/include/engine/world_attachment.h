#pragma once
// One system of a kind per world, made on first use and dropped when the world goes. The world
// has no teardown notice for its systems, but its events die with it, after every object: a
// token held by three of its subscriptions drops the system when the last of them goes. A world
// later built at the same address then gets a fresh one.
#include <engine/world.h>

#include <memory>
#include <vector>

namespace engine {

template <class T>
class WorldAttachments {
 public:
  /// The system attached to `world`, or null.
  static T* Find(const World& world) {
    for (auto& a : List())
      if (a.world == &world) return a.system.get();
    return nullptr;
  }

  /// The system attached to `world`; on first use `make(world)` builds it and it joins the
  /// world's systems. `gone`, if given, runs on it when the world goes, just before it is
  /// destroyed (the world is no longer there to leave).
  template <class Make>
  static T& Get(World& world, Make&& make, void (*gone)(T&) = nullptr) {
    if (T* found = Find(world)) return *found;
    std::unique_ptr<T> system = make(world);
    T& ref = *system;
    List().push_back({&world, std::move(system), gone});
    auto token = std::make_shared<Token>(world);
    world.sceneLoaded.Subscribe([token](const auto&...) {});
    world.sceneUnloaded.Subscribe([token](const auto&...) {});
    world.activeSceneChanged.Subscribe([token](const auto&...) {});
    world.AddSystem(&ref);
    return ref;
  }

 private:
  struct Attachment {
    const World* world;
    std::unique_ptr<T> system;
    void (*gone)(T&);
  };

  struct Token {
    explicit Token(const World& w) : world(&w) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() {
      auto& list = List();
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->world != world) continue;
        // Out of the list first: destroying the system may look for it again.
        std::unique_ptr<T> system = std::move(it->system);
        void (*gone)(T&) = it->gone;
        list.erase(it);
        if (gone) gone(*system);
        return;
      }
    }
    const World* world;
  };

  // Never freed, so worlds that outlive static destruction still find theirs.
  static std::vector<Attachment>& List() {
    static auto* list = new std::vector<Attachment>();
    return *list;
  }
};

}  // namespace engine
