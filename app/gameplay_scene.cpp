#include "app/gameplay_scene.h"

#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/ui.h>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/level/PLX_GameController.h"
#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "gameplay/level/PrisonLevelScene.h"
#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "shared/SharedUtils.h"

namespace game {
namespace {

using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
namespace Controllers = VelmarGames::Pellux::Controllers;
using Zerezevo_Zezezo::Player::HumanoidCore;

constexpr int kDays = 3;
constexpr int kMaxCharacters = 8;  // a bad TotalPlayers must not fill the yard

/// A walk-in objective: the first entry of the player while it is shown reports it. It is the
/// objective's marker too, so only the current objective's zone is live.
class ObjectiveZone : public engine::Component, public engine::ContactReceiver {
 public:
  void OnTriggerEnter(engine::Collider& other) override {
    if (reported_) return;
    HumanoidCore* core = other.gameObject().GetComponentInParent<HumanoidCore>();
    if (!core || core->humanoidType != HumanoidCore::Type::Player) return;
    reported_ = true;
    engine::LogInfo("Objective zone '" + gameObject().name() + "' reached");
    PLX_GameManager::Instance().ObjectiveComplete();
  }

 private:
  bool reported_ = false;
};

/// Owns an input system when the app made none (tests), kept across scene loads.
class GameplayInputHost : public engine::Component {
 public:
  std::unique_ptr<engine::InputSystem> input;
};

void EnsureInput(engine::World& world) {
  if (engine::InputSystem::Of(world)) return;
  engine::GameObject* host = world.CreateObject("GameplayInput");
  host->AddComponent<GameplayInputHost>()->input = std::make_unique<engine::InputSystem>(world);
  world.DontDestroyOnLoad(host);
}

engine::GameObject* Box(engine::World& w, const std::string& name, engine::Vec3 centre,
                        engine::Vec3 size, engine::GameObject* parent = nullptr) {
  engine::GameObject* o = w.CreateObject(name, parent);
  o->SetLayer(engine::layers::Ground);
  o->transform().SetPosition(centre);
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
  return o;
}

engine::GameObject* Zone(engine::World& w, engine::GameObject* level, const std::string& name,
                         engine::Vec3 centre) {
  engine::GameObject* o = w.CreateObject(name, level);
  o->SetLayer(engine::layers::IgnoreRaycast);
  o->transform().SetPosition(centre);
  auto* box = o->AddComponent<engine::BoxCollider>();
  box->SetSize({2.5f, 2, 2.5f});
  box->SetIsTrigger(true);
  o->AddComponent<ObjectiveZone>();
  return o;
}

Controllers::LevelData Day(engine::World& w, int n, int playerIndex) {
  Controllers::LevelData d;
  d.LevelName = "Day " + std::to_string(n);
  engine::GameObject* level = w.CreateObject(d.LevelName);
  d.LevelObject = level;
  d.LevelBrief = "Day " + std::to_string(n) +
                 ": the yard gate is unguarded for a few minutes. Reach the marked spots before "
                 "the count.";
  engine::GameObject* holder = w.CreateObject(d.LevelName + " Spawns");
  engine::GameObject* spawn = w.CreateObject("PlayerSpawn", holder);
  spawn->transform().SetPosition({0, 0.02f, 0});
  d.PrimaryPlayer = {playerIndex, spawn};
  // Straight ahead of the start, so walking forward wins the day.
  const float side = static_cast<float>(n - 1);
  const char* texts[] = {"Walk to the first marked spot", "Now reach the spot by the gate"};
  const engine::Vec3 spots[] = {{0, 1, 4}, {side, 1, 8}};
  for (int k = 0; k < 2; ++k) {
    Controllers::ObjectivesInfo o;
    o.Instruction = texts[k];
    o.ObjectiveMarker = Zone(w, level, "Objective " + std::to_string(k + 1), spots[k]);
    d.Objectives.push_back(std::move(o));
  }
  d.EnableTimer = true;
  d.Minutes = 3 - (n - 1) / 2;
  d.Seconds = 0;
  d.EnableRewards = true;
  d.LevelRewards = {
      {Controllers::CurrencyTypes::Coins,
       {{{0, 30}, 100 * n}, {{31, 60}, 200 * n}, {{61, 100}, 300 * n}}},
      {Controllers::CurrencyTypes::Gems, {{{0, 100}, n}}},
  };
  return d;
}

void BuildGamePlay(engine::World& w, const engine::Scene&) {
  EnsureInput(w);
  engine::Physics(w);
  Box(w, "Ground", {0, -0.5f, 0}, {30, 1, 30});
  Box(w, "WallNorth", {0, 1.5f, 15.5f}, {32, 3, 1});
  Box(w, "WallSouth", {0, 1.5f, -15.5f}, {32, 3, 1});
  Box(w, "WallEast", {15.5f, 1.5f, 0}, {1, 3, 32});
  Box(w, "WallWest", {-15.5f, 1.5f, 0}, {1, 3, 32});

  // Filled while inactive, as a scene editor would; set-up runs when it is activated.
  engine::GameObject* gcObject = w.CreateObject("GameController");
  gcObject->SetTag("GameController");
  gcObject->SetActive(false);
  auto* gc = gcObject->AddComponent<PLX_GameController>();
  gc->PreviousScene = PLX_GameController::Scenes::MainMenu;
  gc->NextScene = PLX_GameController::Scenes::GamePlay;
  gc->EnableLoadingScreen = true;
  gc->ModeType = PLX_GameController::GameMode::LevelMode;
  gc->EnableBriefing = true;
  gc->EnableReason = true;
  gc->Reasons = {{"", "The count came before you reached the gate."},
                 {"", "A guard caught you out of your cell."}};
  gc->GameWinDelay = 2;
  gc->GameLooseDelay = 2;

  using VelmarGames::Shared::Orientation;
  const auto orientation =
      VelmarGames::Shared::SharedUtils::GameOrientation == Orientation::Portrait
          ? engine::ui::UiOrientation::Portrait
          : engine::ui::UiOrientation::Landscape;
  auto panels = VelmarGames::Pellux::BuildGamePlayInterface(w, *gc, orientation);

  const int characters = std::clamp(PLXSettings::GetTotalPlayers(), 1, kMaxCharacters);
  for (int i = 0; i < characters; ++i) {
    Zerezevo_Zezezo::Player::HumanoidDef def;
    def.name = "Inmate " + std::to_string(i + 1);
    def.height = 1.75f + 0.05f * static_cast<float>(i % 3);
    gc->Players.push_back({Zerezevo_Zezezo::Player::BuildHumanoid(w, def), panels.touchControls});
  }
  // Every day is played by the character chosen in the selection.
  const int chosen = std::clamp(PLX_GameManager::Instance().CurrentPlayer, 1, characters) - 1;
  for (int n = 1; n <= kDays; ++n)
    gc->Levels.push_back(Day(w, n, chosen));

  gcObject->SetActive(true);

  auto* rig = Zerezevo_Zezezo::Camera::BuildCameraRig(w, 1u << engine::layers::Ground);
  rig->useTargetOffset = true;
  auto* controls = w.CreateObject("PlayerControls")
                       ->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
  controls->controls = GameplayControls::Pc;
  if (engine::GameObject* player = gc->MainPlayer.Get()) {
    controls->humanoidCore = player->GetComponent<HumanoidCore>();
    engine::Transform* target = player->transform().FindDeep("CameraTarget");
    rig->SetTarget(target ? target : &player->transform());
  } else {
    engine::LogWarning("GamePlay: no character is playing; the controls drive nothing");
  }
  BuildPrisonLevelManager(w, *gc, {panels.touchControls, rig, controls});
}

}  // namespace

void RegisterGameplayScenes(engine::World& world) {
  engine::ui::RegisterUiComponentTypes();
  world.RegisterScene("GamePlay", BuildGamePlay);
}

}  // namespace game
