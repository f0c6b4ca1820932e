/*
 * Sets up one day of play and undoes it again at the end. The first live manager publishes itself
 * in Instance and fills the hooks of LevelLinks and GameLinks, through which outside code reaches
 * it. Start turns layout names into handles, hides the bodies, then runs runAllRequirmentOnStart
 * or leaves that to the tutorial. Player_index picks the body in play, and the Live helpers all go
 * through LivePlayer, so a bad index gives null instead of a read past the list. The coin label at
 * the end stands apart and polls SaveData.
 */
#include "gameplay/level/DadoruZadiviGameManager.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/tween.h>
#include <engine/world.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "framework/facades/AdsManager.h"
#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/HumanoidInventory.h"

using VelmarGames::Pellux::AdsManager;
using VelmarGames::Pellux::LevelLinks;
using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::SaveData;
using Zerezevo_Zezezo::Player::GameLinks;
using Zerezevo_Zezezo::Player::HumanoidInventory;
using Zerezevo_Zezezo::Weapon::WeaponBase;

namespace {

// These are compared with CurrentLevel, which counts from 1, so day 7 is entry 6 of the
// controller's Levels.
constexpr int kLockedDay = 7;
constexpr int kAlarmDay = 6;
constexpr int kFirstIronRodDay = 3;

// An empty handle is skipped, so callers pass optional buttons and panels without checking them
// first.
void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

int CurrentLevel() {
  return PLX_GameManager::Instance().CurrentLevel;
}

// Any object of the scene by name, inactive ones included (panels start hidden).
engine::GameObject* FindAnywhere(engine::World& world, const std::string& name, const char* field) {
  // An empty name means the layout gave none, which is not worth a warning; a name that matches
  // nothing is.
  if (name.empty()) return nullptr;
  // With duplicate names the first object in the world's order wins. Objects already due for
  // destruction are passed over, so a handle is not bound to something about to vanish.
  for (engine::GameObject* o : world.AllObjects())
    if (!o->IsDestroyRequested() && o->name() == name) return o;
  engine::LogWarning("DadoruZadiviGameManager: no object '" + name + "' in the scene for " + field +
                     "; left unset");
  return nullptr;
}

// Fills one handle from a layout name. A handle that is already set is kept, so a direct reference
// wins over the name and a second run changes nothing that was found before.
template <class T>
void Resolve(engine::World& w, engine::Handle<T>& field, const std::string& name,
             const char* what) {
  if (field || name.empty()) return;
  engine::GameObject* o = FindAnywhere(w, name, what);
  if (!o) return;
  if constexpr (std::is_same_v<T, engine::GameObject>) {
    field = o;
  } else {
    // The layout names an object, not a component, so the wanted component is looked up from that
    // object and may sit on one of its children.
    field = o->GetComponentInChildren<T>(true);
    if (!field)
      engine::LogWarning(std::string("DadoruZadiviGameManager: '") + name +
                         "' carries nothing for " + what + "; left unset");
  }
}

// Fills a list as a whole or not at all: a single entry set beforehand keeps the layout's names
// from being used.
void ResolveList(engine::World& w, std::vector<engine::Handle<engine::GameObject>>& field,
                 const std::vector<std::string>& names, const char* what) {
  if (!field.empty()) return;
  // Positions carry meaning, since DoorOpen and DoorClose are paired by index. With names A, B, C
  // and no B in the scene, the list is A, empty, C, and C stays at index 2.
  for (const std::string& n : names)
    field.push_back(FindAnywhere(w, n, what));  // a missing entry stays as an absent slot
}

}  // namespace

// ----------------------------------------------------------------------------- life

void DadoruZadiviGameManager::Awake() {
  // A second manager gets no hooks and does not replace the first, but it still runs its own
  // Start.
  if (!Instance) {
    Instance = this;
    InstallLinks();
  } else if (Instance.Get() != this) {
    engine::LogWarning("DadoruZadiviGameManager: another manager is live; '" + gameObject().name() +
                       "' is not the Instance");
  }
  // Set now, not only when the day starts, so a pause before that finds the body.
  Player_index = PLX_GameManager::Instance().CurrentPlayer - 1;
  AdsManager::HideMRECBanner();
}

