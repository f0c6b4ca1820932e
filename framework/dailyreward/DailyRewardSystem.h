#pragma once
// The persistent daily reward component the game places. Its object is built from the UI
// prefab "VelmarGames/Pellux/DailyRewards/Prefabs/DailyRewards ({0})" ({0}: "Landscape" or
// "Portrait"). In debug builds a test panel that moves the last claim back in time is added
// beside it (DRSDebugger.h).
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/scene.h>
#include <engine/world.h>

#include "framework/dailyreward/DRSCore.h"

namespace VelmarGames::Pellux::DailyRewards {

class DailyRewardSystem final : public DRSCore {
 public:
  static constexpr const char* kPrefabPath =
      "VelmarGames/Pellux/DailyRewards/Prefabs/DailyRewards ({0})";
  static constexpr const char* kDebuggerPath =
      "VelmarGames/Pellux/DailyRewards/Prefabs/DRSDebugger";

  /// Adds the debug builds' test panel under this object (no effect in other builds).
  bool debugPanel = true;

  /// The live system, or null.
  static DailyRewardSystem* Instance() { return instance_.Get(); }
  /// The live system, creating it from the prefab for the game's orientation when there is
  /// none. Null, with an error line, when the prefab cannot be built.
  static DailyRewardSystem* Spawn(engine::World& world);
  /// Opens the panel as the menu's daily-reward button does (button sound included). False,
  /// with an error line, when there is no system.
  static bool OpenPanel();
  /// Registers "DailyRewardSystem", "RewardTile", "DRSNotification" (and "DRSDebugger" in
  /// debug builds), with the UI and audio types, for prefabs.
  static void RegisterComponentTypes();

  void Awake() override;
  void Start() override { Initialize(); }
  void OnDestroy() override;

  /// Before the first frame: renames the object "DRS", sets up and starts the time check.
  void Initialize();

  template <class V>
  void Fields(V& v) {
    DRSCore::Fields(v);
    v("debugPanel", debugPanel);
  }

 private:
  void OnSceneLoaded(const engine::Scene& scene);

  static inline engine::Handle<DailyRewardSystem> instance_;
  engine::SubscriptionId sceneSub_ = 0;
  bool duplicate_ = false;
  bool initialized_ = false;
};

}  // namespace VelmarGames::Pellux::DailyRewards
