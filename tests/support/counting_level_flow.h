#pragma once
// The level flow of a gameplay test: an inactive controller whose ten levels hold `objectives`
// each, handed to the session so objective reports are counted and a day can be won.
#include <engine/world.h>

#include <utility>

#include "framework/level/PLX_GameController.h"
#include "framework/session/PLX_GameManager.h"

namespace testsupport {

inline VelmarGames::Pellux::PLX_GameController* AddCountingLevelFlow(engine::World& world,
                                                                     int level, int objectives) {
  auto& gm = VelmarGames::Pellux::PLX_GameManager::Instance();
  gm.CurrentLevel = level;
  engine::GameObject* object = world.CreateObject("GameController");
  object->SetActive(false);  // only its level records are read
  auto* gc = object->AddComponent<VelmarGames::Pellux::PLX_GameController>();
  gc->EnableBriefing = false;  // a briefing would pause play after each report
  world.SetTimeScale(1);
  for (int l = 0; l < 10; ++l) {
    VelmarGames::Pellux::Controllers::LevelData d;
    d.Objectives.resize(static_cast<size_t>(objectives));
    gc->Levels.push_back(std::move(d));
  }
  gm.GC = gc;
  gm.Objectives = objectives;
  return gc;
}

}  // namespace testsupport
