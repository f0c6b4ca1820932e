#pragma once
// The hub of a prison day. The framework's level flow owns the level list, the objective
// counter, the countdown and the result panels; this manager owns what is particular to the
// prison: which prepared body is live, which combat buttons show, how an objective report is
// handled (plainly or through a task panel), the revival of a downed player through a rewarded
// video, the paired doors of day 7, the alarm lights of day 6 and the guns carried in.
//
// Rules it keeps beyond the plain flow:
// - a report after the last objective or after the day is decided is ignored with a log line;
// - an objective or a closed task panel resumes only a pause this manager started, and never
//   overwrites a decided state;
// - one completed rewarded video pays the one reward last asked for, once.
//
// Sections of the implementation: DadoruZadiviGameManager.cpp (life, bodies, buttons, doors,
// weapons), DadoruZadiviGameManager_objectives.cpp (reports, task panel, revival, videos).
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics_components.h>
#include <engine/ui.h>

#include <string>
#include <vector>

#include "gameplay/level/PlayerRecords.h"
#include "humanoid/camera/CameraCore.h"
#include "humanoid/core/GameManager.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace VelmarGames::Pellux {
class PLX_GameController;
namespace Controllers {
struct LevelData;
}
}  // namespace VelmarGames::Pellux

class DadoruZadiviGameManager : public engine::Component {
 public:
  using ThirdPersonControls = Zerezevo_Zezezo::Player::ThirdPersonControls;
  using HumanoidCore = Zerezevo_Zezezo::Player::HumanoidCore;

  // Fields, in the order the scene lists them.
  /// The live manager; set when one is created while none lives, cleared when it goes.
  static inline engine::Handle<DadoruZadiviGameManager> Instance;
  engine::Handle<engine::GameObject> RevivalPanel;
  static inline int PrisonerKillCount = 0;  // declared; nothing uses it
  engine::Handle<engine::GameObject> TaskPanel;
  engine::Handle<engine::GameObject> GunSlectionPanelOpenButton;
  engine::Handle<engine::Component> prisonerCellGate;  // the player's cell gate
  engine::Handle<engine::GameObject> istetorialobject;
  std::vector<Weapon_Manager> _Weapon;  // one per body
  std::vector<engine::Handle<engine::GameObject>> DoorOpen, DoorClose;
  engine::Handle<engine::ui::Image> Fillbar;
  int Player_index = 0;
  engine::Handle<engine::GameObject> LockedCamera;
  engine::Handle<engine::GameObject> ObjectivePanel;
  /// The player controls the humanoid framework reads the conversation flag from.
  engine::Handle<ThirdPersonControls> playerController;
  /// The character framework's display, told which body is the player; the scene's one when
  /// unset.
  engine::Handle<Zerezevo_Zezezo::Core::GameManager> Humanoid_Game_Manager;
  engine::Handle<Zerezevo_Zezezo::Camera::CameraCore> Camera_Core;
  engine::Handle<engine::GameObject> AimButton, EquipButton, ShootObject, SwitchAimSide,
      ReloadObject, InteractableButton;
  engine::Handle<engine::GameObject> IrodRodButtonObject, PunchButton;
  engine::Handle<engine::ui::CanvasGroup> Joystickgroup;
  std::vector<engine::Handle<engine::GameObject>> AnimatedDetectedLight;
  engine::Handle<engine::Component> currentinteractable;  // written by the interaction ray
  std::vector<PlayerRequiredData> PlayerDatas;            // indexed by player number - 1
  int Minutes = 0, Seconds = 0;
  engine::Handle<engine::GameObject> MainCamera;
  int Currentnpc = 0;
  engine::Handle<engine::Component> _camera;  // the interaction ray; enabled at start
  bool isrevive = false;
  bool isclosegametrue = false;
  int SelectedWeaponIndex = 0;
  engine::Handle<engine::GameObject> PauseButton, SettingButton;
  bool islocked = false;

  // ------------------------------------------------------------------------- the live body
  /// The entry of `Player_index`, or null (with one warning per bad index).
  PlayerRequiredData* LivePlayer();
  engine::GameObject* LivePlayersGameObject();
  engine::GameObject* LiveAnimatorPlayers();
  engine::Rigidbody* LiveRigidbody();
  HumanoidCore* LiveHumanoid();

  // ------------------------------------------------------------------------- entry points
  void CompleteObjective();
  void RunCompleteObjective();
  void OpenTaskPanel();
  void ShutDownAnimatedDetectedLight();
  void DoorOpenLockedDay();
  void DoorCloseOnLockedDay();
  void runAllRequirmentOnStart();
  void SetCameraReset();
  void GiveRefrencetoHumanoid_GameManager_and_ThirdPersonController();
  void MelleAttackButtonStartOnShoot();
  void ShootsButtonStartOnShoot();
  void MelleAttackButtonCloseOnShoot();
  void ShootsButtonCloseOnMelle();
  void ReadWeapomOnInventory();
  void showrewardedvideo();
  void showrewardedvideonrevival();
  void WatchVideo();
  void ResumeHealth();
  void CloseGame();
  void isWeaponUnlock();
  void JoyStickReableTOUse();
  void islocekdtrue();
  void CloseBannerCall();
  /// The player's health reached zero: pauses play and shows `RevivalPanel`, once per fall.
  /// The player's damage receiver calls it.
  void OpenRevivalPanel();

