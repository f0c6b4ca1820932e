#include "app/scenes.h"

#include <engine/object.h>

#include <cstdio>
#include <string>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/player/TestYard.h"

namespace game {
namespace {

using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;

/// Start-up: runs the session handshake, prepares the saved character and gun lists and tells
/// the player what progress was loaded.
class StartupReport : public engine::Component {
 public:
  void Awake() override {
    PLX_GameManager::Instance().RunAfterInitialization([this] { Report(); });
  }

 private:
  void Report() {
    SaveData& s = *SaveData::Instance;
    s.SizeLists(PLXSettings::GetTotalPlayers(), true);
    int unlocked = 0, guns = 0;
    for (const auto& p : s.PlayersData)
      unlocked += p.isUnlocked ? 1 : 0;
    for (const auto& g : s.PlayersWeaponData)
      guns += g.isLocked ? 0 : 1;
    char line[512];
    std::snprintf(line, sizeof line,
                  "Loaded progress from %s: level %d, coins %d (%s), gems %d, characters %d/%zu "
                  "unlocked, guns %d/%zu unlocked, music %.2f, effects %.2f, graphics %d, "
                  "tutorial %s, daily reward day %d",
                  PLX_SaveSystem::GetSavePath().c_str(), s.Level, s.Coins, s.GetCoins().c_str(),
                  s.Gems, unlocked, s.PlayersData.size(), guns, s.PlayersWeaponData.size(),
                  s.MusicVolume, s.SFXVolume, s.GraphicsQuality, s.istetorial ? "pending" : "done",
                  s.RewardDay);
    std::printf("%s\n", line);
    std::fflush(stdout);
  }
};

}  // namespace

void RegisterScenes(engine::World& world) {
  Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
  Zerezevo_Zezezo::Player::RegisterHumanoidTestScene(world);
  world.RegisterScene("SplashScreen", [](engine::World& w, const engine::Scene&) {
    w.CreateObject("Startup")->AddComponent<StartupReport>();
  });
}

}  // namespace game