void DadoruZadiviGameManager::Start() {
  // This has to come first, because hiding the bodies and bringing in the day both work on the
  // handles and on PlayerDatas filled here.
  ResolveLayoutReferences();
  AdsManager::HideMRECBanner();
  // CompleteObjective uses this counter as an index into the day's Objectives, so it must be back
  // at 0 before the first report.
  PLX_GameManager::Instance().CurrentObjective = 0;
  Currentnpc = 0;
  AdsManager::ShowBanner();
  // All bodies go dark here, and runAllRequirmentOnStart later switches on the one Player_index
  // picks. On a tutorial day they stay hidden until that call comes.
  for (auto& p : PlayerDatas)
    Show(p.PlayersGameObject, false);
  // Both conditions are needed: day 1 with istetorial off, or with no save data at all, starts at
  // once like any other day.
  const bool tutorialDay =
      CurrentLevel() == 1 && SaveData::Instance && SaveData::Instance->istetorial;
  if (!tutorialDay) {
    runAllRequirmentOnStart();
  } else if (!GameLinks::Get().getTutorialState) {
    // Only a tutorial brings the day in later; without one the player would never appear.
    engine::LogWarning(
        "DadoruZadiviGameManager: day 1 waits for the tutorial, but the scene has none; the day "
        "starts now");
    runAllRequirmentOnStart();
  }
}

void DadoruZadiviGameManager::OnDestroy() {
  // The reward subscription and the held body belong to this object, so they are let go whether or
  // not it is the Instance.
  DropRewardSubscription();
  ReleaseBody();
  // A duplicate manager must not clear the hooks on its way out, since they still serve the live
  // one.
  if (Instance.Get() == this) {
    ClearLinks();
    Instance.Reset();
  }
}

// Publishes the manager as plain callbacks, so the framework and the humanoid code need not
// include this class. The lambdas capture nothing and cope with an empty Instance by returning
// null, false or 0, or by doing nothing. A hook added here needs its matching reset in ClearLinks.
void DadoruZadiviGameManager::InstallLinks() {
  // The hooks read Instance when called, so they follow the manager that is live then.
  LevelLinks::Get().pausedBody = []() -> engine::Rigidbody* {
    DadoruZadiviGameManager* m = Instance.Get();
    return m ? m->LiveRigidbody() : nullptr;
  };
  GameLinks& l = GameLinks::Get();
  l.istalkingCon = [] {
    DadoruZadiviGameManager* m = Instance.Get();
    ThirdPersonControls* c = m ? m->playerController.Get() : nullptr;
    return c && c->istalkingCon;
  };
  l.playersGameObject = []() -> engine::GameObject* {
    DadoruZadiviGameManager* m = Instance.Get();
    return m ? m->LivePlayersGameObject() : nullptr;
  };
  l.playerCameraTarget = []() -> engine::Transform* {
    DadoruZadiviGameManager* m = Instance.Get();
    PlayerRequiredData* p = m ? m->LivePlayer() : nullptr;
    engine::GameObject* t = p ? p->PlayerCameraTarget.Get() : nullptr;
    // A body not yet in play (the tutorial's day before its end) is nobody's camera target.
    return t && t->activeInHierarchy() ? &t->transform() : nullptr;
  };
  l.getSelectedWeaponIndex = [] {
    DadoruZadiviGameManager* m = Instance.Get();
    return m ? m->SelectedWeaponIndex : 0;
  };
  // Getter and setter share SelectedWeaponIndex without a range check, so a reader has to check
  // the index against its own list.
  l.setSelectedWeaponIndex = [](int i) {
    if (DadoruZadiviGameManager* m = Instance.Get()) m->SelectedWeaponIndex = i;
  };
  l.istetorialobjectActive = [] {
    DadoruZadiviGameManager* m = Instance.Get();
    engine::GameObject* o = m ? m->istetorialobject.Get() : nullptr;
    return o && o->activeSelf();
  };
  l.shootsButtonStartOnShoot = [] {
    if (DadoruZadiviGameManager* m = Instance.Get()) m->ShootsButtonStartOnShoot();
  };
  // Adds the two gun buttons without hiding the melee ones; ShootsButtonStartOnShoot is the full
  // switch to shooting.
  l.showGunButtons = [] {
    if (DadoruZadiviGameManager* m = Instance.Get()) {
      Show(m->GunSlectionPanelOpenButton, true);
      Show(m->AimButton, true);
    }
  };
  l.completeObjective = [] {
    if (DadoruZadiviGameManager* m = Instance.Get()) m->CompleteObjective();
  };
  // The killed object may be any character, so the revival panel opens just for one that sits
  // under the live player's object.
  l.playerKilled = [](engine::GameObject& killed) {
    DadoruZadiviGameManager* m = Instance.Get();
    engine::GameObject* live = m ? m->LivePlayersGameObject() : nullptr;
    if (live && killed.transform().IsChildOf(live->transform())) m->OpenRevivalPanel();
  };
  l.stopPunchButtonTweens = [] {
    DadoruZadiviGameManager* m = Instance.Get();
    if (engine::GameObject* b = m ? m->PunchButton.Get() : nullptr)
      engine::KillTweens(b->transform(), false);
  };
}

