#pragma once
// Small pieces the prison days place: a note that a player reads by using it (the codes of the
// keypads and dial locks are written on such notes), a wall lock that brings up its on-screen
// panel, and a key whose pick-up lets a locked door open.
#include <engine/handle.h>
#include <engine/physics.h>

#include <string>

#include "gameplay/interaction/Interactable.h"

/// Its text shows as a toast when used.
class PrisonNote : public InteractableObject {
 public:
  std::string text;

  void Interact() override;
  void Focus() override;
  void LooseFocus() override;

  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
    v("text", text);
  }
};

/// Shows the on-screen panel named `panel` (a keypad, a dial lock) and holds the player still
/// while it is up; the panel's lock hides it again when it grants.
class PanelInteract : public InteractableObject {
 public:
  engine::Handle<engine::GameObject> target;
  std::string panel;

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void Interact() override;
  void Focus() override;
  void LooseFocus() override;

  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
    v("panel", panel);
  }

 private:
  bool holding_ = false;  // the player is held while the panel is up
};

/// A key picked up by walking over it: the level manager learns that the locked door may open
/// (`islocekdtrue`) and the current objective completes, once.
class KeyPickup : public engine::Component, public engine::ContactReceiver {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  bool IsPicked() const { return picked_; }

 private:
  bool picked_ = false;
};

/// Makes the pieces above available to layouts by name.
void RegisterDayComponentTypes();