  /// The day has a result (won or lost); nothing here changes it any more.
  bool IsDayDecided() const;
  bool IsTaskPanelOpen() const { return taskPaused_; }
  bool IsPlayerDown() const { return downPaused_; }
  /// A rewarded video has been asked for and not yet paid.
  bool IsRewardPending() const { return pending_ != PendingReward::None; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Names of the referenced objects, as scene layouts give them; resolved at start where the
  /// reference is still unset. `playerController` and `Camera_Core` name objects carrying them.
  struct LayoutReferences {
    std::string RevivalPanel, TaskPanel, GunSlectionPanelOpenButton, istetorialobject, Fillbar,
        LockedCamera, ObjectivePanel, playerController, Humanoid_Game_Manager, Camera_Core,
        AimButton, EquipButton, ShootObject, SwitchAimSide, ReloadObject, InteractableButton,
        IrodRodButtonObject, PunchButton, Joystickgroup, MainCamera, PauseButton, SettingButton;
    std::vector<std::string> DoorOpen, DoorClose, AnimatedDetectedLight;
    std::vector<PlayerRequiredDataNames> PlayerDatas;
    std::vector<std::vector<std::string>> _Weapon;  // objects carrying each body's guns
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    auto& r = layoutReferences;
    v("RevivalPanel", r.RevivalPanel);
    v("TaskPanel", r.TaskPanel);
    v("GunSlectionPanelOpenButton", r.GunSlectionPanelOpenButton);
    v("istetorialobject", r.istetorialobject);
    v("_Weapon", r._Weapon);
    v("DoorOpen", r.DoorOpen);
    v("DoorClose", r.DoorClose);
    v("Fillbar", r.Fillbar);
    v("LockedCamera", r.LockedCamera);
    v("ObjectivePanel", r.ObjectivePanel);
    v("playerController", r.playerController);
    v("Humanoid_Game_Manager", r.Humanoid_Game_Manager);
    v("Camera_Core", r.Camera_Core);
    v("AimButton", r.AimButton);
    v("EquipButton", r.EquipButton);
    v("ShootObject", r.ShootObject);
    v("SwitchAimSide", r.SwitchAimSide);
    v("ReloadObject", r.ReloadObject);
    v("InteractableButton", r.InteractableButton);
    v("IrodRodButtonObject", r.IrodRodButtonObject);
    v("PunchButton", r.PunchButton);
    v("Joystickgroup", r.Joystickgroup);
    v("AnimatedDetectedLight", r.AnimatedDetectedLight);
    v("PlayerDatas", r.PlayerDatas);
    v("MainCamera", r.MainCamera);
    v("PauseButton", r.PauseButton);
    v("SettingButton", r.SettingButton);
    v("SelectedWeaponIndex", SelectedWeaponIndex);
  }

 private:
  enum class PendingReward { None, Coins, Revival };

  VelmarGames::Pellux::PLX_GameController* Controller(const char* operation) const;
  VelmarGames::Pellux::Controllers::LevelData* CurrentLevelData(const char* operation) const;
  void ResolveLayoutReferences();
  void InstallLinks();
  void ClearLinks();
  void HoldBody();
  void ReleaseBody();
  /// Ends a pause this manager started once neither the task panel nor a fall holds it.
  void ResumeOwnedPause();
  void PausePlay();
  void AskForReward(PendingReward reward);
  void OnRewardedVideoComplete();
  void DropRewardSubscription();
  int LockedDayDoorCount(const char* operation) const;

  bool taskPaused_ = false;  // the task panel holds the pause
  bool downPaused_ = false;  // a fallen player holds the pause
  engine::Handle<engine::Rigidbody> heldBody_;
  bool heldBodyWasKinematic_ = false;
  PendingReward pending_ = PendingReward::None;
  engine::SubscriptionId rewardToken_ = 0;
  int warnedIndex_ = -1;  // the bad Player_index last warned about
};

/// Shows the saved coin balance.
class coinupdater : public engine::Component {
 public:
  engine::Handle<engine::ui::Text> coinTEXT;

  void Start() override;
  void Update() override;

  std::string coinTEXTName;  // a layout's name for coinTEXT, resolved at start
  template <class V>
  void Fields(V& v) {
    v("coinTEXT", coinTEXTName);
  }

 private:
  int64_t shown_ = -1;  // the balance on the label; rewritten only when it changes
};

/// Makes "DadoruZadiviGameManager" and "coinupdater" available to scene layouts by name.
void RegisterLevelManagerComponentTypes();
