#pragma once
// The prepared player bodies of a prison day and the guns each one carries. The scene owns every
// object; the records only point at them, so a destroyed object reads as absent.
#include <engine/handle.h>
#include <engine/object.h>

#include <string>
#include <vector>

#include "humanoid/weapon/WeaponBase.h"

/// The guard-uniform body a player body can change into; same parts with a leading underscore.
struct PlayerRequiredpoliceData {
  engine::Handle<engine::GameObject> _PlayersGameObject;
  engine::Handle<engine::GameObject> _AnimatorPlayers;
  engine::Handle<engine::GameObject> _PlayerVirtualCamera;
  engine::Handle<engine::GameObject> _PlayerCameraTarget;
  engine::Handle<engine::GameObject> _PlayerLineRayCastObject;
  engine::Handle<engine::GameObject> _PlayerRayCastObject;
  engine::Handle<engine::GameObject> _SwardObject;
  std::vector<engine::Handle<Zerezevo_Zezezo::Weapon::WeaponBase>> _WeaponObject;
};

/// One player body. `AnimatorPlayers` carries the animator, the rigid body and the damage
/// receiver; its position is the player's position for every other component.
struct PlayerRequiredData {
  engine::Handle<engine::GameObject> PlayersGameObject;
  engine::Handle<engine::GameObject> AnimatorPlayers;
  engine::Handle<engine::GameObject> PlayerVirtualCamera;
  engine::Handle<engine::GameObject> PlayerCameraTarget;
  engine::Handle<engine::GameObject> PlayerLineRayCastObject;
  engine::Handle<engine::GameObject> PlayerRayCastObject;
  engine::Handle<engine::GameObject> SwardObject;
  std::vector<PlayerRequiredpoliceData> policeData;
};

/// The guns of one body, in the order of the saved weapon list.
struct Weapon_Manager {
  std::vector<engine::Handle<Zerezevo_Zezezo::Weapon::WeaponBase>> WeaponObject;
};

/// What a player body's damage receiver offers the revival. The player's damage component
/// implements it; the level manager finds it on the live `AnimatorPlayers`.
class IRevivableHealth {
 public:
  virtual ~IRevivableHealth() = default;
  virtual void RestoreHealth(float maxhealth, float currenthealth) = 0;
};

/// The first enabled component on `o` that can be revived, or null.
inline IRevivableHealth* FindRevivableHealth(const engine::GameObject& o) {
  for (const auto& c : o.components())
    if (auto* h = dynamic_cast<IRevivableHealth*>(c.get()); h && c->enabled()) return h;
  return nullptr;
}

/// Names of a body's parts as scene layouts give them (objects anywhere in the scene).
struct PlayerRequiredDataNames {
  std::string PlayersGameObject, AnimatorPlayers, PlayerVirtualCamera, PlayerCameraTarget,
      PlayerLineRayCastObject, PlayerRayCastObject, SwardObject;
  template <class V>
  void Fields(V& v) {
    v("PlayersGameObject", PlayersGameObject);
    v("AnimatorPlayers", AnimatorPlayers);
    v("PlayerVirtualCamera", PlayerVirtualCamera);
    v("PlayerCameraTarget", PlayerCameraTarget);
    v("PlayerLineRayCastObject", PlayerLineRayCastObject);
    v("PlayerRayCastObject", PlayerRayCastObject);
    v("SwardObject", SwardObject);
  }
};
