#pragma once
// Small helpers shared by the tutorial's components.
#include <engine/handle.h>
#include <engine/log.h>
#include <engine/object.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/level/PLX_GameController.h"
#include "framework/session/PLX_GameManager.h"

namespace tutorial {

inline void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

/// The object named `name`, inactive ones included (hints and markers start hidden), with the
/// layout warning naming `owner` and `field` when there is none.
inline engine::GameObject* FindAnywhere(engine::World& world, const std::string& name,
                                        std::string_view owner, std::string_view field) {
  if (name.empty()) return nullptr;
  if (engine::GameObject* o = world.Find(name)) return o;
  for (engine::GameObject* o : world.AllObjects())
    if (!o->IsDestroyRequested() && o->name() == name) return o;
  engine::LogWarning(std::string(owner) + ": no object '" + name + "' in the scene for " +
                     std::string(field) + "; left unset");
  return nullptr;
}

/// Fills an unset handle from a layout name: the object itself, or the first component of the
/// type on it or below it.
template <class T>
void Resolve(engine::World& w, engine::Handle<T>& field, const std::string& name,
             std::string_view owner, std::string_view what) {
  if (field || name.empty()) return;
  engine::GameObject* o = FindAnywhere(w, name, owner, what);
  if (!o) return;
  if constexpr (std::is_same_v<T, engine::GameObject>) {
    field = o;
  } else {
    field = o->GetComponentInChildren<T>(true);
    if (!field)
      engine::LogWarning(std::string(owner) + ": '" + name + "' carries nothing for " +
                         std::string(what) + "; left unset");
  }
}

/// The level flow's objective text, or null with the line naming the missing link.
inline engine::ui::Text* ObjectiveText() {
  using VelmarGames::Pellux::PLX_GameManager;
  if (!PLX_GameManager::HasInstance()) {
    engine::LogWarning("PLX_GameManager.Instance == null");
    return nullptr;
  }
  VelmarGames::Pellux::PLX_GameController* gc = PLX_GameManager::Instance().GC.Get();
  if (!gc) {
    engine::LogWarning("PLX_GameController == null");
    return nullptr;
  }
  // The interface is held by value, so "PLX_GameManager.Instance.GC.Interface  == null" cannot
  // arise here.
  engine::ui::Text* t = gc->Interface.ObjectiveText.Get();
  if (!t) engine::LogWarning("PLX_GameManager.Instance.GC.Interface.ObjectiveText == null");
  return t;
}

/// The records of the session's current level, or null.
inline const VelmarGames::Pellux::Controllers::LevelData* CurrentLevelData() {
  using VelmarGames::Pellux::PLX_GameManager;
  if (!PLX_GameManager::HasInstance()) return nullptr;
  const auto* gc = PLX_GameManager::Instance().GC.Get();
  const int level = PLX_GameManager::Instance().CurrentLevel;
  if (!gc || level < 1 || level > static_cast<int>(gc->Levels.size())) return nullptr;
  return &gc->Levels[static_cast<size_t>(level - 1)];
}

}  // namespace tutorial
