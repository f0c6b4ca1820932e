#include "app/gameplay_scene.h"

#include <engine/audio.h>
#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/ui.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/scenes.h"
#include "framework/level/PLX_GameController.h"
#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "gameplay/days/PrisonDay.h"
#include "gameplay/level/PrisonLevelScene.h"
#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/AnimationListener.h"
#include "humanoid/player/HumanoidEmotes.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidFootsteps.h"
#include "humanoid/player/HumanoidSwim.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "shared/SharedUtils.h"

namespace game {
namespace {

using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::SaveData;
namespace Controllers = VelmarGames::Pellux::Controllers;
using Zerezevo_Zezezo::Player::HumanoidCore;

constexpr int kMaxCharacters = 8;  // a bad TotalPlayers must not fill the prison

GameplayControls gControls = GameplayControls::Pc;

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

/// A playable inmate with what a person hears and sees of him: footsteps, swimming, emotes and
/// the animation events that end his punches.
engine::GameObject* BuildInmate(engine::World& w, Zerezevo_Zezezo::Player::HumanoidDef def) {
  using namespace Zerezevo_Zezezo::Player;
  HumanoidParts parts = BuildHumanoidParts(w, def);
  if (!parts.root) return nullptr;
  if (parts.body) {
    auto* audio = parts.body->AddComponent<engine::AudioSource>();
    if (parts.core) parts.core->audioSource = audio;
    parts.body->AddComponent<AnimationListener>();
  }
  auto* swim = parts.root->AddComponent<HumanoidSwim>();
  // The chest rides at the surface; the feet stay deep enough to keep swimming.
  swim->floatHeight = 1;
  swim->bounceDamp = 0.5f;
  swim->buoyancyCentreOffset = {0, 1.35f, 0};
  parts.root->AddComponent<HumanoidFootsteps>();
  parts.root->AddComponent<HumanoidEmotes>()->animationList = {{0, "Emote Talk", 2.0f},
                                                               {1, "Emote Scan", 1.0f}};
  return parts.root;
}

void BuildGamePlay(engine::World& w, const engine::Scene&) {
  EnsureInput(w);
  engine::Physics(w);
  RegisterPrisonComponentTypes();
  prison::BuildPrisonMap(w);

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
  gc->Reasons = {{"", "The count came before you were done."},
                 {"", "The guards caught you out of your cell."}};
  gc->GameWinDelay = 2;
  gc->GameLooseDelay = 2;

  // The screen's shape once it has turned, else the project's: a day started after a turn
  // takes the templates of the screen it is played on.
  using VelmarGames::Shared::Orientation;
  const auto orientation = TurnedScreenOrientation().value_or(
      VelmarGames::Shared::SharedUtils::GameOrientation == Orientation::Portrait
          ? engine::ui::UiOrientation::Portrait
          : engine::ui::UiOrientation::Landscape);
  auto panels = VelmarGames::Pellux::BuildGamePlayInterface(w, *gc, orientation);

  const int characters = std::clamp(PLXSettings::GetTotalPlayers(), 1, kMaxCharacters);
  for (int i = 0; i < characters; ++i) {
    Zerezevo_Zezezo::Player::HumanoidDef def;
    def.name = "Inmate " + std::to_string(i + 1);
    def.height = 1.75f + 0.05f * static_cast<float>(i % 3);
    gc->Players.push_back({BuildInmate(w, def), panels.touchControls});
  }
  // Every day is played by the character chosen in the selection; only the current day's
  // objects are built, the others give the controller their records.
  PLX_GameManager& session = PLX_GameManager::Instance();
  const int chosen = std::clamp(session.CurrentPlayer, 1, characters) - 1;
  const int today = std::clamp(session.CurrentLevel, 1, prison::kDayCount);
  prison::DayRecord current;
  for (int n = 1; n <= prison::kDayCount; ++n) {
    prison::DayRecord day = prison::LoadDay(n);
    engine::GameObject* level = nullptr;
    if (n == today) {
      level = w.CreateObject(day.name);
      prison::BuildDayObjects(w, day, *level);
    }
    Controllers::LevelData data = prison::MakeLevelData(w, day, level, n == today);
    engine::GameObject* holder = w.CreateObject(day.name + " Spawns");
    engine::GameObject* spawn = w.CreateObject("PlayerSpawn", holder);
    spawn->transform().SetPosition({day.spawn[0], day.spawn[1], day.spawn[2]});
    spawn->transform().SetRotation(engine::Quat::Euler(0, day.spawnYaw, 0));
    data.PrimaryPlayer = {chosen, spawn};
    gc->Levels.push_back(std::move(data));
    if (n == today) current = std::move(day);
  }

  gcObject->SetActive(true);

  auto* rig = Zerezevo_Zezezo::Camera::BuildCameraRig(w, 1u << engine::layers::Ground);
  rig->useTargetOffset = true;
  auto* controls = w.CreateObject("PlayerControls")
                       ->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
  controls->controls = gControls;
  // The first run of day 1 is played by a stand-in until the tutorial ends at its marked spot;
  // the day's body comes in there.
  engine::GameObject* player = gc->MainPlayer.Get();
  const bool tutorial = today == 1 && SaveData::Instance && SaveData::Instance->istetorial;
  if (tutorial) {
    Zerezevo_Zezezo::Player::HumanoidDef def;
    def.name = "TutorialInmate";
    def.position = {current.tutorialSpawn[0], current.tutorialSpawn[1], current.tutorialSpawn[2]};
    engine::GameObject* standIn = BuildInmate(w, def);
    if (auto* rb = standIn ? standIn->GetComponentInChildren<engine::Rigidbody>() : nullptr)
      rb->gameObject().SetTag("Player");
    player = standIn;
  }
  if (player) {
    controls->humanoidCore = player->GetComponent<HumanoidCore>();
    engine::Transform* target = player->transform().FindDeep("CameraTarget");
    rig->SetTarget(target ? target : &player->transform());
  } else {
    engine::LogWarning("GamePlay: no character is playing; the controls drive nothing");
  }
  DadoruZadiviGameManager* manager =
      BuildPrisonLevelManager(w, *gc, {panels.touchControls, rig, controls, orientation});
  if (manager) {
    const auto& level = gc->Levels[static_cast<size_t>(today - 1)];
    prison::WireLevelManager(w, current, level.LevelObject.Get(), *manager);
  }
}

}  // namespace

void SetGameplayControls(GameplayControls controls) {
  gControls = controls;
}

bool TurnGameplayScreen(engine::World& world, engine::ui::UiOrientation orientation) {
  if (world.GetActiveScene().name != "GamePlay") return false;
  const int panels = VelmarGames::Pellux::RelayoutGamePlayInterface(world, orientation);
  const bool hud = RelayoutPrisonHUD(world, orientation);
  engine::LogInfo(std::string("GamePlay: ") + std::to_string(panels) + " panels" +
                  (hud ? " and the prison HUD" : "") + " laid out for " +
                  engine::ui::OrientationName(orientation));
  return true;
}

void RegisterGameplayScenes(engine::World& world) {
  engine::ui::RegisterUiComponentTypes();
  world.RegisterScene("GamePlay", BuildGamePlay);
}

}  // namespace game
