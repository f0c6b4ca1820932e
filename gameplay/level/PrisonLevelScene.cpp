#include "gameplay/level/PrisonLevelScene.h"

#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics_components.h>
#include <engine/prefab.h>
#include <engine/render.h>

#include <string>
#include <string_view>

#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/combat/CombatComponentTypes.h"
#include "gameplay/combat/Damage.h"
#include "gameplay/combat/PlayerAnimatorRefrence.h"
#include "gameplay/days/DayPieces.h"
#include "gameplay/detection/Detection.h"
#include "gameplay/dialogue/InstructionManager.h"
#include "gameplay/guidance/Guidance.h"
#include "gameplay/interaction/Camera_Raycast.h"
#include "gameplay/interaction/Interactable.h"
#include "gameplay/locks/LockSystem.h"
#include "gameplay/tutorial/Tutorial.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/player/DisplayComponents.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/weapon/WeaponBase.h"

namespace {

using VelmarGames::Pellux::PLX_GameManager;

engine::GameObject* Part(engine::GameObject* root, std::string_view name) {
  if (!root) return nullptr;
  engine::Transform* t = root->transform().FindDeep(name);
  if (!t)
    engine::LogWarning("Prison HUD: no element '" + std::string(name) + "' in " + root->name());
  return t ? &t->gameObject() : nullptr;
}

void Bind(engine::GameObject* root, std::string_view name,
          void (DadoruZadiviGameManager::*action)(), DadoruZadiviGameManager& manager) {
  engine::GameObject* o = Part(root, name);
  auto* button = o ? o->GetComponent<engine::ui::Button>() : nullptr;
  if (!button) return;
  engine::Handle<DadoruZadiviGameManager> target(&manager);
  button->onClick.Subscribe([target, action] {
    if (DadoruZadiviGameManager* m = target.Get()) (m->*action)();
  });
}

PlayerRequiredData BodyOf(engine::GameObject* character) {
  PlayerRequiredData p;
  p.PlayersGameObject = character;
  if (!character) return p;
  auto* rb = character->GetComponentInChildren<engine::Rigidbody>(true);
  p.AnimatorPlayers = rb ? &rb->gameObject() : character;
  // Zones, guards and triggers know the player by this tag.
  p.AnimatorPlayers->SetTag("Player");
  // The enemy punches and the revival reach the body through its damage receiver.
  if (!p.AnimatorPlayers->GetComponent<Damage>()) p.AnimatorPlayers->AddComponent<Damage>();
  engine::Transform* target = character->transform().FindDeep("CameraTarget");
  engine::GameObject* eye = target ? &target->gameObject() : character;
  p.PlayerCameraTarget = eye;
  p.PlayerLineRayCastObject = eye;
  // The use ray starts at chest height and dips a little, so it meets notes, switches and
  // keypads on the walls and things lying on tables.
  engine::GameObject* ray =
      character->world().CreateObject("InteractionRayOrigin", p.AnimatorPlayers.Get());
  ray->transform().SetLocalPosition({0, 1.25f, 0.1f});
  ray->transform().SetLocalRotation(engine::Quat::Euler(12, 0, 0));
  p.PlayerRayCastObject = ray;
  // The iron rod in hand: hidden until taken up, its striking box on only during a swing.
  engine::Transform* hand = character->transform().FindDeep("RightHand");
  engine::GameObject* rod = character->world().CreateObject(
      "IronRodInHand", hand ? &hand->gameObject() : p.AnimatorPlayers.Get());
  rod->SetTag("PunchCollider");
  if (!hand) rod->transform().SetLocalPosition({0.3f, 1.1f, 0.3f});
  auto* strike = rod->AddComponent<engine::BoxCollider>();
  strike->SetSize({0.08f, 0.08f, 0.9f});
  strike->SetCenter({0, 0, 0.35f});
  strike->SetIsTrigger(true);
  strike->SetEnabled(false);
  auto* look = rod->AddComponent<engine::MeshRenderer>();
  look->size = {0.05f, 0.05f, 0.9f};
  look->center = {0, 0, 0.35f};
  look->color = {0.35f, 0.33f, 0.3f, 1};
  rod->SetActive(false);
  p.SwardObject = rod;
  // The swing's end reaches the rod through the body's animation events.
  if (!p.AnimatorPlayers->GetComponent<IronRodEventRelay>())
    p.AnimatorPlayers->AddComponent<IronRodEventRelay>();
  return p;
}

// The saved gun list's guns, one per entry in its order, held by the body but not yet carried:
// the day hands over the unlocked ones, the shop the ones bought.
Weapon_Manager GunsOf(engine::World& world, engine::GameObject* character) {
  Weapon_Manager guns;
  auto* core =
      character ? character->GetComponent<Zerezevo_Zezezo::Player::HumanoidCore>() : nullptr;
  engine::GameObject* hand = core ? core->aimHelper.Get() : nullptr;
  if (!hand) return guns;
  for (const char* prefab : kPrisonGunPrefabs) {
    engine::GameObject* o = engine::InstantiateResource(world, prefab, hand);
    auto* gun = o ? o->GetComponent<Zerezevo_Zezezo::Weapon::WeaponBase>() : nullptr;
    if (!gun) {
      guns.WeaponObject.emplace_back();
      continue;
    }
    o->transform().SetLocalPosition({0.15f, 0, 0.3f});
    gun->humanoidCore = core;
    // A stand-in for the gun's model, which would otherwise have no look at all.
    engine::Transform* model = o->transform().Find("Model");
    auto* look = (model ? &model->gameObject() : o)->AddComponent<engine::MeshRenderer>();
    look->size = {0.05f, 0.09f, 0.5f};
    look->center = {0, 0.02f, 0.15f};
    look->color = {0.12f, 0.12f, 0.13f, 1};
    o->SetActive(false);
    guns.WeaponObject.emplace_back(gun);
  }
  return guns;
}

}  // namespace

