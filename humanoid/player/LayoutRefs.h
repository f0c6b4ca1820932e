#pragma once
// References that scene layouts give by name. A layout cannot hold a handle, so it names the
// object instead; the component resolves the name when it starts, and only where the reference
// is still unset, so code that wires references directly is never overridden.
#include <engine/log.h>
#include <engine/object.h>
#include <engine/world.h>

#include <string>
#include <string_view>

namespace Zerezevo_Zezezo::Player {

/// The object `path` names below `from`: a child path ("Body/AimHelper"), else any descendant
/// with that name. Null for an empty path; a warning naming `owner` and `field` when not found.
inline engine::GameObject* FindBelow(engine::GameObject& from, const std::string& path,
                                     std::string_view owner, std::string_view field) {
  if (path.empty()) return nullptr;
  engine::Transform* t = from.transform().Find(path);
  if (!t) t = from.transform().FindDeep(path);
  if (!t) {
    engine::LogWarning(std::string(owner) + " on '" + from.name() + "': no object '" + path +
                       "' below it for " + std::string(field) + "; left unset");
    return nullptr;
  }
  return &t->gameObject();
}

/// The scene object named `name` anywhere in the world, with the same warning when missing.
inline engine::GameObject* FindInWorld(engine::World& world, const std::string& name,
                                       std::string_view owner, std::string_view field) {
  if (name.empty()) return nullptr;
  engine::GameObject* o = world.Find(name);
  if (!o)
    engine::LogWarning(std::string(owner) + ": no object '" + name + "' in the scene for " +
                       std::string(field) + "; left unset");
  return o;
}

}  // namespace Zerezevo_Zezezo::Player