// Empties the same hooks that InstallLinks fills, so callers can test a hook before using it once
// no manager is live.
void DadoruZadiviGameManager::ClearLinks() {
  LevelLinks::Get().pausedBody = nullptr;
  GameLinks& l = GameLinks::Get();
  l.istalkingCon = nullptr;
  l.playersGameObject = nullptr;
  l.playerCameraTarget = nullptr;
  l.getSelectedWeaponIndex = nullptr;
  l.setSelectedWeaponIndex = nullptr;
  l.istetorialobjectActive = nullptr;
  l.shootsButtonStartOnShoot = nullptr;
  l.showGunButtons = nullptr;
  l.stopPunchButtonTweens = nullptr;
  l.completeObjective = nullptr;
  l.playerKilled = nullptr;
}

// Looks up the layout's names and leaves references that are already set alone. prisonerCellGate,
// currentinteractable and _camera have no name in the layout, so this step does not fill them.
void DadoruZadiviGameManager::ResolveLayoutReferences() {
  engine::World& w = world();
  const LayoutReferences& r = layoutReferences;
  Resolve(w, RevivalPanel, r.RevivalPanel, "RevivalPanel");
  Resolve(w, TaskPanel, r.TaskPanel, "TaskPanel");
  Resolve(w, GunSlectionPanelOpenButton, r.GunSlectionPanelOpenButton,
          "GunSlectionPanelOpenButton");
  Resolve(w, istetorialobject, r.istetorialobject, "istetorialobject");
  Resolve(w, Fillbar, r.Fillbar, "Fillbar");
  Resolve(w, LockedCamera, r.LockedCamera, "LockedCamera");
  Resolve(w, ObjectivePanel, r.ObjectivePanel, "ObjectivePanel");
  Resolve(w, playerController, r.playerController, "playerController");
  Resolve(w, Humanoid_Game_Manager, r.Humanoid_Game_Manager, "Humanoid_Game_Manager");
  Resolve(w, Camera_Core, r.Camera_Core, "Camera_Core");
  Resolve(w, AimButton, r.AimButton, "AimButton");
  Resolve(w, EquipButton, r.EquipButton, "EquipButton");
  Resolve(w, ShootObject, r.ShootObject, "ShootObject");
  Resolve(w, SwitchAimSide, r.SwitchAimSide, "SwitchAimSide");
  Resolve(w, ReloadObject, r.ReloadObject, "ReloadObject");
  Resolve(w, InteractableButton, r.InteractableButton, "InteractableButton");
  Resolve(w, IrodRodButtonObject, r.IrodRodButtonObject, "IrodRodButtonObject");
  Resolve(w, PunchButton, r.PunchButton, "PunchButton");
  Resolve(w, Joystickgroup, r.Joystickgroup, "Joystickgroup");
  Resolve(w, MainCamera, r.MainCamera, "MainCamera");
  Resolve(w, PauseButton, r.PauseButton, "PauseButton");
  Resolve(w, SettingButton, r.SettingButton, "SettingButton");
  ResolveList(w, DoorOpen, r.DoorOpen, "DoorOpen");
  ResolveList(w, DoorClose, r.DoorClose, "DoorClose");
  ResolveList(w, AnimatedDetectedLight, r.AnimatedDetectedLight, "AnimatedDetectedLight");
  // One entry is added per named player even if some of its objects are not found, because the
  // position in the list is the player number minus 1. Dropping an incomplete entry would shift
  // the later players onto the wrong body.
  if (PlayerDatas.empty()) {
    for (const PlayerRequiredDataNames& n : r.PlayerDatas) {
      PlayerRequiredData p;
      Resolve(w, p.PlayersGameObject, n.PlayersGameObject, "PlayersGameObject");
      Resolve(w, p.AnimatorPlayers, n.AnimatorPlayers, "AnimatorPlayers");
      Resolve(w, p.PlayerVirtualCamera, n.PlayerVirtualCamera, "PlayerVirtualCamera");
      Resolve(w, p.PlayerCameraTarget, n.PlayerCameraTarget, "PlayerCameraTarget");
      Resolve(w, p.PlayerLineRayCastObject, n.PlayerLineRayCastObject, "PlayerLineRayCastObject");
      Resolve(w, p.PlayerRayCastObject, n.PlayerRayCastObject, "PlayerRayCastObject");
      Resolve(w, p.SwardObject, n.SwardObject, "SwardObject");
      PlayerDatas.push_back(std::move(p));
    }
  }
  // The outer index is the body and the inner one the saved weapon's index. A gun that is not
  // found therefore stays as an empty slot, which ReadWeapomOnInventory reports and skips.
  if (_Weapon.empty()) {
    for (const auto& names : r._Weapon) {
      Weapon_Manager m;
      for (const std::string& n : names) {
        engine::Handle<WeaponBase> gun;
        Resolve(w, gun, n, "_Weapon");
        m.WeaponObject.push_back(gun);
      }
      _Weapon.push_back(std::move(m));
    }
  }
}

