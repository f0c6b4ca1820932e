/*
 * Swaps the live player body for a prepared police body, once per component. The trigger leads to
 * Change, which validates everything first, then points the player record at the new body, lets
 * the level manager and other holders of old references refresh them, and finally activates the
 * body and completes the objective.
 */
#include "gameplay/combat/ChangePlayer.h"

#include <engine/log.h>

#include "gameplay/combat/PlayerAnimatorRefrence.h"
#include "gameplay/interaction/Camera_Raycast.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

void ChangePlayer::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().CompareTag("Player")) Change();
}

void ChangePlayer::Change() {
  if (changed_) return;
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  PlayerRequiredData* p = m ? m->LivePlayer() : nullptr;
  if (!p) {
    engine::LogWarning("ChangePlayer: no live player body to change");
    return;
  }
  if (index < 0 || index >= static_cast<int>(p->policeData.size())) {
    engine::LogWarning("ChangePlayer: no uniform " + std::to_string(index) + " for the live body");
    return;
  }
  // Set only after both checks passed, so a failed attempt can be repeated.
  changed_ = true;
  const PlayerRequiredpoliceData police = p->policeData[static_cast<size_t>(index)];
  // Must come before the next line overwrites the only handle used here to reach the old body.
  if (engine::GameObject* old = p->PlayersGameObject.Get()) old->SetActive(false);
  p->PlayersGameObject = police._PlayersGameObject;
  p->AnimatorPlayers = police._AnimatorPlayers;
  p->PlayerVirtualCamera = police._PlayerVirtualCamera;
  p->PlayerCameraTarget = police._PlayerCameraTarget;
  p->PlayerLineRayCastObject = police._PlayerLineRayCastObject;
  p->PlayerRayCastObject = police._PlayerRayCastObject;
  p->SwardObject = police._SwardObject;

  m->GiveRefrencetoHumanoid_GameManager_and_ThirdPersonController();
  m->SetCameraReset();
  if (PlayerAnimatorRefrence* rod = PlayerAnimatorRefrence::Instance.Get()) rod->GiveValue();
  m->MelleAttackButtonStartOnShoot();
  if (auto* ray = dynamic_cast<Camera_Raycast*>(m->_camera.Get()))
    ray->Player = police._PlayerRayCastObject;
  if (m->Player_index >= 0 && m->Player_index < static_cast<int>(m->_Weapon.size())) {
    auto& guns = m->_Weapon[static_cast<size_t>(m->Player_index)].WeaponObject;
    // The list only grows: with five slots and three police guns, slots 3 and 4 keep their
    // entries.
    if (guns.size() < police._WeaponObject.size()) guns.resize(police._WeaponObject.size());
    for (size_t j = 0; j < police._WeaponObject.size(); ++j)
      guns[j] = police._WeaponObject[j];
  }
  // Activated last, when the references to it are already in place.
  if (engine::GameObject* now = p->PlayersGameObject.Get()) now->SetActive(true);
  m->CompleteObjective();
}
