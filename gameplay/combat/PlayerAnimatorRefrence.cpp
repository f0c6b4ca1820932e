/*
 * Ties the iron rod to the live player body and offers it to the humanoid framework. On waking,
 * the component becomes the shared instance and fills three game links with callbacks that look
 * that instance up at call time. On start it takes the animator and rod from the live body and
 * sees that the body carries a relay, which passes "IronHit" back to the instance.
 */
#include "gameplay/combat/PlayerAnimatorRefrence.h"

#include <engine/log.h>
#include <engine/physics_components.h>

#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"

using Zerezevo_Zezezo::Player::GameLinks;

namespace {
engine::BoxCollider* RodCollider(const engine::Handle<engine::GameObject>& rod) {
  engine::GameObject* o = rod.Get();
  return o ? o->GetComponentInChildren<engine::BoxCollider>(true) : nullptr;
}
}  // namespace

void PlayerAnimatorRefrence::Awake() {
  Instance = this;
  RegisterMethod("IronHit", &PlayerAnimatorRefrence::IronHit);
  GameLinks& l = GameLinks::Get();
  l.ispicked = [] {
    PlayerAnimatorRefrence* r = Instance.Get();
    return r && r->ispicked;
  };
  l.enableIronRodCollider = [] {
    if (PlayerAnimatorRefrence* r = Instance.Get()) r->EnableIronRodCollider();
  };
  l.playIronRodAnimation = [] {
    if (PlayerAnimatorRefrence* r = Instance.Get()) r->PlayIronRodAnimation();
  };
}

void PlayerAnimatorRefrence::Start() {
  GiveValue();
}

void PlayerAnimatorRefrence::OnDestroy() {
  // Only the current instance clears the links, so a component that was already replaced cannot
  // wipe its successor's callbacks.
  if (Instance.Get() != this) return;
  Instance.Reset();
  GameLinks& l = GameLinks::Get();
  l.ispicked = nullptr;
  l.enableIronRodCollider = nullptr;
  l.playIronRodAnimation = nullptr;
}

void PlayerAnimatorRefrence::GiveValue() {
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  PlayerRequiredData* p = m ? m->LivePlayer() : nullptr;
  if (!p) {
    engine::LogWarning("PlayerAnimatorRefrence: no live player body; the iron rod is unset");
    return;
  }
  engine::GameObject* body = p->AnimatorPlayers.Get();
  engine::Animator* animator =
      body ? body->GetComponentInChildren<engine::Animator>(true) : nullptr;
  // The animator may sit outside the animated body, so the player's root object is searched next,
  // inactive children included.
  if (!animator)
    if (engine::GameObject* root = p->PlayersGameObject.Get())
      animator = root->GetComponentInChildren<engine::Animator>(true);
  DefaultPersonAnimator = animator;
  IronRodStick = p->SwardObject;
  // The check keeps a repeated call from adding a second relay.
  if (body && !body->GetComponent<IronRodEventRelay>()) body->AddComponent<IronRodEventRelay>();
}

void PlayerAnimatorRefrence::PlayIronRodAnimation() {
  if (engine::Animator* a = DefaultPersonAnimator.Get())
    a->SetTrigger("IronRodHit");
  else
    engine::LogWarning("PlayerAnimatorRefrence: no animator for the iron rod swing");
}

void PlayerAnimatorRefrence::EnableIronRodCollider() {
  if (engine::BoxCollider* c = RodCollider(IronRodStick)) c->SetEnabled(true);
}

void PlayerAnimatorRefrence::ShowRod(bool on) {
  if (engine::GameObject* rod = IronRodStick.Get()) rod->SetActive(on);
}

void PlayerAnimatorRefrence::PutRodAway() {
  // Showing the rod does not switch the collider back on; that takes a call to
  // EnableIronRodCollider.
  if (engine::BoxCollider* c = RodCollider(IronRodStick)) c->SetEnabled(false);
  ShowRod(false);
  ispicked = false;
}

void PlayerAnimatorRefrence::IronRodHit() {
  // Decides by the toggle before the flip: false shows the rod, true puts it away.
  const bool wasPressed = ispressed;
  ispressed = !ispressed;
  if (wasPressed) {
    PutRodAway();
  } else {
    ShowRod(true);
    ispicked = true;
  }
}

void PlayerAnimatorRefrence::IronHit() {
  PutRodAway();
}

void IronRodEventRelay::Awake() {
  RegisterMethod("IronHit", [] {
    if (PlayerAnimatorRefrence* r = PlayerAnimatorRefrence::Instance.Get()) r->IronHit();
  });
}