// ----------------------------------------------------------------------------- the live body

PlayerRequiredData* DadoruZadiviGameManager::LivePlayer() {
  // With two bodies, indexes 0 and 1 pass, while 2 or -1 do not. The result points into
  // PlayerDatas, so it must not be kept across a change to that vector.
  if (Player_index >= 0 && Player_index < static_cast<int>(PlayerDatas.size()))
    return &PlayerDatas[static_cast<size_t>(Player_index)];
  // The hooks can ask again and again, so a bad index is not logged anew until it differs from the
  // last one recorded.
  if (warnedIndex_ != Player_index) {
    warnedIndex_ = Player_index;
    engine::LogError("DadoruZadiviGameManager: Player_index " + std::to_string(Player_index) +
                     " has no entry in PlayerDatas (" + std::to_string(PlayerDatas.size()) +
                     " bodies); no live player body");
  }
  return nullptr;
}

engine::GameObject* DadoruZadiviGameManager::LivePlayersGameObject() {
  PlayerRequiredData* p = LivePlayer();
  return p ? p->PlayersGameObject.Get() : nullptr;
}

engine::GameObject* DadoruZadiviGameManager::LiveAnimatorPlayers() {
  PlayerRequiredData* p = LivePlayer();
  return p ? p->AnimatorPlayers.Get() : nullptr;
}

// The rigidbody is expected on the AnimatorPlayers object itself; its children are not searched.
engine::Rigidbody* DadoruZadiviGameManager::LiveRigidbody() {
  engine::GameObject* o = LiveAnimatorPlayers();
  return o ? o->GetComponent<engine::Rigidbody>() : nullptr;
}

// The search starts at PlayersGameObject, not at AnimatorPlayers, so the core may sit anywhere
// below the player's root.
DadoruZadiviGameManager::HumanoidCore* DadoruZadiviGameManager::LiveHumanoid() {
  engine::GameObject* o = LivePlayersGameObject();
  return o ? o->GetComponentInChildren<HumanoidCore>(true) : nullptr;
}

