/*
 * Keeps one daily reward object alive across scene loads and offers static calls to create it and
 * open its panel. Spawn registers the component types and builds the prefab. Awake claims
 * instance_ and subscribes to scene loads, Initialize does the setup once from Start, and
 * OnDestroy ends the subscription.
 */
#include "framework/dailyreward/DailyRewardSystem.h"

#include <engine/audio.h>
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/ui.h>

#include <string>

#include "framework/dailyreward/DRSDebugger.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux::DailyRewards {

// The Has tests make repeated calls harmless. "Button" and "AudioSource" each stand for their
// whole group of types.
void DailyRewardSystem::RegisterComponentTypes() {
  using engine::ComponentTypes;
  if (!ComponentTypes::Has("Button")) engine::ui::RegisterUiComponentTypes();
  if (!ComponentTypes::Has("AudioSource")) engine::RegisterAudioComponentTypes();
  if (!ComponentTypes::Has("DailyRewardSystem"))
    ComponentTypes::Register<DailyRewardSystem>("DailyRewardSystem");
  if (!ComponentTypes::Has("RewardTile")) ComponentTypes::Register<RewardTile>("RewardTile");
  if (!ComponentTypes::Has("DRSNotification"))
    ComponentTypes::Register<DRSNotification>("DRSNotification");
#ifndef NDEBUG
  if (!ComponentTypes::Has("DRSDebugger")) ComponentTypes::Register<DRSDebugger>("DRSDebugger");
#endif
}

DailyRewardSystem* DailyRewardSystem::Spawn(engine::World& world) {
  if (DailyRewardSystem* live = Instance()) return live;
  // Must come before the prefab is built, which needs these types registered.
  RegisterComponentTypes();
  std::string path = Shared::GameOrientationPath(kPrefabPath);
  engine::GameObject* root = engine::InstantiateResource(world, path);
  auto* drs = root ? root->GetComponent<DailyRewardSystem>() : nullptr;
  if (!drs) {
    engine::LogError("DRS: the daily reward prefab \"" + path + "\" cannot be built");
    // A prefab that was built but lacks the component is removed, so a failed call leaves no stray
    // object behind.
    if (root) world.DestroyImmediate(root);
    return nullptr;
  }
  return drs;
}

bool DailyRewardSystem::OpenPanel() {
  DailyRewardSystem* drs = Instance();
  if (!drs) {
    engine::LogError("DRS: there is no daily reward system to open");
    return false;
  }
  drs->ShowRewardPanel(true, false, false);
  drs->PlaySound(DRSSFX::Button);
  return true;
}

void DailyRewardSystem::Awake() {
  // One system per run: a second copy (a scene that places it again) removes itself.
  if (DailyRewardSystem* live = instance_.Get(); live && live != this) {
    // Makes Initialize do nothing should Start still run on the copy. Returning here also leaves
    // sceneSub_ at 0, so OnDestroy has nothing to unsubscribe.
    duplicate_ = true;
    world().Destroy(&gameObject());
    return;
  }
  instance_ = this;
  DRSCore::Awake();
  engine::Handle<DailyRewardSystem> self(this);
  sceneSub_ = world().sceneLoaded.Subscribe([self](const engine::Scene& scene, auto) {
    if (auto* s = self.Get()) s->OnSceneLoaded(scene);
  });
  world().DontDestroyOnLoad(&gameObject());
}

void DailyRewardSystem::OnDestroy() {
  if (sceneSub_ != 0) world().sceneLoaded.Unsubscribe(sceneSub_);
  sceneSub_ = 0;
  DRSCore::OnDestroy();
}

void DailyRewardSystem::Initialize() {
  if (duplicate_ || initialized_) return;
  // Set before the DRSEnabled test, so turning the switch on later does not make another call run
  // the setup.
  initialized_ = true;
  gameObject().SetName("DRS");
  if (!DRSEnabled) {
    engine::LogError(
        "DRS: the daily reward system is disabled; turn on DRSEnabled in its template to use "
        "it");
    return;
  }
  // Without save data the game's own initialization runs first, ahead of the reward setup and the
  // time check.
  if (!SaveData::Instance) PLX_GameManager::Instance().InitializeGame();
  InitDRS();
#ifndef NDEBUG
  // A prefab that already carries a DRSDebugger does not get a second one.
  if (debugPanel && !gameObject().GetComponentInChildren<DRSDebugger>(true))
    engine::InstantiateResource(world(), kDebuggerPath, &gameObject());
#endif
  StartDailyRewardCheck(false);
}

void DailyRewardSystem::OnSceneLoaded(const engine::Scene& scene) {
  // Names are compared exactly; for other scenes this handler does nothing.
  if (scene.name == "MainMenu" || scene.name == "GamePlay") ShowRewardPanel(true, true, false);
}

}  // namespace VelmarGames::Pellux::DailyRewards
