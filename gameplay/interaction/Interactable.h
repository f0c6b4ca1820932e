#pragma once
// What the interact button acts on. The interaction ray (Camera_Raycast) focuses the first
// interactable it meets straight ahead of the player; the focused one shows the level manager's
// interact button, and a press calls its Interact.
//
// Rules beyond the plain calls:
// - an interactable that stops accepting focus (a one-shot one that has acted, a door swung
//   open with its collider off) is dropped by the ray at once and never focused while so;
// - an interactable that is gone (destroyed, deactivated, being destroyed) is never called.
#include <engine/event.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics_components.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class DadoruZadiviGameManager;

class Interactable : public engine::Component {
 public:
  std::string promptMessage;  // no behaviour reads it
  std::string promptIcon;     // sprite resource path; no behaviour reads it
  engine::Vec2 IconSize{100, 100};
  engine::Event<> OnInteract, OnFocus, OnLooseFocus;  // only OnLooseFocus is fired
  std::function<void()> InteractableDelegateEvent;    // declared; nothing fires it

  Interactable() : instanceId(GetInstanceID()) {}

  virtual void Interact() {}
  virtual void Focus() {}
  virtual void LooseFocus() {}

  int64_t InstanceId() const { return instanceId; }
  /// Live, not being destroyed, and willing to be focused now.
  bool CanTakeFocus() const;
  bool AcceptsFocus() const { return acceptsFocus_; }

  /// Derived classes that override these call them first.
  void Awake() override;
  void Start() override;

  template <class V>
  void InteractableFields(V& v) {
    v("promptMessage", promptMessage);
    v("promptIcon", promptIcon);
  }

 protected:
  /// A one-shot interactable that has acted, or a door that cannot be used until it closes.
  void SetAcceptsFocus(bool on) { acceptsFocus_ = on; }

  int64_t instanceId = 0;

 private:
  bool acceptsFocus_ = true;
};

/// The base of the concrete interactables; its three operations do nothing.
class InteractableObject : public Interactable {
 public:
  void Interact() override {}
  void Focus() override {}
  void LooseFocus() override {}
};

namespace interaction {

/// The live prison level manager, or null.
DadoruZadiviGameManager* LevelManager();
/// Shows or hides the level manager's interact button; nothing without a manager or button.
void ShowInteractButton(bool on);
bool IsInteractButtonShown();
/// Reports the current objective done through the level manager; without one, straight to the
/// session (with a warning naming `who`), so a scene without a manager still counts it.
void ReportObjective(std::string_view who);
/// The live player body's position holder (`AnimatorPlayers`), or null.
engine::Transform* LivePlayerBody();
/// Whether a contact comes from the player: the collider's object or its body's is tagged
/// "Player".
bool IsPlayer(const engine::Collider& other);
/// An object by name: below `near` first (a prefab's own parts), then anywhere in the scene,
/// inactive ones included; null (with a warning naming `who` and `field`) when there is none.
/// An empty name is no reference and says nothing.
engine::GameObject* FindSceneObject(engine::World& world, const std::string& name,
                                    std::string_view who, std::string_view field,
                                    const engine::GameObject* near = nullptr);
/// Reads three numbers from a layout list into `out`; a list of another length is refused with
/// a warning and `out` is kept.
void ReadVector(const std::vector<float>& in, engine::Vec3& out, std::string_view who,
                std::string_view field);

}  // namespace interaction

/// Makes the interaction components available to scene layouts by name.
void RegisterInteractionComponentTypes();
