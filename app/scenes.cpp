/*
 * Registers the game's scenes and builds the shell ones: splash, loading screen and the three
 * menus. When such a scene loads, its builder makes the UI from an orientation template, fills an
 * inactive controller from a JSON resource, wires the two together and only then activates the
 * controller. The current orientation and the table of rebuildable menus are static and outlive a
 * single world; RegisterScenes resets the first and fills the second, so it has to run before
 * RebuildMenuForOrientation can find a menu. A rebuild replaces the menu inside the running scene
 * and carries its state over by object name. The last part splits click entries from an input
 * timeline and presses them one after another during updates.
 */
#include "app/scenes.h"

#include "app/firefight_scene.h"
#include "app/gameplay_scene.h"

#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/object.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/ui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/audio/PLX_GameSettings.h"
#include "framework/audio/PLX_SFXController.h"
#include "framework/dailyreward/DailyRewardSystem.h"
#include "framework/menus/PLX_LevelSelection.h"
#include "framework/menus/PLX_MainMenu.h"
#include "framework/menus/PLX_PlayerSelection.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/PLX_Initializer.h"
#include "framework/startup/PLX_LoadingScreen.h"
#include "framework/startup/PLX_SplashScreen.h"
#include "framework/store/PLX_StoreManager.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/player/DisplayComponents.h"
#include "humanoid/player/SwimPool.h"
#include "humanoid/player/TestYard.h"
#include "shared/Records.h"

namespace game {
namespace {

using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_GameSettings;
using VelmarGames::Pellux::PLX_Initializer;
using VelmarGames::Pellux::PLX_LoadingScreen;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::PLX_SFXController;
using VelmarGames::Pellux::PLX_SplashScreen;
using VelmarGames::Pellux::PLX_StoreManager;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::Controllers::PLX_LevelSelection;
using VelmarGames::Pellux::Controllers::PLX_MainMenu;
using VelmarGames::Pellux::Controllers::PLX_PlayerSelection;
using VelmarGames::Pellux::DailyRewards::DailyRewardSystem;
namespace ui = engine::ui;
using engine::json::Json;

// BuildUi appends a template name and an orientation slot to this prefix, so the trailing slash is
// needed.
constexpr const char* kTemplates = "VelmarGames/Pellux/Templates/";

/// Start-up: tells the player what progress was loaded (after the splash sized the lists).
class StartupReport : public engine::Component {
 public:
  // Awake only queues the report, because the save lists may not be sized yet at this point.
  void Awake() override {
    PLX_GameManager::Instance().RunAfterInitialization([this] { Report(); });
  }

 private:
  void Report() {
    SaveData& s = *SaveData::Instance;
    // The two flags run in opposite senses: characters count when isUnlocked is set, guns when
    // isLocked is clear.
    int unlocked = 0, guns = 0;
    for (const auto& p : s.PlayersData)
      unlocked += p.isUnlocked ? 1 : 0;
    for (const auto& g : s.PlayersWeaponData)
      guns += g.isLocked ? 0 : 1;
    // snprintf cuts the text at 511 characters plus the terminator, so a very long save path
    // shortens the line and cannot overrun the buffer.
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
    // Piped output is usually buffered in blocks; the flush lets a reading script see the line at
    // once.
    std::fflush(stdout);
  }
};

/// The controllers' settings of one scene: the config resource's entry for that type.
class ShellConfig {
 public:
  explicit ShellConfig(const std::string& resource) : resource_(resource) {
    // A missing resource or one that is not an object leaves json_ as the empty object, so each
    // lookup in Add simply finds nothing.
    if (auto j = engine::Resources::LoadJson(resource, true); j && j->is_object()) {
      json_ = std::move(*j);
    } else {
      engine::LogWarning("Shell scenes: no settings at resource \"" + resource +
                         "\"; the controllers keep their defaults");
    }
  }

  /// Adds T to `object` (inactive, so Awake comes after the fields) with the entry's fields.
  template <class T>
  T* Add(engine::GameObject& object, const char* type) const {
    T* c = object.AddComponent<T>();
    auto it = json_.find(type);
    if (it != json_.end()) {
      // A failed read is not rolled back: the component is still returned and runs with whatever
      // fields were set before the error.
      auto r = engine::json::FromJsonInPlace(*it, *c);
      if (!r)
        engine::LogWarning("Shell scenes: \"" + resource_ + "\" entry " + type +
                           " is not readable (" + r.error + "); partly applied");
    }
    return c;
  }

