/*
 * Builds the scene that the interaction tests share and moves it forward by hand. The constructor
 * sets up the services and clears static state, StartDay creates the body, manager and ray, and
 * the tests then add interactables with Box or Put. Step and Run advance physics, focus and timers
 * together, after which Focused, ButtonShown and Reports read the outcome. The first StartDay
 * notes which objects belong to the session, so ClearScene can remove the others between the cases
 * of a table.
 */
#pragma once
// A prison day with one player body looking down +z from one metre up, a level manager with its
// interact and iron-rod buttons, and the interaction ray, stepped on the physics clock.
#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "gameplay/interaction/Camera_Raycast.h"
#include "gameplay/interaction/CellGateOpen.h"
#include "gameplay/interaction/WorldInteractables.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"
#include "support/counting_level_flow.h"
#include "support/session_fixture.h"

namespace interactiontest {

using engine::Vec3;
using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::SaveData;

constexpr float kDt = 0.02f;  // one physics step per frame, so queries see every change

/// Counts what the ray and the button do to it.
class ProbeInteractable : public InteractableObject {
 public:
  // These count calls, not states, so a focus given again on each frame would show as a number
  // above one.
  int focuses = 0, losses = 0, uses = 0;
  void Interact() override { ++uses; }
  void Focus() override { ++focuses; }
  void LooseFocus() override { ++losses; }
};

// Public, so the cases of a table can reach it through a reference.
class InteractionTest : public testsupport::SessionTest {
 public:
  InteractionTest() {
    engine::Physics(world);
    tweens = std::make_unique<engine::TweenSystem>(world);
    input = std::make_unique<engine::InputSystem>(world);
    // The links are static and could still hold calls set by an earlier test.
    Zerezevo_Zezezo::Player::GameLinks::Reset();
    VelmarGames::Pellux::LevelLinks::Reset();
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData::Instance->istetorial = false;
    gm().CurrentLevel = 2;
  }
  // Runs before the members and the base class go, so the links are cleared while the scene they
  // may refer to still exists.
  ~InteractionTest() override {
    Zerezevo_Zezezo::Player::GameLinks::Reset();
    VelmarGames::Pellux::LevelLinks::Reset();
  }

  PLX_GameManager& gm() { return PLX_GameManager::Instance(); }
  engine::World& scene() { return world; }

  /// The day: a level flow that counts `objectives` reports, the manager, the body and the ray.
  void StartDay(int level = 2, int objectives = 5) {
    // Filled on the first day only, before anything is added to the scene; later days in the same
    // test reuse the list.
    if (kept.empty())
      for (engine::GameObject* o : world.AllObjects())
        kept.push_back(o);
    testsupport::AddCountingLevelFlow(world, level, objectives);

    body = world.CreateObject("Inmate");
    body->SetTag("Player");
    body->SetLayer(engine::layers::Player);
    auto* rb = body->AddComponent<engine::Rigidbody>();
    // Kinematic, so the body stays exactly where a test puts it instead of falling.
    rb->SetIsKinematic(true);
    body->AddComponent<engine::CapsuleCollider>()->SetCenter({0, 1, 0});
    // A child of the body, so moving or turning the body carries the ray's origin along.
    eye = world.CreateObject("Eye", body);
    eye->transform().SetLocalPosition({0, 1, 0});

    engine::GameObject* managerObject = world.CreateObject("DadoruZadiviGameManager");
    // Kept inactive until its fields are filled, the ray included, so the manager does not start
    // half set up.
    managerObject->SetActive(false);
    manager = managerObject->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData p;
    p.PlayersGameObject = body;
    p.AnimatorPlayers = body;
    p.PlayerRayCastObject = eye;
    manager->PlayerDatas.push_back(p);
    manager->_Weapon.emplace_back();
    button = world.CreateObject("InteractButton");
    button->AddComponent<engine::ui::Button>();
    manager->InteractableButton = button;
    ironRodButton = world.CreateObject("IronRodButton");
    ironRodButton->SetActive(false);
    manager->IrodRodButtonObject = ironRodButton;

    engine::GameObject* rayObject = world.CreateObject("InteractionRay");
    // Far below the scene and a trigger, so this collider stays out of the way. It must be added
    // before Camera_Raycast, which switches itself off without one.
    rayObject->transform().SetPosition({0, -100, 0});
    rayObject->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
    ray = rayObject->AddComponent<Camera_Raycast>();
    manager->_camera = ray;

    managerObject->SetActive(true);
    Step();
  }

  /// Removes everything the day built (the session's own objects stay), for the next case.
  void ClearScene() {
    // Handles rather than pointers, so a root that goes while another is destroyed is skipped.
    // Children go with their parents.
    std::vector<engine::Handle<engine::GameObject>> roots;
    for (engine::GameObject* o : world.AllObjects())
      if (!o->transform().parent() && std::find(kept.begin(), kept.end(), o) == kept.end())
        roots.push_back(o);
    for (auto& h : roots)
      if (engine::GameObject* o = h.Get()) world.Destroy(o);
    // The input system outlives the scene, so a touch button added by one case would reach the
    // next.
    input->touch().SetDefaultLayout();
    // Destroy takes effect at the end of the frame, so one has to pass.
    Step();
  }

  engine::GameObject* Box(const std::string& name, Vec3 at, Vec3 size = {1, 2, 0.2f},
                          bool trigger = false) {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    auto* c = o->AddComponent<engine::BoxCollider>();
    c->SetSize(size);
    c->SetIsTrigger(trigger);
    return o;
  }
  template <class T>
  T* Put(const std::string& name, Vec3 at, Vec3 size = {1, 2, 0.2f}, bool trigger = false) {
    return Box(name, at, size, trigger)->AddComponent<T>();
  }

  void Step(int frames = 1) { world.Step(frames, kDt); }
  // Adding 0.5 rounds to the nearest step: a quotient a hair under 30 for 0.6 s would otherwise be
  // cut to 29.
  void Run(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }
  // Takes two steps, 0.04 s in all. The release needs its own frame so that the next call counts
  // as a new press.
  void PressE() {
    input->SetKey(engine::KeyCode::E, true);
    Step();
    input->SetKey(engine::KeyCode::E, false);
    Step();
  }
  bool ButtonShown() const { return button && button->activeSelf(); }
  Interactable* Focused() const { return ray ? ray->interactable.Get() : nullptr; }
  int Reports() { return gm().CurrentObjective; }

  engine::LogCapture log;
  std::vector<engine::Handle<engine::GameObject>> kept;
  std::unique_ptr<engine::TweenSystem> tweens;
  std::unique_ptr<engine::InputSystem> input;
  DadoruZadiviGameManager* manager = nullptr;
  Camera_Raycast* ray = nullptr;
  engine::GameObject* body = nullptr;
  engine::GameObject* eye = nullptr;
  engine::GameObject* button = nullptr;
  engine::GameObject* ironRodButton = nullptr;
};

}  // namespace interactiontest