// ----------------------------------------------------------------------------- bringing in the day

void DadoruZadiviGameManager::runAllRequirmentOnStart() {
  // Keeps the day's full time in the manager, because ResumeHealth puts the clock back to these
  // values after a revival. If the level cannot be found, the previous values stay.
  if (auto* level = CurrentLevelData("runAllRequirmentOnStart")) {
    Minutes = level->Minutes;
    Seconds = level->Seconds;
  }
  SetCameraReset();
  // Read again because the tutorial may run this long after Awake. It must come before the calls
  // below, which find their body, references and guns through this index.
  Player_index = PLX_GameManager::Instance().CurrentPlayer - 1;
  GiveRefrencetoHumanoid_GameManager_and_ThirdPersonController();
  // The body is switched on after the camera, controls and display have been pointed at it, so it
  // does not come into play without them.
  if (engine::GameObject* body = LivePlayersGameObject()) body->SetActive(true);
  MelleAttackButtonStartOnShoot();
  DoorCloseOnLockedDay();
  if (CurrentLevel() == kAlarmDay)
    for (auto& light : AnimatedDetectedLight)
      Show(light, true);
  // Comes after the references are handed out and the index is set, since it needs the live body's
  // inventory and its row in _Weapon.
  ReadWeapomOnInventory();
}

// Puts the camera back to a neutral pose. The local values are written after the world ones and
// decide the outcome: under a parent at (0, 2, 0) the camera ends at (0, 2, 0), not at the world
// origin.
void DadoruZadiviGameManager::SetCameraReset() {
  if (engine::GameObject* cam = MainCamera.Get()) {
    engine::Transform& t = cam->transform();
    t.SetPosition({0, 0, 0});
    t.SetLocalPosition({0, 0, 0});
    t.SetRotation(engine::Quat{});
    t.SetLocalRotation(engine::Quat{});
    t.SetLocalScale({1, 1, 1});
  }
  if (engine::Component* ray = _camera.Get()) ray->SetEnabled(true);
}

// Points the camera, the controls and the display at the live body. With a bad Player_index it
// returns early, and the three keep whatever they referred to before.
void DadoruZadiviGameManager::GiveRefrencetoHumanoid_GameManager_and_ThirdPersonController() {
  PlayerRequiredData* p = LivePlayer();
  if (!p) return;
  if (auto* cam = Camera_Core.Get()) {
    if (engine::GameObject* t = p->PlayerCameraTarget.Get())
      cam->SetTarget(&t->transform());
    else
      engine::LogWarning("DadoruZadiviGameManager: the live body has no PlayerCameraTarget");
  }
  if (auto* controls = playerController.Get()) {
    if (HumanoidCore* core = LiveHumanoid())
      controls->humanoidCore = core;
    else
      engine::LogWarning("DadoruZadiviGameManager: the live body carries no HumanoidCore");
  }
  // The scene's own display is the fallback, taken just when neither a reference nor a layout name
  // supplied one.
  if (!Humanoid_Game_Manager)
    Humanoid_Game_Manager = Zerezevo_Zezezo::Core::GameManager::Instance();
  if (auto* display = Humanoid_Game_Manager.Get()) {
    engine::GameObject* body = LivePlayersGameObject();
    // These fields are written even when the lookup gives null, so the display does not go on
    // showing an earlier body.
    display->player = body;
    display->humanoidCore = LiveHumanoid();
    display->humanoidHealth =
        body ? body->GetComponentInChildren<Zerezevo_Zezezo::Player::HumanoidHealth>(true)
             : nullptr;
    // The manager's own controls take precedence and the display's are adopted when it has none.
    // After the next line both refer to the same object.
    if (!playerController) playerController = display->playerController;
    display->playerController = playerController;
  }
}

// ----------------------------------------------------------------------------- buttons

void DadoruZadiviGameManager::MelleAttackButtonStartOnShoot() {
  // Switches to melee: punch shows every day, the iron rod from day 3 on, so on day 2 it is
  // hidden. The shooting buttons are hidden in the same call, which keeps the two sets from
  // showing together.
  Show(PunchButton, true);
  Show(IrodRodButtonObject, CurrentLevel() >= kFirstIronRodDay);
  ShootsButtonCloseOnMelle();
}

