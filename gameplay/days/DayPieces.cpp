#include "gameplay/days/DayPieces.h"

#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>

#include "framework/level/PLX_GameController.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/ui/NotificationSystem.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace {

// Whether `o` is the marker of the objective being played, read from the level record the
// manager counts reports against (the session's controller and level).
bool IsCurrentMarker(const engine::GameObject& o) {
  auto& session = VelmarGames::Pellux::PLX_GameManager::Instance();
  const auto* gc = session.GC.Get();
  if (!gc) return false;
  const int day = session.CurrentLevel, i = session.CurrentObjective;
  if (day < 1 || day > static_cast<int>(gc->Levels.size())) return false;
  const auto& objectives = gc->Levels[static_cast<size_t>(day - 1)].Objectives;
  if (i < 0 || i >= static_cast<int>(objectives.size())) return false;
  return objectives[static_cast<size_t>(i)].ObjectiveMarker.Get() == &o;
}

void HoldPlayer(bool on) {
  DadoruZadiviGameManager* m = interaction::LevelManager();
  if (!m) return;
  if (auto* c = m->playerController.Get()) c->istalkingCon = on;
  if (engine::Transform* body = interaction::LivePlayerBody())
    if (auto* rb = body->gameObject().GetComponent<engine::Rigidbody>())
      rb->SetVelocity({0, rb->velocity().y, 0});
}

}  // namespace

void PrisonNote::Interact() {
  if (text.empty()) {
    engine::LogWarning("PrisonNote '" + gameObject().name() + "': nothing is written on it");
    return;
  }
  engine::LogInfo("The note reads: " + text);
  VelmarGames::Pellux::NotificationSystem::ShowToast(text);
  // Reading it is what the objective asks, when the note is the marker.
  if (IsCurrentMarker(gameObject())) interaction::ReportObjective("PrisonNote");
}

void PrisonNote::Focus() {
  interaction::ShowInteractButton(true);
}
void PrisonNote::LooseFocus() {
  interaction::ShowInteractButton(false);
}

void PanelInteract::Start() {
  InteractableObject::Start();
  if (!target && !panel.empty())
    target = interaction::FindSceneObject(world(), panel, "PanelInteract", "panel");
}

void PanelInteract::Interact() {
  engine::GameObject* p = target.Get();
  if (!p) {
    engine::LogWarning("PanelInteract '" + gameObject().name() + "': no panel to show");
    return;
  }
  engine::LogInfo("PanelInteract '" + gameObject().name() + "': showing " + p->name());
  p->SetActive(true);
  // A wrong code closes the panel from inside it; the next use opens it again.
  for (engine::GameObject* child : p->transform().children())
    child->SetActive(true);
  holding_ = true;
  HoldPlayer(true);
  interaction::ShowInteractButton(false);
}

void PanelInteract::Update() {
  // The lock hides its panel when it grants; the player walks on then. A wrong code closes
  // the panel's inside only: the player is let go and may try again.
  if (!holding_) return;
  engine::GameObject* p = target.Get();
  const bool granted = !p || !p->activeInHierarchy();
  if (!granted) {
    const auto& inside = p->transform().children();
    if (inside.empty() || std::any_of(inside.begin(), inside.end(),
                                      [](engine::GameObject* c) { return c->activeSelf(); }))
      return;
  }
  holding_ = false;
  HoldPlayer(false);
  if (granted) {
    engine::LogInfo("PanelInteract '" + gameObject().name() +
                    "': panel closed; the player moves on");
    SetAcceptsFocus(false);
  } else {
    engine::LogInfo("PanelInteract '" + gameObject().name() + "': panel turned the code down");
    interaction::ShowInteractButton(true);
  }
}

void PanelInteract::OnDisable() {
  // A lock that is also the objective's marker goes away with its objective; the player must
  // not stay held.
  if (!holding_) return;
  holding_ = false;
  HoldPlayer(false);
}

void PanelInteract::Focus() {
  interaction::ShowInteractButton(true);
}
void PanelInteract::LooseFocus() {
  interaction::ShowInteractButton(false);
}

void KeyPickup::OnTriggerEnter(engine::Collider& other) {
  if (picked_ || !interaction::IsPlayer(other)) return;
  picked_ = true;
  if (DadoruZadiviGameManager* m = interaction::LevelManager()) m->islocekdtrue();
  engine::LogInfo("KeyPickup '" + gameObject().name() + "': picked up");
  interaction::ReportObjective("KeyPickup");
  gameObject().SetActive(false);
}

void RegisterDayComponentTypes() {
  if (engine::ComponentTypes::Has("PrisonNote")) return;
  engine::ComponentTypes::Register<PrisonNote>("PrisonNote");
  engine::ComponentTypes::Register<PanelInteract>("PanelInteract");
  engine::ComponentTypes::Register<KeyPickup>("KeyPickup");
}
