/*
 * Sets up the world shared by the lock tests and moves it through time. The constructor resets
 * static links and creates input and save data, but no level. StartDay must therefore run before a
 * test touches the manager, button, doors or close-up. After that, Step and Run advance the clock,
 * and Reports reads how many objectives were completed.
 */
#pragma once
// A prison day whose objectives are counted by the session, with the level manager's interact
// button, its paired day-7 doors and its close-up camera, stepped on the physics clock.
#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"
#include "support/counting_level_flow.h"
#include "support/session_fixture.h"

namespace lockstest {

using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::SaveData;

// Fifty steps a second, so Run(0.6f) is 30 frames.
constexpr float kDt = 0.02f;

class LockDayTest : public testsupport::SessionTest {
 public:
  // The links are static, so they are reset here and again in the destructor. Otherwise one test
  // could follow pointers into the world of another.
  LockDayTest() {
    engine::Physics(world);
    input = std::make_unique<engine::InputSystem>(world);
    Zerezevo_Zezezo::Player::GameLinks::Reset();
    VelmarGames::Pellux::LevelLinks::Reset();
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData::Instance->istetorial = false;
  }
  ~LockDayTest() override {
    Zerezevo_Zezezo::Player::GameLinks::Reset();
    VelmarGames::Pellux::LevelLinks::Reset();
  }

  PLX_GameManager& gm() { return PLX_GameManager::Instance(); }

  /// The manager of `level` with one body, one pair of doors and a close-up camera.
  void StartDay(int level = 7, int objectives = 5) {
    testsupport::AddCountingLevelFlow(world, level, objectives);

    engine::GameObject* body = world.CreateObject("Inmate");
    body->SetTag("Player");
    body->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    engine::GameObject* managerObject = world.CreateObject("DadoruZadiviGameManager");
    // Kept inactive while its fields are filled, so that activation below finds the player, doors
    // and camera instead of empty lists.
    managerObject->SetActive(false);
    manager = managerObject->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData p;
    p.PlayersGameObject = body;
    p.AnimatorPlayers = body;
    manager->PlayerDatas.push_back(p);
    manager->_Weapon.emplace_back();
    button = world.CreateObject("InteractButton");
    manager->InteractableButton = button;
    doorOpen = world.CreateObject("DoorOpen");
    doorClosed = world.CreateObject("DoorClose");
    manager->DoorOpen.push_back(doorOpen);
    manager->DoorClose.push_back(doorClosed);
    closeUp = world.CreateObject("LockedCamera");
    closeUp->AddComponent<engine::Camera>();
    // Starts hidden, so an active close-up means that a lock has been used.
    closeUp->SetActive(false);
    manager->LockedCamera = closeUp;
    managerObject->SetActive(true);
    Step();
  }

  void Step(int frames = 1) { world.Step(frames, kDt); }
  // Rounds to the nearest frame. Plain truncation could turn a quotient just under 55 into 54 and
  // end a wait one frame early.
  void Run(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }
  int Reports() { return gm().CurrentObjective; }

  engine::LogCapture log;
  std::unique_ptr<engine::InputSystem> input;
  DadoruZadiviGameManager* manager = nullptr;
  engine::GameObject* button = nullptr;
  engine::GameObject *doorOpen = nullptr, *doorClosed = nullptr, *closeUp = nullptr;
};

}  // namespace lockstest
