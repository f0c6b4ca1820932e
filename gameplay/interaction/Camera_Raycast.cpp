#include "gameplay/interaction/Camera_Raycast.h"

#include <engine/log.h>
#include <engine/physics_layers.h>
#include <engine/world.h>

#include <cmath>

#include "gameplay/level/DadoruZadiviGameManager.h"

namespace {

constexpr const char* kWho = "Camera_Raycast";
constexpr const char* kTouchInteract = "Interact";  // used when the touch kit has one
// The player's own capsule and limbs sit around the origin; they never block the ray.
constexpr uint32_t kRayLayers = engine::kDefaultRaycastLayers & ~(1u << engine::layers::Player);

bool PartOf(const engine::GameObject& o, const engine::Transform& root) {
  return o.transform().IsChildOf(root);
}

// The player's own hierarchy: the live body, else the body the origin rides on. Not the scene
// root: a level may hold its players and its walls under one parent.
const engine::Transform& OwnBody(const engine::Transform& origin) {
  if (DadoruZadiviGameManager* m = interaction::LevelManager())
    if (engine::GameObject* body = m->LivePlayersGameObject();
        body && origin.IsChildOf(body->transform()))
      return body->transform();
  if (auto* rb = origin.gameObject().GetComponentInParent<engine::Rigidbody>())
    return rb->transform();
  return origin;
}

}  // namespace

void Camera_Raycast::Awake() {
  cameraCollider = GetComponent<engine::Collider>();
  if (!cameraCollider) {
    engine::LogWarning(std::string(kWho) + " on '" + gameObject().name() +
                       "': no collider on its object; the interaction ray switches itself off");
    SetEnabled(false);
  }
}

void Camera_Raycast::Start() {
  if (!Player && !PlayerName.empty())
    Player = interaction::FindSceneObject(world(), PlayerName, kWho, "Player");
  if (DadoruZadiviGameManager* m = interaction::LevelManager()) {
    PlayerRequiredData* live = m->LivePlayer();
    if (live && live->PlayerRayCastObject) Player = live->PlayerRayCastObject;
  }
  if (!std::isfinite(interactionRange) || interactionRange <= 0) {
    engine::LogWarning(std::string(kWho) + ": interactionRange " +
                       std::to_string(interactionRange) + " is not a positive distance; 3 is used");
    interactionRange = 3;
  }
  BindButton();
  interaction::ShowInteractButton(false);
}

void Camera_Raycast::BindButton() {
  DadoruZadiviGameManager* m = interaction::LevelManager();
  engine::GameObject* o = m ? m->InteractableButton.Get() : nullptr;
  triedButton_ = o;
  auto* button = o ? o->GetComponent<engine::ui::Button>() : nullptr;
  if (!button || boundButton_ == button) return;
  if (auto* old = boundButton_.Get()) old->onClick.Unsubscribe(buttonToken_);
  engine::Handle<Camera_Raycast> self(this);
  buttonToken_ = button->onClick.Subscribe([self] {
    if (Camera_Raycast* r = self.Get(); r && r->isActiveAndEnabled()) r->ButtonPressed();
  });
  boundButton_ = button;
}

engine::GameObject* Camera_Raycast::RayOrigin() {
  // The live body changes (the tutorial brings it in late, a uniform swap replaces it).
  if (DadoruZadiviGameManager* m = interaction::LevelManager()) {
    if (m->Player_index >= 0 && m->Player_index < static_cast<int>(m->PlayerDatas.size())) {
      const PlayerRequiredData& live = m->PlayerDatas[static_cast<size_t>(m->Player_index)];
      if (engine::GameObject* o = live.PlayerRayCastObject.Get()) Player = o;
    }
  }
  engine::GameObject* o = Player.Get();
  return o && o->activeInHierarchy() && !o->IsDestroyRequested() ? o : nullptr;
}

