#include <engine/log.h>
#include <engine/prefab.h>

#include "framework/level/PLX_GameController.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

using VelmarGames::Pellux::PLX_GameManager;

namespace prisonai {

engine::GameObject* LivePlayerBody() {
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  return m ? m->LiveAnimatorPlayers() : nullptr;
}

int CurrentLevel() {
  return PLX_GameManager::Instance().CurrentLevel;
}

int CurrentNpcObjective() {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  auto* gc = gm.GC.Get();
  if (!gc) return 0;
  const int level = gm.CurrentLevel - 1, objective = gm.CurrentObjective;
  if (level < 0 || level >= static_cast<int>(gc->Levels.size())) return 0;
  const auto& objectives = gc->Levels[static_cast<size_t>(level)].Objectives;
  if (objective < 0 || objective >= static_cast<int>(objectives.size())) return 0;
  return objectives[static_cast<size_t>(objective)].NpcObjective;
}

void ApplyFlags(engine::Animator* a, const MoveFlags& f) {
  if (!a) return;
  // Hashed once: every guard sets these every frame.
  static const int walking = engine::Animator::StringToHash("isWalking");
  static const int running = engine::Animator::StringToHash("isRunning");
  static const int attacking = engine::Animator::StringToHash("isAttacking");
  static const int shooting = engine::Animator::StringToHash("isShooting");
  a->SetBool(walking, f.walking);
  a->SetBool(running, f.running);
  a->SetBool(attacking, f.attacking);
  a->SetBool(shooting, f.shooting);
}

}  // namespace prisonai

void RegisterAiComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<NpcTeaseBehave>("NpcTeaseBehave");
  ComponentTypes::Register<NpcBehaveforNewAI>("NpcBehaveforNewAI");
  ComponentTypes::Register<NPCSpawner>("NPCSpawner");
  ComponentTypes::Register<NPCShooterRaycastWithAnimator>("NPCShooterRaycastWithAnimator");
  ComponentTypes::Register<NpcRunner>("NpcRunner");
  ComponentTypes::Register<NpcManager>("NpcManager");
  ComponentTypes::Register<Enemy_Ai_State>("Enemy_Ai_State");
}