 private:
  // Kept only to name the resource in Add's warnings.
  std::string resource_;
  Json json_ = Json::object();
};

/// The screen's orientation once it has turned; until then the project's.
std::optional<ui::UiOrientation>& TurnedOrientation() {
  // One value for the whole process, created on first use and shared by all worlds, which is why
  // RegisterScenes has to clear it.
  static std::optional<ui::UiOrientation> turned;
  return turned;
}

// A recorded turn wins over the project setting, and each project value other than Portrait counts
// as Landscape.
ui::UiOrientation Orientation() {
  if (TurnedOrientation()) return *TurnedOrientation();
  return PLXSettings::Instance().ProjectOrientation == VelmarGames::Shared::Orientation::Portrait
             ? ui::UiOrientation::Portrait
             : ui::UiOrientation::Landscape;
}

/// Marks the root built from a shell template, so a turn of the screen finds what to replace.
class ShellUiRoot : public engine::Component {};

/// The scene's UI from its template for the current orientation.
engine::GameObject* BuildUi(engine::World& world, const char* name) {
  // For "MainMenu" the pattern ends in "MainMenu ({0})", and OrientationPath fills the slot,
  // giving for example "MainMenu (Portrait)".
  std::string path = ui::OrientationPath(std::string(kTemplates) + name + " ({0})", Orientation());
  engine::GameObject* root = engine::InstantiateResource(world, path);
  if (!root) {
    engine::LogError("Shell scenes: no UI template \"" + path + "\"; the scene has no UI");
    // An empty object stands in for the missing template, so builders can dereference the result
    // without a check; their lookups then warn and come back empty.
    root = world.CreateObject(name);
  }
  root->AddComponent<ShellUiRoot>();
  return root;
}

// Tests the root itself before searching below it. Returns null after a warning when nothing
// matches, so callers either check the result or store it as an unset reference.
engine::GameObject* Named(engine::GameObject& root, std::string_view name) {
  if (root.name() == name) return &root;
  engine::Transform* t = root.transform().FindDeep(name);
  if (!t) engine::LogWarning("Shell scenes: UI object \"" + std::string(name) + "\" is missing");
  return t ? &t->gameObject() : nullptr;
}

// Gives an empty handle both when the object is missing and when it lacks the component. Named has
// already warned about the first case, so only the second is logged here.
template <class T>
engine::Handle<T> Element(engine::GameObject& root, std::string_view name) {
  engine::GameObject* o = Named(root, name);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (o && !c)
    engine::LogWarning("Shell scenes: UI object \"" + std::string(name) + "\" lacks a component");
  return c;
}

/// Wires a button's click to a controller action that is dropped once the controller is gone.
template <class C>
void OnClick(engine::GameObject& root, std::string_view name, C* controller, void (C::*action)()) {
  engine::Handle<ui::Button> button = Element<ui::Button>(root, name);
  // A button absent from a template costs only its own action; the builder carries on with the
  // remaining ones.
  if (!button) return;
  // Button and controller sit on separate objects that can be destroyed independently, so the
  // callback holds a handle and checks it at each click instead of keeping the raw pointer.
  engine::Handle<C> target(controller);
  button->onClick.Subscribe([target, action] {
    if (C* c = target.Get()) (c->*action)();
  });
}

engine::GameObject* Controller(engine::World& world, const char* name) {
  engine::GameObject* o = world.CreateObject(name);
  // Switched off before any component is added. Each builder must call SetActive(true) once the
  // fields are set, or the controller never starts.
  o->SetActive(false);
  return o;
}

/// The persistent panels of the shell (settings, store, daily rewards). Each comes from its
/// prefab for the game's orientation, so the initializer (or a controller's handshake) has
/// copied the settings into the shared state first; a live one is kept.
void CreatePersistentPanels(engine::World& world) {
  PLX_GameSettings::Create(world);
  PLX_StoreManager::Spawn(world);
  DailyRewardSystem::Spawn(world);
}

/// A shell scene started on its own (--scene) gets the services the splash would have made.
void EnsureServices(engine::World& world) {
  // The builders call this after activating their controller, since the panels depend on settings
  // copied in by then. It also runs at each rebuild after a turn, so it relies on live panels
  // being kept.
  PLX_SFXController::Create(world);
  CreatePersistentPanels(world);
}

// Unlike the other builders, this one spreads the services around the splash instead of calling
// EnsureServices, because sound must exist before the splash starts and the panels must wait for
// the initializer.
void BuildSplash(engine::World& world, const ShellConfig& config) {
  // The splash plays its sound and applies the saved volumes as it starts.
  PLX_SFXController::Create(world);
  engine::GameObject* uiRoot = BuildUi(world, "SplashScreen");
  engine::GameObject* o = Controller(world, "SplashScreen");
  auto* splash = config.Add<PLX_SplashScreen>(*o, "PLX_SplashScreen");
  splash->BrandLogo = Element<ui::Image>(*uiRoot, "BrandLogo");
  o->SetActive(true);
  // The initializer starts the splash at its creation, so it comes after it.
  world.CreateObject("PLX_Initializer")->AddComponent<PLX_Initializer>();
  // The daily reward system starts its time check now, so it is done before the menu.
  CreatePersistentPanels(world);
  world.CreateObject("Startup")->AddComponent<StartupReport>();
}

void BuildLoading(engine::World& world, const ShellConfig& config) {
  engine::GameObject* uiRoot = BuildUi(world, "LoadingScreen");
  engine::GameObject* o = Controller(world, "LoadingScreen");
  auto* loading = config.Add<PLX_LoadingScreen>(*o, "PLX_LoadingScreen");
  loading->LoadingBar = Named(*uiRoot, "LoadingBar");
  loading->LoadingIcon = Named(*uiRoot, "LoadingIcon");
  // The bar is fetched again to reach its direct child "Fill". If that child is missing,
  // LoadingBarFill keeps its default and no warning appears.
  if (engine::GameObject* bar = Named(*uiRoot, "LoadingBar"))
    if (engine::Transform* fill = bar->transform().Find("Fill"))
      loading->LoadingBarFill = fill->gameObject().GetComponent<ui::Image>();
  o->SetActive(true);
  EnsureServices(world);
}

void BuildMainMenu(engine::World& world, const ShellConfig& config) {
  engine::GameObject* uiRoot = BuildUi(world, "MainMenu");
  engine::GameObject* o = Controller(world, "MainMenu");
  auto* menu = config.Add<PLX_MainMenu>(*o, "PLX_MainMenu");
  auto& u = menu->MainMenuUI;
  // The element type is deduced from the first entry alone, the one that spells out std::pair; the
  // others convert to it, so all the listed fields must share one type. Each ref points into the
  // controller's own struct, so the assignment fills the field directly.
  for (auto [ref, name] : {std::pair{&u.LevelsButton, "LevelsButton"},
                           {&u.SurvivalButton, "SurvivalButton"},
                           {&u.SandboxButton, "SandboxButton"},
                           {&u.ExitScreen, "ExitScreen"},
                           {&u.RateUs, "RateUs"},
                           {&u.Share, "Share"},
                           {&u.MoreGames, "MoreGames"},
                           {&u.Reset, "Reset"},
                           {&u.Facebook, "Facebook"},
                           {&u.Youtube, "Youtube"},
                           {&u.Instagram, "Instagram"}})
    *ref = Named(*uiRoot, name);
  // Some names occur both above and here: the loop hands the controller the objects, while these
  // calls connect the button components on them.
  OnClick(*uiRoot, "LevelsButton", menu, &PLX_MainMenu::PlayLevelsMode);
  OnClick(*uiRoot, "SurvivalButton", menu, &PLX_MainMenu::PlaySurvivalMode);
  OnClick(*uiRoot, "SandboxButton", menu, &PLX_MainMenu::PlaySandboxMode);
  OnClick(*uiRoot, "SettingsButton", menu, &PLX_MainMenu::OpenSettingsScreen);
  OnClick(*uiRoot, "StoreButton", menu, &PLX_MainMenu::OpenGameStore);
  OnClick(*uiRoot, "MoreGames", menu, &PLX_MainMenu::OpenMoreGames);
  OnClick(*uiRoot, "RateUs", menu, &PLX_MainMenu::RateGame);
  OnClick(*uiRoot, "Share", menu, &PLX_MainMenu::ShareGame);
  OnClick(*uiRoot, "PrivacyButton", menu, &PLX_MainMenu::PrivacyDialogue);
  OnClick(*uiRoot, "Reset", menu, &PLX_MainMenu::ResetGame);
  OnClick(*uiRoot, "ExitButton", menu, &PLX_MainMenu::OpenExitScreen);
  OnClick(*uiRoot, "ExitYesButton", menu, &PLX_MainMenu::ExitGame);
  OnClick(*uiRoot, "ExitNoButton", menu, &PLX_MainMenu::CloseExitScreen);
  // OpenPanel is called as a static function, so there is no controller to guard and the
  // subscription bypasses OnClick.
  if (engine::Handle<ui::Button> daily = Element<ui::Button>(*uiRoot, "DailyRewardButton"))
    daily->onClick.Subscribe([] { DailyRewardSystem::OpenPanel(); });
  o->SetActive(true);
  EnsureServices(world);
}

// No level is chosen here; after a turn of the screen, RebuildMenuForOrientation selects the
// earlier one once this builder has returned.
void BuildLevelSelection(engine::World& world, const ShellConfig& config) {
  engine::GameObject* uiRoot = BuildUi(world, "LevelSelection");
  engine::GameObject* o = Controller(world, "LevelSelection");
  auto* levels = config.Add<PLX_LevelSelection>(*o, "PLX_LevelSelection");
  levels->LevelsPanel = Named(*uiRoot, "LevelsPanel");
  levels->HighlightState = Named(*uiRoot, "HighlightState");
  levels->InfoPanel = Named(*uiRoot, "InfoPanel");
  levels->InfoText = Element<ui::Text>(*uiRoot, "InfoText");
  OnClick(*uiRoot, "LevelNextButton", levels, &PLX_LevelSelection::NextButton);
  OnClick(*uiRoot, "LevelBackButton", levels, &PLX_LevelSelection::BackButton);
  o->SetActive(true);
  EnsureServices(world);
}

void BuildPlayerSelection(engine::World& world, const ShellConfig& config) {
  engine::GameObject* uiRoot = BuildUi(world, "PlayerSelection");
  engine::GameObject* o = Controller(world, "PlayerSelection");
  auto* players = config.Add<PLX_PlayerSelection>(*o, "PLX_PlayerSelection");
  auto& s = players->SelectionUI;
  s.PlayerName = Element<ui::Text>(*uiRoot, "PlayerName");
  s.PlayerInfoText = Element<ui::Text>(*uiRoot, "PlayerInfoText");
  s.PlayerInfoObject = Named(*uiRoot, "PlayerInfoObject");
  s.CoinsAmount = Element<ui::Text>(*uiRoot, "CoinsAmount");
  s.PurchaseButton_Virtual = Element<ui::Button>(*uiRoot, "PurchaseButton_Virtual");
  s.PurchaseAmount_Virtual = Element<ui::Text>(*uiRoot, "PurchaseAmount_Virtual");
  s.PlayLevel = Element<ui::Button>(*uiRoot, "PlayLevel");
  s.NextPlayer = Element<ui::Button>(*uiRoot, "NextPlayer");
  s.PreviousPlayer = Element<ui::Button>(*uiRoot, "PreviousPlayer");
  // Bars are collected in child order, so the template decides which index each one gets. A child
  // without "Fill" adds no entry and later bars move up: with three children and no "Fill" in the
  // second, the third lands at index 1.
  if (engine::GameObject* bars = Named(*uiRoot, "AttributeBars"))
    for (engine::GameObject* bar : bars->transform().children())
      if (engine::Transform* fill = bar->transform().Find("Fill"))
        s.AtrributeFillBars.emplace_back(fill->gameObject().GetComponent<ui::Image>());
  // One preview object per character; the selection shows the current one.
  engine::GameObject* stage = world.CreateObject("Players");
  // Players must already hold its configured entries, so this follows config.Add. The previews
  // hang under "Players", an object apart from the controller, which the rebuild has to find by
  // that name and destroy separately.
  for (auto& p : players->Players) {
    engine::GameObject* preview = world.CreateObject("Preview " + p.PlayerName, stage);
    preview->SetActive(false);
    p.PlayerObject = preview;
  }
  OnClick(*uiRoot, "PlayLevel", players, &PLX_PlayerSelection::NextButton);
  OnClick(*uiRoot, "PlayerBackButton", players, &PLX_PlayerSelection::BackButton);
  OnClick(*uiRoot, "NextPlayer", players, &PLX_PlayerSelection::SelectNext);
  OnClick(*uiRoot, "PreviousPlayer", players, &PLX_PlayerSelection::SelectPrevious);
  OnClick(*uiRoot, "FreeCoinsButton", players, &PLX_PlayerSelection::showrewardedvideo);
  OnClick(*uiRoot, "PlayerSettingsButton", players, &PLX_PlayerSelection::OpenSettingsScreen);
  o->SetActive(true);
  EnsureServices(world);
}

using Builder = void (*)(engine::World&, const ShellConfig&);

// What a rebuild needs to run a scene's builder again without loading the scene.
struct ShellBuild {
  Builder build;
  std::string configResource;
};
/// The menu scenes a turn of the screen rebuilds, by scene name.
std::map<std::string, ShellBuild, std::less<>>& MenuBuilds() {
  static std::map<std::string, ShellBuild, std::less<>> builds;
  return builds;
}

void RegisterShellScene(engine::World& world, const char* name, Builder build,
                        const std::string& configResource) {
  // The lambda runs at each later load, so it owns copies of the builder and the resource name.
  // The settings are read anew every time.
  world.RegisterScene(name, [build, configResource](engine::World& w, const engine::Scene&) {
    build(w, ShellConfig(configResource));
  });
  // Splash and loading screen are left out, so a turn during them is recorded but rebuilds
  // nothing. Registering again overwrites the entry.
  if (build == BuildMainMenu || build == BuildLevelSelection || build == BuildPlayerSelection)
    MenuBuilds()[name] = {build, configResource};
}

// ---------------------------------------------------------------- turning the screen

/// Which objects of a UI tree are shown, by name; names used twice are left out, since they
/// cannot be told apart in the other template.
std::map<std::string, bool> ShownByName(engine::GameObject& root) {
  std::map<std::string, bool> shown;
  std::map<std::string, int> uses;
  std::vector<engine::GameObject*> open{&root};
  while (!open.empty()) {
    engine::GameObject* o = open.back();
    open.pop_back();
    // Stores the object's own flag, not whether its parents let it show, so an open child inside a
    // closed panel is remembered as open.
    shown[o->name()] = o->activeSelf();
    ++uses[o->name()];
    for (engine::GameObject* c : o->transform().children())
      open.push_back(c);
  }
  // Duplicates are dropped after the walk, since a name's use count is final only then. Two
  // objects named "Fill" leave no "Fill" entry at all.
  for (const auto& [name, n] : uses)
    if (n > 1) shown.erase(name);
  return shown;
}

void ApplyShown(engine::GameObject& root, const std::map<std::string, bool>& before) {
  // Only the keys matter here: a name must be unique in the new tree as well as the old one.
  // Otherwise the object keeps the state its template gave it.
  const std::map<std::string, bool> now = ShownByName(root);
  std::vector<engine::GameObject*> open{&root};
  while (!open.empty()) {
    engine::GameObject* o = open.back();
    open.pop_back();
    auto was = before.find(o->name());
    // SetActive is called only on a real difference, so objects already in the right state are not
    // touched.
    if (was != before.end() && now.count(o->name()) && o->activeSelf() != was->second)
      o->SetActive(was->second);
    for (engine::GameObject* c : o->transform().children())
      open.push_back(c);
  }
}

// Destroyed objects stay findable until the frame ends, so during a rebuild the old and new
// controllers coexist. Skipping the doomed ones makes this return the new one after the build.
template <class T>
T* Live(engine::World& world) {
  for (T* c : world.FindObjectsOfType<T>(true))
    if (!c->gameObject().IsDestroyRequested()) return c;
  return nullptr;
}

}  // namespace

std::optional<ui::UiOrientation> TurnedScreenOrientation() {
  return TurnedOrientation();
}

bool RebuildMenuForOrientation(engine::World& world, ui::UiOrientation orientation) {
  // Stored before the scene check, so even when this returns false the next scene to load uses the
  // new orientation.
  TurnedOrientation() = orientation;
  const std::string scene = world.GetActiveScene().name;
  auto it = MenuBuilds().find(scene);
  if (it == MenuBuilds().end()) return false;
  // What the player has open and chosen, taken from the menu that goes.
  std::map<std::string, bool> shown;
  // The old objects are gathered before the build, so nothing newly made can end up in the list.
  std::vector<engine::GameObject*> old;
  for (ShellUiRoot* r : world.FindObjectsOfType<ShellUiRoot>(true)) {
    // With two turns in one frame, the first menu is still present but already hidden; reading it
    // would record its root as closed and could hide the new one.
    if (r->gameObject().IsDestroyRequested()) continue;
    for (auto& [name, active] : ShownByName(r->gameObject()))
      shown[name] = active;
    old.push_back(&r->gameObject());
  }
  // Stays empty when no player selection is live, which later skips restoring the character.
  std::optional<int> player;
  if (auto* menu = Live<PLX_MainMenu>(world)) old.push_back(&menu->gameObject());
  if (auto* levels = Live<PLX_LevelSelection>(world)) old.push_back(&levels->gameObject());
  if (auto* players = Live<PLX_PlayerSelection>(world)) {
    player = players->currentPlayer;
    old.push_back(&players->gameObject());
    if (engine::GameObject* stage = world.Find("Players")) old.push_back(stage);
  }
  // Copied before the build, so nothing the new controller does on starting can change the level
  // that is restored.
  const int level = PLX_GameManager::Instance().CurrentLevel;
  // Hidden at once so this frame draws only the new one; gone at the end of the frame.
  for (engine::GameObject* o : old) {
    o->SetActive(false);
    world.Destroy(o);
  }
  engine::LogInfo(std::string("Shell scenes: ") + scene + " rebuilt for " +
                  ui::OrientationName(orientation));
  // Builds into the same world without a scene load, so objects outside the old list remain.
  it->second.build(world, ShellConfig(it->second.configResource));
  // The flags are applied after the build has activated the controller, so they override what its
  // start showed or hid. The old roots are still found here and must be skipped.
  for (ShellUiRoot* r : world.FindObjectsOfType<ShellUiRoot>(true))
    if (!r->gameObject().IsDestroyRequested()) ApplyShown(r->gameObject(), shown);
  if (auto* levels = Live<PLX_LevelSelection>(world)) levels->SelectLevel(level);
  if (auto* players = Live<PLX_PlayerSelection>(world); players && player) {
    // The size is cast to int before subtracting, so an empty list gives -1, raised to 0, instead
    // of a huge unsigned value. With 3 players an index of 5 becomes 2. The index must be set
    // before GetPlayerInfo is called.
    players->currentPlayer =
        std::clamp(*player, 0, std::max(0, static_cast<int>(players->Players.size()) - 1));
    players->GetPlayerInfo();
  }
  return true;
}

void RegisterScenes(engine::World& world, const SceneOptions& options) {
  TurnedOrientation().reset();  // a new run starts in the project's orientation
  Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
  Zerezevo_Zezezo::Player::RegisterDisplayComponentTypes();  // water areas, floors, display
  Zerezevo_Zezezo::Player::RegisterHumanoidTestScene(world);
  Zerezevo_Zezezo::Player::RegisterSwimPoolScene(world);
  RegisterFirefightScene(world);
  // All shell scenes share this one resource; each builder picks its entry by controller type.
  const std::string& config = options.shellConfig;
  // kStartScene in the header holds this same name, so the two must change together.
  RegisterShellScene(world, "SplashScreen", BuildSplash, config);
  RegisterShellScene(world, "LoadingScreen", BuildLoading, config);
  RegisterShellScene(world, "MainMenu", BuildMainMenu, config);
  RegisterShellScene(world, "LevelSelection", BuildLevelSelection, config);
  RegisterShellScene(world, "PlayerSelection", BuildPlayerSelection, config);
  RegisterGameplayScenes(world);
  // Scripted runs follow the flow in the log.
  world.sceneLoaded.Subscribe([](const engine::Scene& scene, engine::LoadSceneMode) {
    engine::LogInfo("Scene " + scene.name + " loaded");
  });
}

// ---------------------------------------------------------------- scripted clicks

UiClickScript::UiClickScript(engine::World& world, std::vector<Click> clicks)
    : world_(world), clicks_(std::move(clicks)) {
  // The world keeps this pointer, so the object must stay at its address, which the deleted copy
  // operations help ensure. The world must outlive it, because the destructor uses the reference.
  world_.AddSystem(this);
}

UiClickScript::~UiClickScript() {
  world_.RemoveSystem(this);
}

// The result decides progress: on false, PreUpdate keeps the same click and tries again at the
// next update.
bool UiClickScript::TryClick(engine::World& world, const std::string& name) {
  return engine::ui::TapButtonNamed(world, name);
}

void UiClickScript::PreUpdate(engine::World& world) {
  if (next_ >= clicks_.size()) return;
  // Only the click at next_ is considered, and at most one is pressed per update. With times 5 and
  // then 2, the second waits for the first and follows on a later update.
  const Click& c = clicks_[next_];
  // Unscaled time keeps the script moving while the game is paused or slowed.
  const double now = world.time().unscaledTime;
  // The small tolerance absorbs rounding in summed frame times: 1.9999999999 already counts as 2.
  if (now + 1e-9 < c.time) return;
  if (TryClick(world, c.button)) {
    engine::LogInfo("Scripted click: " + c.button);
    ++next_;
    // Back to "not waiting", so the next click gets its own full notice period.
    waitingSince_ = -1;
    return;
  }
  // Waiting is counted from the first failed press, not from the click's scheduled time.
  if (waitingSince_ < 0) waitingSince_ = now;
  constexpr double kWaitNotice = 10;  // seconds before a stuck click is reported
  if (now - waitingSince_ >= kWaitNotice) {
    engine::LogWarning("Scripted click: no interactable button \"" + c.button +
                       "\" could be pressed for " + std::to_string(static_cast<int>(kWaitNotice)) +
                       " seconds; still waiting");
    // Restarting the period repeats the warning instead of logging it at each update: a click
    // first refused at second 3 is reported at about 13, 23 and so on.
    waitingSince_ = now;
  }
}

std::string SplitUiClicks(std::string_view timelineText, std::vector<UiClickScript::Click>& clicks,
                          std::vector<std::string>& errors) {
  // The last argument turns exceptions off. Malformed text yields a discarded value that is
  // neither array nor object, so list stays null and the text goes back unchanged.
  Json doc = Json::parse(timelineText.begin(), timelineText.end(), nullptr, false);
  Json* list = nullptr;
  if (doc.is_array()) list = &doc;
  if (doc.is_object() && doc.contains("events") && doc["events"].is_array()) list = &doc["events"];
  if (!list) return std::string(timelineText);
  Json rest = Json::array();
  for (size_t i = 0; i < list->size(); ++i) {
    // The index counts all entries, including those that are not clicks, so an error points to the
    // position in the original list.
    const Json& e = (*list)[i];
    if (!e.is_object() || !e.contains("click")) {
      rest.push_back(e);
      continue;
    }
    const Json& name = e["click"];
    // The time is optional: without it t stays 0 and the click is due as soon as its turn comes.
    const Json* time = e.contains("time") ? &e["time"] : nullptr;
    // A bad click entry goes into neither output, so the timeline reader never meets it; the error
    // text is its only trace.
    if (!name.is_string() || name.get_ref<const std::string&>().empty()) {
      errors.push_back("entry " + std::to_string(i) + ": \"click\" needs a button name");
      continue;
    }
    double t = 0;
    if (time) {
      // is_number must come first, because get<double> throws on a string or null.
      if (!time->is_number() || !std::isfinite(time->get<double>()) || time->get<double>() < 0) {
        errors.push_back("entry " + std::to_string(i) + ": \"time\" needs seconds of 0 or more");
        continue;
      }
      t = time->get<double>();
    }
    // Clicks are appended in list order and not sorted by time, and that is the order
    // UiClickScript presses them in.
    clicks.push_back({t, name.get<std::string>()});
  }
  // For an object only "events" is replaced, so its other keys survive. An events list with a
  // click on "Reset" at time 2 and a plain entry at time 3 gives the click {2, "Reset"} and text
  // holding just the plain entry.
  if (list != &doc) {
    doc["events"] = std::move(rest);
    return doc.dump();
  }
  return rest.dump();
}

}  // namespace game
