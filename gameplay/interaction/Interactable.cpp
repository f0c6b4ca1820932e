/*
 * Decides whether an interactable can be focused and gives the interaction components their shared
 * helpers. The helpers that need the level manager ask for it on each call and don't keep it, so a
 * scene without one gets null, no button or, for objectives, the session instead. The two layout
 * helpers turn names and number lists into objects and vectors, and answer bad input with a
 * warning, not a failure.
 */
#include "gameplay/interaction/Interactable.h"

#include <engine/log.h>
#include <engine/physics_layers.h>
#include <engine/world.h>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

void Interactable::Awake() {
  // The interaction ray looks for interactables on their own layer.
  gameObject().SetLayer(engine::layers::Interactable);
}

void Interactable::Start() {
  IconSize = {100, 100};
}

// The Interact methods of the rod and the doors test this again before acting, so a second press
// on a used rod does nothing.
bool Interactable::CanTakeFocus() const {
  return acceptsFocus_ && isActiveAndEnabled() && !gameObject().IsDestroyRequested();
}

namespace interaction {

DadoruZadiviGameManager* LevelManager() {
  return DadoruZadiviGameManager::Instance.Get();
}

void ShowInteractButton(bool on) {
  DadoruZadiviGameManager* m = LevelManager();
  engine::GameObject* b = m ? m->InteractableButton.Get() : nullptr;
  // Objects already in the wanted state are left alone, so repeated calls don't switch the button
  // again.
  if (b && b->activeSelf() != on) b->SetActive(on);
}

bool IsInteractButtonShown() {
  DadoruZadiviGameManager* m = LevelManager();
  engine::GameObject* b = m ? m->InteractableButton.Get() : nullptr;
  return b && b->activeSelf();
}

void ReportObjective(std::string_view who) {
  if (DadoruZadiviGameManager* m = LevelManager()) {
    m->CompleteObjective();
    return;
  }
  engine::LogWarning(std::string(who) +
                     ": no prison level manager in the scene; the objective goes to the session");
  VelmarGames::Pellux::PLX_GameManager::Instance().ObjectiveComplete();
}

engine::Transform* LivePlayerBody() {
  DadoruZadiviGameManager* m = LevelManager();
  engine::GameObject* body = m ? m->LiveAnimatorPlayers() : nullptr;
  return body ? &body->transform() : nullptr;
}

bool IsPlayer(const engine::Collider& other) {
  if (other.CompareTag("Player")) return true;
  engine::Rigidbody* rb = other.attachedRigidbody();
  return rb && rb->CompareTag("Player");
}

engine::GameObject* FindSceneObject(engine::World& world, const std::string& name,
                                    std::string_view who, std::string_view field,
                                    const engine::GameObject* near) {
  if (name.empty()) return nullptr;
  // Searching below `near` first lets two copies of a prefab, with equal part names, each find
  // their own part. The scene search takes the first match and skips objects about to be
  // destroyed.
  if (near)
    if (engine::Transform* t = near->transform().FindDeep(name)) return &t->gameObject();
  for (engine::GameObject* o : world.AllObjects())
    if (!o->IsDestroyRequested() && o->name() == name) return o;
  engine::LogWarning(std::string(who) + ": no object '" + name + "' in the scene for " +
                     std::string(field) + "; left unset");
  return nullptr;
}

void ReadVector(const std::vector<float>& in, engine::Vec3& out, std::string_view who,
                std::string_view field) {
  // An empty list means the layout left the field out, so the default stays without a warning; {0,
  // 90} is refused with one.
  if (in.empty()) return;
  if (in.size() != 3) {
    engine::LogWarning(std::string(who) + ": " + std::string(field) + " holds " +
                       std::to_string(in.size()) + " numbers, expected 3; kept (" +
                       std::to_string(out.x) + ", " + std::to_string(out.y) + ", " +
                       std::to_string(out.z) + ")");
    return;
  }
  out = {in[0], in[1], in[2]};
}

}  // namespace interaction