Interactable* Camera_Raycast::Cast(const engine::Transform& origin) {
  ray = {origin.position(), origin.forward().Normalized()};
  LastHit = hit;
  hit = {};
  engine::PhysicsWorld& physics = engine::Physics(world());
  physics.RaycastAll(ray.origin, ray.direction, hits_, interactionRange, kRayLayers,
                     engine::QueryTriggerInteraction::Collide);
  const engine::Transform& body = OwnBody(origin);
  for (const engine::RaycastHit& h : hits_) {
    engine::Collider* c = h.collider;
    if (!c || c == cameraCollider.Get() || PartOf(c->gameObject(), body)) continue;
    auto* found = c->gameObject().GetComponentInParent<Interactable>();
    if (found && found->CanTakeFocus()) {
      hit = h;
      return found;
    }
    if (c->isTrigger()) continue;  // a zone, not a wall
    hit = h;
    return nullptr;  // a wall, or an interactable that cannot be used now
  }
  return nullptr;
}

void Camera_Raycast::Update() {
  // The manager may come, or swap its button, after this ray started.
  if (DadoruZadiviGameManager* m = interaction::LevelManager();
      m && m->InteractableButton.ref() != triedButton_.ref())
    BindButton();
  engine::GameObject* origin = RayOrigin();
  Interactable* found = origin ? Cast(origin->transform()) : nullptr;
  if (found) {
    if (interactable.Get() != found) TakeFocus(found);
  } else if (interactable.ref() != engine::ObjectRef{}) {
    DropFocus();
  }
  interaction::ShowInteractButton(interactable.Get() != nullptr);

  if (!interactable) return;
  bool pressed = false;
  if (auto* input = engine::InputSystem::Of(world())) {
    pressed = input->GetKeyDown(engine::KeyCode::E);
    if (input->touch().HasButton(kTouchInteract))
      pressed = pressed || input->touch().GetButtonDown(kTouchInteract);
  }
  if (pressed) ButtonPressed();
}

void Camera_Raycast::TakeFocus(Interactable* next) {
  DropFocus();
  interactable = next;
  next->Focus();
  if (DadoruZadiviGameManager* m = interaction::LevelManager()) m->currentinteractable = next;
}

void Camera_Raycast::DropFocus() {
  Interactable* old = interactable.Get();
  interactable.Reset();
  if (DadoruZadiviGameManager* m = interaction::LevelManager();
      m && (!m->currentinteractable || m->currentinteractable.Get() == old))
    m->currentinteractable.Reset();
  // A destroyed object is not called; one going away this frame is not either.
  if (old && !old->gameObject().IsDestroyRequested()) {
    old->LooseFocus();
    old->OnLooseFocus.Invoke();
  }
  interaction::ShowInteractButton(false);
}

void Camera_Raycast::ButtonPressed() {
  Interactable* target = interactable.Get();
  if (!target || !target->CanTakeFocus()) {
    if (interactable.ref() != engine::ObjectRef{})
      engine::LogInfo(std::string(kWho) + ": the focused object is gone; the press does nothing");
    DropFocus();
    return;
  }
  target->Interact();
  // A one-shot object that acted, or one that went away, gives up the focus now, so a second
  // press before the next ray uses nothing.
  if (!interactable || !target->CanTakeFocus()) DropFocus();
}

void Camera_Raycast::IgnoreLayerCollisions() {
  engine::PhysicsWorld& physics = engine::Physics(world());
  const int own = gameObject().layer();
  for (int layer = 0; layer < engine::kLayerCount; ++layer)
    if ((layersToIgnore >> layer) & 1u) physics.IgnoreLayerCollision(own, layer, true);
}

void Camera_Raycast::OnDisable() {
  if (interactable.ref() != engine::ObjectRef{}) DropFocus();
}

void Camera_Raycast::OnDestroy() {
  if (auto* b = boundButton_.Get()) b->onClick.Unsubscribe(buttonToken_);
  boundButton_.Reset();
}
