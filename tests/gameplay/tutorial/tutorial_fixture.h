#pragma once
// A day-1 session for tutorial tests: a counting level flow with an objective text, tweens, the
// saved tutorial flag, and a tutorial manager built the way a scene lists it.
#include <engine/log.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/save/PLX_SaveSystem.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/tutorial/Tutorial.h"
#include "support/counting_level_flow.h"
#include "support/prison_day_fixture.h"

namespace tutorialtest {

constexpr float kDt = 1.0f / 60.0f;

struct Steps {
  TetorialManager* manager = nullptr;
  std::vector<engine::GameObject*> markers, hints;
  engine::GameObject *joystick = nullptr, *touchpad = nullptr, *punch = nullptr, *sprint = nullptr,
                     *next = nullptr;
};

struct TutorialDay : testsupport::PrisonDayTest {
  engine::TweenSystem tweens{world};
  VelmarGames::Pellux::PLX_GameController* gc = nullptr;
  engine::ui::Text* objectiveText = nullptr;

  TutorialDay() {
    PrepareSave(1, {}, 1);
    gc = testsupport::AddCountingLevelFlow(world, 1, 2);
    gc->Levels[0].Objectives[0].Instruction = "Leave the cell";
    objectiveText = world.CreateObject("ObjectiveText")->AddComponent<engine::ui::Text>();
    gc->Interface.ObjectiveText = objectiveText;
  }
  ~TutorialDay() override { DadoruZadiviGameManager::Instance.Reset(); }

  void StepFor(float seconds) { world.Step(static_cast<int>(seconds / kDt + 0.5f), kDt); }

  /// Three steps with markers, hints and texts, the four controls, and the object shown after.
  Steps BuildTutorial() {
    Steps s;
    engine::GameObject* holder = world.CreateObject("TetorialManager");
    holder->SetActive(false);  // filled first, as a scene editor would
    s.manager = holder->AddComponent<TetorialManager>();
    const char* texts[] = {"Push the joystick", "Look around", "Punch"};
    for (int i = 0; i < 3; ++i) {
      s.markers.push_back(world.CreateObject("Marker" + std::to_string(i)));
      s.hints.push_back(world.CreateObject("Hint" + std::to_string(i)));
      s.manager->TetorialObject.push_back({s.markers.back(), s.hints.back(), texts[i]});
    }
    s.joystick = world.CreateObject("UiJoystick");
    s.touchpad = world.CreateObject("UITouchpad");
    s.punch = world.CreateObject("UIpuch");
    s.sprint = world.CreateObject("SprintButton");
    s.next = world.CreateObject("NextgameObjecttoPlay");
    s.next->SetActive(false);
    s.manager->UiJoystick = s.joystick;
    s.manager->UITouchpad = s.touchpad;
    s.manager->UIpuch = s.punch;
    s.manager->SprintButton = s.sprint;
    s.manager->NextgameObjecttoPlay = s.next;
    return s;
  }

  /// A level manager that only holds the punch button (it never starts).
  DadoruZadiviGameManager* HoldingLevelManager(engine::GameObject* punchButton) {
    engine::GameObject* o = world.CreateObject("DadoruZadiviGameManager");
    o->SetActive(false);
    auto* m = o->AddComponent<DadoruZadiviGameManager>();
    m->PunchButton = punchButton;
    DadoruZadiviGameManager::Instance = m;
    return m;
  }

  static bool SaveFileExists() {
    return std::filesystem::exists(VelmarGames::Pellux::PLX_SaveSystem::GetSavePath());
  }
  static void RemoveSaveFile() {
    std::filesystem::remove(VelmarGames::Pellux::PLX_SaveSystem::GetSavePath());
  }
};

}  // namespace tutorialtest