void DadoruZadiviGameManager::ShootsButtonStartOnShoot() {
  for (auto* b :
       {&ShootObject, &AimButton, &ReloadObject, &InteractableButton, &EquipButton, &SwitchAimSide})
    Show(*b, true);
  // The counterpart of the call in MelleAttackButtonStartOnShoot. The two Close methods do not
  // call back, so the switch cannot loop.
  MelleAttackButtonCloseOnShoot();
}

void DadoruZadiviGameManager::MelleAttackButtonCloseOnShoot() {
  Show(PunchButton, false);
  Show(IrodRodButtonObject, false);
}

void DadoruZadiviGameManager::ShootsButtonCloseOnMelle() {
  for (auto* b :
       {&ShootObject, &ReloadObject, &InteractableButton, &EquipButton, &AimButton, &SwitchAimSide})
    Show(*b, false);
}

// One unlocked weapon in the save is enough to show the button. It is not hidden here when there
// is none; ShootsButtonCloseOnMelle does that.
void DadoruZadiviGameManager::isWeaponUnlock() {
  if (!SaveData::Instance) return;
  const auto& guns = SaveData::Instance->PlayersWeaponData;
  if (std::any_of(guns.begin(), guns.end(), [](const auto& g) { return !g.isLocked; }))
    Show(EquipButton, true);
}

void DadoruZadiviGameManager::JoyStickReableTOUse() {
  // Stops leftover motion so the body does not slide when control returns. A kinematic body, such
  // as one held by HoldBody, is left alone because it is not moved by its velocity.
  if (engine::Rigidbody* rb = LiveRigidbody(); rb && !rb->isKinematic()) rb->SetVelocity({0, 0, 0});
  if (auto* g = Joystickgroup.Get()) {
    g->alpha = 1;
    g->interactable = true;
    g->blocksRaycasts = true;
  }
  // Ends the conversation state that the istalkingCon hook reports.
  if (auto* c = playerController.Get()) c->istalkingCon = false;
}

void DadoruZadiviGameManager::islocekdtrue() {
  islocked = true;
}

void DadoruZadiviGameManager::CloseBannerCall() {
  AdsManager::HideMRECBanner();
}

// ----------------------------------------------------------------------------- day 6 and day 7

void DadoruZadiviGameManager::ShutDownAnimatedDetectedLight() {
  // The day check covers the lights alone. The objective below is reported on any day, so a caller
  // must not use this merely to switch lights off.
  if (CurrentLevel() == kAlarmDay)
    for (auto& light : AnimatedDetectedLight)
      Show(light, false);
  CompleteObjective();
}

// Gives the number of complete door pairs. With 3 entries in DoorOpen and 2 in DoorClose it
// returns 2, and the third door is left as it is rather than read past the shorter list.
int DadoruZadiviGameManager::LockedDayDoorCount(const char* operation) const {
  const size_t n = std::min(DoorOpen.size(), DoorClose.size());
  if (DoorOpen.size() != DoorClose.size())
    engine::LogWarning(std::string("DadoruZadiviGameManager.") + operation + ": DoorOpen has " +
                       std::to_string(DoorOpen.size()) + " doors and DoorClose " +
                       std::to_string(DoorClose.size()) + "; only the first " + std::to_string(n) +
                       " pairs change");
  return static_cast<int>(n);
}

// Sets the state in which day 7 begins: the DoorClose objects are hidden and the DoorOpen objects
// shown. DoorOpenLockedDay applies the exact reverse, and on other days both do nothing.
void DadoruZadiviGameManager::DoorCloseOnLockedDay() {
  if (CurrentLevel() != kLockedDay) return;
  const int n = LockedDayDoorCount("DoorCloseOnLockedDay");
  for (int i = 0; i < n; ++i) {
    Show(DoorClose[static_cast<size_t>(i)], false);
    Show(DoorOpen[static_cast<size_t>(i)], true);
  }
}

