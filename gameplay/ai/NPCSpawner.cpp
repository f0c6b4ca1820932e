#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>

#include <array>
#include <string>

#include "gameplay/ai/PrisonAi.h"

namespace {

constexpr int kSmallAlarmDay = 2;
constexpr float kSpawnInterval = 0.75f;

}  // namespace

void NPCSpawner::Awake() {
  LoadTemplate();
}

void NPCSpawner::LoadTemplate() {
  if (npcTemplate || npcPrefab.empty() || npcPrefab == loadedPath_) return;
  loadedPath_ = npcPrefab;  // a missing file is reported once, not on every alarm
  if (auto j = engine::Resources::LoadJson(npcPrefab, true))
    npcTemplate = std::make_shared<const engine::json::Json>(std::move(*j));
}

void NPCSpawner::CallNPC() {
  // One alarm, one ring: a second call while guards are still arriving would double it.
  if (IsSpawning()) {
    engine::LogInfo("NPCSpawner on '" + name() + "': already spawning; CallNPC ignored");
    return;
  }
  spawning_ = StartCoroutine(SpawnNPCs());
}

engine::Routine NPCSpawner::SpawnNPCs() {
  npcCount = prisonai::CurrentLevel() == kSmallAlarmDay ? 2 : 4;
  player = prisonai::LivePlayerBody();
  if (!player) {
    engine::LogWarning("NPCSpawner on '" + name() + "': no live player body; nobody spawned");
    co_return;
  }
  LoadTemplate();  // the path may have been set after creation
  if (!npcTemplate) {
    engine::LogWarning("NPCSpawner on '" + name() + "': no guard template ('" + npcPrefab +
                       "'); nobody spawned");
    co_return;
  }
  std::shared_ptr<const engine::json::Json> prefab = npcTemplate;
  for (int i = 0; i < npcCount; ++i) {
    engine::GameObject* p = player.Get();
    if (!p) co_return;  // the body went away mid-alarm
    const engine::Transform& t = p->transform();
    const float d = spawnDistance;
    const std::array<engine::Vec3, 4> offsets{-t.forward() * d, t.right() * d, t.forward() * d,
                                              -t.right() * d};
    const engine::Vec3 at = t.position() + offsets[static_cast<size_t>(i % 4)];
    engine::GameObject* g = engine::Instantiate(world(), *prefab, at, engine::Quat::Identity());
    if (g) {
      engine::Vec3 to = t.position() - at;
      to.y = 0;
      if (to.SqrLength() > 1e-6f) g->transform().SetRotation(engine::Quat::LookRotation(to));
      const std::string& controller = (i % 2 == 0) ? frontRightAnimator : backLeftAnimator;
      if (!controller.empty())
        if (auto* a = g->GetComponentInChildren<engine::Animator>(true))
          a->SetRuntimeAnimatorController(engine::AnimatorController::Load(controller));
      if (auto* guard = g->GetComponent<NpcTeaseBehave>()) guard->isnpcSpawn = true;
      newobject = g;
    }
    co_await engine::WaitForSeconds{kSpawnInterval};
  }
}
