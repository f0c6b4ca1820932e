/*
 * Turns objects towards targets and runs a looping footprint trail. The enemy follower takes its
 * target from trigger contacts and turns a little each frame, while the one-shot turn waits for a
 * delayed call and then hands over to a tween. The trail is a coroutine that lives from enable to
 * disable.
 */
#include "gameplay/combat/TargetHandlers.h"

#include <engine/log.h>
#include <engine/time.h>
#include <engine/tween.h>
#include <engine/world.h>

void TargetHandler::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().CompareTag("Enemy")) Target = &other.gameObject();
}

void TargetHandler::Update() {
  engine::GameObject* o = Target.Get();
  if (!o) return;
  engine::Transform* t = &o->transform();
  engine::Transform& self = transform();
  const engine::Vec3 to = t->position() - self.position();
  if (to.SqrLength() < 1e-8f) return;  // on top of the target: no direction to face
  // Covers a share of the remaining turn: at 0.02 s a frame that is 0.1, so the turn slows as it
  // closes in.
  self.SetRotation(engine::Quat::Slerp(self.rotation(), engine::Quat::LookRotation(to),
                                       world().time().deltaTime * 5));
}

void lookAt::Awake() {
  RegisterMethod("LooksFunc", &lookAt::LooksFunc);
}

void lookAt::Start() {
  // A target set directly wins over the layout's name.
  if (!target && !targetName.empty()) {
    if (engine::GameObject* o = world().Find(targetName))
      target = o;
    else
      engine::LogWarning("lookAt: no object named '" + targetName + "' to look at");
  }
  Invoke("LooksFunc", kDelay);
}

// The position is read once here, so the turn aims at where the target stood when it began.
void lookAt::LooksFunc() {
  if (engine::GameObject* t = target.Get())
    engine::TweenLookAt(transform(), t->transform().position(), kDuration)
        .SetEase(engine::Ease::Linear);
}

void FootSteps::Awake() {
  footSteps.clear();
  for (size_t i = 0; i < transform().childCount(); ++i)
    footSteps.push_back(&transform().GetChild(i)->gameObject());
}

void FootSteps::HideAll() {
  for (const auto& f : footSteps)
    if (engine::GameObject* o = f.Get()) o->SetActive(false);
}

void FootSteps::OnEnable() {
  HideAll();
  if (footSteps.empty()) {
    // An empty trail would loop without ever waiting.
    engine::LogWarning("FootSteps: " + gameObject().name() + " has no footprints");
    return;
  }
  trail_ = StartCoroutine(Trail());
}

// Stopping by the stored id means the next enable starts one fresh trail from the first print.
void FootSteps::OnDisable() {
  StopCoroutine(trail_);
  trail_ = 0;
}

// With three prints a round takes 3 * 0.4 + 2.0 = 3.2 s.
engine::Routine FootSteps::Trail() {
  for (;;) {
    for (const auto& f : footSteps) {
      if (engine::GameObject* o = f.Get()) o->SetActive(true);
      co_await engine::WaitForSeconds{kStep};
    }
    HideAll();
    co_await engine::WaitForSeconds{kPause};
  }
}