void DadoruZadiviGameManager::DoorOpenLockedDay() {
  if (CurrentLevel() != kLockedDay) return;
  const int n = LockedDayDoorCount("DoorOpenLockedDay");
  for (int i = 0; i < n; ++i) {
    Show(DoorClose[static_cast<size_t>(i)], true);
    Show(DoorOpen[static_cast<size_t>(i)], false);
  }
}

// ----------------------------------------------------------------------------- weapons

void DadoruZadiviGameManager::ReadWeapomOnInventory() {
  // Carries the unlocked guns of the save into the live body's inventory. The checks run from the
  // save to the body, so a problem with the body is logged just when there is a gun to carry.
  if (!SaveData::Instance) {
    engine::LogWarning("DadoruZadiviGameManager: no saved progress; no weapons carried in");
    return;
  }
  const auto& saved = SaveData::Instance->PlayersWeaponData;
  if (std::none_of(saved.begin(), saved.end(), [](const auto& g) { return !g.isLocked; })) return;
  if (Player_index < 0 || Player_index >= static_cast<int>(_Weapon.size())) {
    engine::LogError("DadoruZadiviGameManager: _Weapon has no entry for Player_index " +
                     std::to_string(Player_index) + "; no weapons carried in");
    return;
  }
  HumanoidCore* core = LiveHumanoid();
  HumanoidInventory* inventory = core ? core->humanoidInventory.Get() : nullptr;
  // The core's own reference comes first; the search covers a core whose inventory field is not
  // set yet.
  if (!inventory && core) inventory = core->GetComponentInChildren<HumanoidInventory>(true);
  if (!inventory) {
    engine::LogError(
        "DadoruZadiviGameManager: the live body has no HumanoidInventory; no weapons "
        "carried in");
    return;
  }
  const auto& guns = _Weapon[static_cast<size_t>(Player_index)].WeaponObject;
  // Saved weapon i belongs to gun i of this body. If weapons 1 and 2 are unlocked and the body
  // lists two guns, 0 is skipped as locked, 1 is added, and 2 is logged because there is no slot
  // 2.
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].isLocked) continue;
    WeaponBase* gun = i < guns.size() ? guns[i].Get() : nullptr;
    if (!gun) {
      engine::LogWarning("DadoruZadiviGameManager: saved weapon " + std::to_string(i) +
                         " is unlocked but body " + std::to_string(Player_index) +
                         " has no weapon there; skipped");
      continue;
    }
    // The day can be brought in twice (start, then the tutorial's end); a gun is carried once.
    if (inventory->Carries(gun)) continue;
    // The gun learns its owner before it enters the inventory, so it does not arrive there without
    // one.
    gun->humanoidCore = core;
    inventory->AddWeaponForPlayer(gun);
  }
}

// ----------------------------------------------------------------------------- coins

void coinupdater::Start() {
  // The name counts just when no label was set directly, and the text must sit on the named object
  // itself.
  if (!coinTEXT && !coinTEXTName.empty()) {
    if (engine::GameObject* o = FindAnywhere(world(), coinTEXTName, "coinTEXT"))
      coinTEXT = o->GetComponent<engine::ui::Text>();
  }
  if (!coinTEXT) engine::LogWarning("coinupdater on '" + gameObject().name() + "': no coinTEXT");
}

void coinupdater::Update() {
  engine::ui::Text* label = coinTEXT.Get();
  if (!label || !SaveData::Instance) return;
  const int64_t coins = SaveData::Instance->Coins;
  // The balance is compared each frame but the text is rebuilt only on a change. shown_ starts at
  // -1, so a balance of 0 is still written the first time, and a label emptied elsewhere is filled
  // again.
  if (coins == shown_ && !label->text.empty()) return;
  shown_ = coins;
  label->text = std::to_string(coins);
}

void RegisterLevelManagerComponentTypes() {
  // Layouts refer to the components by these strings, so renaming one breaks the layouts that use
  // it.
  engine::ComponentTypes::Register<DadoruZadiviGameManager>("DadoruZadiviGameManager");
  engine::ComponentTypes::Register<coinupdater>("coinupdater");
}