void RegisterPrisonComponentTypes() {
  // The prison's layouts use the engine's own types too.
  engine::RegisterCoreComponentTypes();
  engine::RegisterPhysicsComponentTypes();
  engine::RegisterNavigationComponents();
  engine::RegisterAnimationComponentTypes();
  engine::RegisterAudioComponentTypes();
  engine::RegisterRenderComponentTypes();
  engine::ui::RegisterUiComponentTypes();
  Zerezevo_Zezezo::Player::RegisterDisplayComponentTypes();  // water, floors, the display
  Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();  // characters and their guns
  RegisterLevelManagerComponentTypes();
  RegisterCombatComponentTypes();
  RegisterInteractionComponentTypes();
  RegisterDialogueComponentTypes();
  RegisterGuidanceComponentTypes();
  RegisterLockComponentTypes();
  RegisterAiComponentTypes();
  RegisterDayComponentTypes();
  RegisterDetectionComponentTypes();
  RegisterTutorialComponentTypes();
}

bool RelayoutPrisonHUD(engine::World& world, engine::ui::UiOrientation orientation) {
  return VelmarGames::Pellux::RelayoutFromPrefab(
      world, engine::ui::OrientationPath(kPrisonHUDPrefab, orientation));
}

DadoruZadiviGameManager* BuildPrisonLevelManager(
    engine::World& world, VelmarGames::Pellux::PLX_GameController& controller,
    const PrisonSceneParts& parts) {
  RegisterPrisonComponentTypes();
  // A new day starts with no guard having found the player.
  NpcTeaseBehave::isDetected = false;
  const std::string hudPath = engine::ui::OrientationPath(kPrisonHUDPrefab, parts.orientation);
  engine::GameObject* hud = engine::InstantiateResource(world, hudPath);
  if (!hud) engine::LogWarning("Prison HUD: no prefab at '" + hudPath + "'");

  // Filled while inactive, as a scene editor would; it becomes the Instance when activated.
  engine::GameObject* object = world.CreateObject("DadoruZadiviGameManager");
  object->SetActive(false);
  auto* m = object->AddComponent<DadoruZadiviGameManager>();
  for (const auto& character : controller.Players) {
    m->PlayerDatas.push_back(BodyOf(character.PlayerObject.Get()));
    m->_Weapon.push_back(GunsOf(world, character.PlayerObject.Get()));
  }
  m->Camera_Core = parts.camera;
  m->playerController = parts.controls;
  m->Joystickgroup = parts.joystick;
  if (parts.camera) m->MainCamera = &parts.camera->gameObject();
  m->RevivalPanel = Part(hud, "RevivalPanel");
  m->TaskPanel = Part(hud, "TaskPanel");
  m->GunSlectionPanelOpenButton = Part(hud, "GunSelectionButton");
  m->PunchButton = Part(hud, "PunchButton");
  m->IrodRodButtonObject = Part(hud, "IronRodButton");
  m->ShootObject = Part(hud, "ShootButton");
  m->AimButton = Part(hud, "AimButton");
  m->ReloadObject = Part(hud, "ReloadButton");
  m->InteractableButton = Part(hud, "InteractButton");
  m->EquipButton = Part(hud, "EquipButton");
  m->SwitchAimSide = Part(hud, "SwitchAimSideButton");
  if (engine::GameObject* fill = Part(hud, "HealthFill"))
    m->Fillbar = fill->GetComponent<engine::ui::Image>();
  // The gun shop opens from day 5 on, from its button on the HUD.
  engine::GameObject* shopButton = m->GunSlectionPanelOpenButton.Get();
  engine::GameObject* shop = engine::InstantiateResource(world, kGunShopPrefab);
  if (shopButton) shopButton->SetActive(PLX_GameManager::Instance().CurrentLevel >= kGunShopDay);
  if (shop) {
    shop->SetActive(false);
    engine::Handle<engine::GameObject> panel(shop);
    auto open = [panel](bool on) {
      if (engine::GameObject* p = panel.Get()) p->SetActive(on);
    };
    if (auto* b = shopButton ? shopButton->GetComponent<engine::ui::Button>() : nullptr)
      b->onClick.Subscribe([open] { open(true); });
    if (engine::GameObject* close = Part(shop, "GunShopCloseButton"))
      if (auto* b = close->GetComponent<engine::ui::Button>())
        b->onClick.Subscribe([open] { open(false); });
  } else {
    engine::LogWarning(std::string("Prison HUD: no gun shop at '") + kGunShopPrefab + "'");
  }
  // The framework's HUD parts, found by name when the day starts.
  m->layoutReferences.ObjectivePanel = "ObjectivePanel";
  m->layoutReferences.PauseButton = "PauseButton";
  m->layoutReferences.SettingButton = "SettingsButton";

  Bind(hud, "TaskConfirmButton", &DadoruZadiviGameManager::RunCompleteObjective, *m);
  if (engine::GameObject* rodButton = Part(hud, "IronRodButton"))
    if (auto* b = rodButton->GetComponent<engine::ui::Button>())
      b->onClick.Subscribe([] {
        if (PlayerAnimatorRefrence* r = PlayerAnimatorRefrence::Instance.Get()) r->IronRodHit();
      });
  Bind(hud, "ReviveButton", &DadoruZadiviGameManager::showrewardedvideonrevival, *m);
  Bind(hud, "DeclineButton", &DadoruZadiviGameManager::CloseGame, *m);
  if (engine::GameObject* coins = Part(hud, "CoinText"))
    coins->AddComponent<coinupdater>()->coinTEXT = coins->GetComponent<engine::ui::Text>();

  // The interaction ray needs a collider of its own; the manager switches it on at the start.
  engine::GameObject* ray = world.CreateObject("InteractionRay");
  ray->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
  m->_camera = ray->AddComponent<Camera_Raycast>();
  object->AddComponent<PlayerAnimatorRefrence>();  // the iron rod of the live body

  object->SetActive(true);
  return m;
}
