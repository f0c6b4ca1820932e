#pragma once
// A prison day for the detection volumes: a player ("Player", holding the body "Inmate" with a
// capsule and a second collider at its feet, so one body reaches a volume with two colliders), a
// level manager that only holds the body, the joystick group, the controls and the interact
// button, a level flow that counts reports, and tweens, stepped on the physics clock.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_layers.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/ai/PrisonAi.h"
#include "gameplay/detection/Detection.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "support/counting_level_flow.h"
#include "support/prison_day_fixture.h"

namespace detectiontest {

using engine::Vec3;

constexpr float kDt = 0.02f;  // one physics step per frame, so every entry is seen
const Vec3 kAway{0, 0, -20};  // where the player stands outside every volume

// Public, so the cases of a table can reach it through a reference.
class DetectionTest : public testsupport::PrisonDayTest {
 public:
  using testsupport::PrisonDayTest::world;
  DetectionTest() { tweens = std::make_unique<engine::TweenSystem>(world); }
  ~DetectionTest() override { DadoruZadiviGameManager::Instance.Reset(); }

  void StartDay(int day, int objectives = 5) {
    if (kept.empty())
      for (engine::GameObject* o : world.AllObjects())
        kept.push_back(o);
    PrepareSave(day, {}, 1);
    testsupport::AddCountingLevelFlow(world, day, objectives);

    player = world.CreateObject("Player");
    player->transform().SetPosition(kAway);
    body = world.CreateObject("Inmate", player);
    body->SetTag("Player");
    body->SetLayer(engine::layers::Player);
    rigidbody = body->AddComponent<engine::Rigidbody>();
    rigidbody->SetUseGravity(false);  // it stands; a talk must bring its velocity to rest
    body->AddComponent<engine::CapsuleCollider>()->SetCenter({0, 1, 0});
    engine::GameObject* feet = world.CreateObject("Feet", body);
    feet->AddComponent<engine::BoxCollider>()->SetSize({0.4f, 0.2f, 0.4f});

    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    holder->SetActive(false);  // it only holds the references
    manager = holder->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData p;
    p.PlayersGameObject = player;
    p.AnimatorPlayers = body;
    manager->PlayerDatas.push_back(p);
    joystick = world.CreateObject("Joystick")->AddComponent<engine::ui::CanvasGroup>();
    manager->Joystickgroup = joystick;
    engine::GameObject* controlsObject = world.CreateObject("Controls");
    controlsObject->SetActive(false);
    controls = controlsObject->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
    manager->playerController = controls;
    button = world.CreateObject("InteractButton");
    button->SetActive(false);
    manager->InteractableButton = button;
    DadoruZadiviGameManager::Instance = manager;
    Step();
  }

  /// Removes everything the day built, for the next case of a table.
  void ClearScene() {
    std::vector<engine::Handle<engine::GameObject>> roots;
    for (engine::GameObject* o : world.AllObjects())
      if (!o->transform().parent() && std::find(kept.begin(), kept.end(), o) == kept.end())
        roots.push_back(o);
    for (auto& h : roots)
      if (engine::GameObject* o = h.Get()) world.Destroy(o);
    DadoruZadiviGameManager::Instance.Reset();
    Step();
  }

  /// A trigger box at `at` carrying `T`, built inactive so fields can be set before it wakes.
  template <class T>
  T* Volume(const std::string& name, Vec3 at, engine::GameObject** object = nullptr) {
    engine::GameObject* o = world.CreateObject(name);
    o->SetActive(false);
    o->transform().SetPosition(at);
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->SetSize({2, 2, 2});
    box->SetCenter({0, 1, 0});
    box->SetIsTrigger(true);
    if (object) *object = o;
    return o->AddComponent<T>();
  }

  void Step(int frames = 1) { world.Step(frames, kDt); }
  void Run(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }
  void MoveTo(Vec3 at) {
    player->transform().SetPosition(at);
    Step(2);
  }
  /// In and out again, about 0.1 s in all.
  void PassThrough(Vec3 at) {
    MoveTo(at);
    MoveTo(kAway);
  }

  int Reports() { return gm().CurrentObjective; }
  bool PlayerStopped() const {
    return controls->istalkingCon && joystick->alpha == 0 && !joystick->interactable &&
           !joystick->blocksRaycasts;
  }
  int CountNamed(const std::string& name) {
    int n = 0;
    for (engine::GameObject* o : world.AllObjects())
      n += (o->name() == name && !o->IsDestroyRequested()) ? 1 : 0;
    return n;
  }

  engine::LogCapture log;
  std::vector<engine::Handle<engine::GameObject>> kept;
  std::unique_ptr<engine::TweenSystem> tweens;
  DadoruZadiviGameManager* manager = nullptr;
  engine::GameObject* player = nullptr;
  engine::GameObject* body = nullptr;
  engine::Rigidbody* rigidbody = nullptr;
  engine::ui::CanvasGroup* joystick = nullptr;
  Zerezevo_Zezezo::Player::ThirdPersonControls* controls = nullptr;
  engine::GameObject* button = nullptr;
};

}  // namespace detectiontest
