#pragma once
// The interaction ray: every frame a ray of `interactionRange` from the live player body's
// `PlayerRayCastObject`, straight ahead. The first interactable it meets takes the focus and the
// interact button shows; a press (the button, or the E key) uses the focused one.
//
// Beyond the plain rule:
// - a solid collider without an interactable ends the focus and hides the button, as does
//   hitting nothing: nothing behind a wall is usable, and the button never outlives its object;
// - trigger volumes without an interactable (zones) neither block the ray nor end the focus;
// - a new focus takes the old one's LooseFocus first;
// - the player's own colliders never block it;
// - the origin is the live body's as the manager knows it at that frame, so a body brought in
//   after the start (the tutorial day) is used once it is live.
#include <engine/camera.h>
#include <engine/event.h>
#include <engine/input.h>
#include <engine/physics.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gameplay/interaction/Interactable.h"

class Camera_Raycast : public engine::Component {
 public:
  float interactionRange = 3;
  engine::KeyCode interactionKey = engine::KeyCode::I;  // not read; E uses the focus
  engine::Handle<Interactable> interactable;            // the focused object
  engine::Handle<engine::Camera> playerCamera;          // not read
  /// The ray's origin and direction when no live body gives one.
  engine::Handle<engine::GameObject> Player;
  uint32_t layersToIgnore = 0;  // for IgnoreLayerCollisions
  engine::Handle<engine::Collider> cameraCollider;
  engine::RaycastHit LastHit, hit;
  engine::Ray ray;

  /// Uses the focused object, if it is still there.
  void ButtonPressed();
  /// Each layer set in `layersToIgnore` stops colliding with this object's layer.
  void IgnoreLayerCollisions();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  std::string PlayerName;  // a layout's name for Player
  template <class V>
  void Fields(V& v) {
    v("interactionRange", interactionRange);
    v("Player", PlayerName);
    v("layersToIgnore", layersToIgnore);
  }

 private:
  engine::GameObject* RayOrigin();
  Interactable* Cast(const engine::Transform& origin);
  void TakeFocus(Interactable* next);
  void DropFocus();
  void BindButton();

  std::vector<engine::RaycastHit> hits_;  // kept between frames: no allocation per cast
  engine::Handle<engine::ui::Button> boundButton_;
  engine::Handle<engine::GameObject> triedButton_;  // the button object last looked at
  engine::SubscriptionId buttonToken_ = 0;
};
