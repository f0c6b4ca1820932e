#pragma once
// The character framework's display for one scene: the player's health as a number, the drawn
// gun's icon, a crosshair that widens with the gun's spread, and a frame-time counter. It also
// keeps the item list the pickups read. The level manager points it at the live player body.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <memory>
#include <string>

#include "humanoid/core/InventoryDatabase.h"
#include "shared/Singleton.h"

namespace Zerezevo_Zezezo::Player {
class HumanoidCore;
class HumanoidHealth;
class ThirdPersonControls;
}  // namespace Zerezevo_Zezezo::Player
namespace Zerezevo_Zezezo::Weapon {
class WeaponBase;
}

namespace Zerezevo_Zezezo::Core {

class GameManager : public Singleton<GameManager> {
 public:
  engine::Handle<engine::GameObject> player;
  engine::Handle<Player::ThirdPersonControls> playerController;
  engine::Handle<Player::HumanoidCore> humanoidCore;
  engine::Handle<Player::HumanoidHealth> humanoidHealth;
  /// Made the list the pickups read while this manager lives; null keeps the shipped one.
  std::shared_ptr<Scriptables::InventoryDatabase> inventoryDatabase;
  engine::Handle<engine::ui::Text> healthText;
  engine::Handle<engine::GameObject> weaponInfo;
  engine::Handle<engine::ui::Text> weaponAmmo;  // not written
  engine::Handle<engine::ui::Image> weaponIcon;
  engine::Handle<engine::ui::Image> centerCross;       // the crosshair
  engine::Handle<engine::ui::Image> centerCrossBlock;  // not used
  engine::Handle<Weapon::WeaponBase> currentWeapon;    // run time
  bool showFPS = false;
  float deltaTime = 0;  // smoothed unscaled frame time, seconds

  static constexpr float kCrossBase = 0.3f, kCrossPerRecoil = 4;

  void UpdateHealthUI(int life);
  void UpdateWeaponUI();
  void UpdateAmmoUI() {}
  /// The counter's text for a smoothed frame time: "16.7 ms (60 fps)" at 60 frames a second;
  /// a time of 0 or less (before the first frame) reads "0.0 ms (0 fps)".
  static std::string FrameTimeText(float deltaTime);
  /// The counter's label, made on first use while showFPS is on (null before).
  engine::ui::Text* frameTimeLabel() const { return fpsLabel_.Get(); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// Names of the referenced objects, as scene layouts give them; resolved at start where the
  /// reference is still unset.
  struct LayoutReferences {
    std::string player, playerController, healthText, weaponInfo, weaponAmmo, weaponIcon,
        centerCross, centerCrossBlock, inventoryDatabase;
  };
  LayoutReferences layoutReferences;
  template <class V>
  void Fields(V& v) {
    auto& r = layoutReferences;
    v("player", r.player);
    v("playerController", r.playerController);
    v("inventoryDatabase", r.inventoryDatabase);  // a resource path
    v("healthText", r.healthText);
    v("weaponInfo", r.weaponInfo);
    v("weaponAmmo", r.weaponAmmo);
    v("weaponIcon", r.weaponIcon);
    v("centerCross", r.centerCross);
    v("centerCrossBlock", r.centerCrossBlock);
    v("showFPS", showFPS);
  }

 private:
  void ResolveLayoutReferences();
  void Unsubscribe();
  void UpdateFrameTimeLabel();

  engine::Handle<Player::HumanoidCore> subscribedCore_;
  engine::Handle<Player::HumanoidHealth> subscribedHealth_;
  engine::SubscriptionId switchToken_ = 0, shootToken_ = 0, healthToken_ = 0;
  engine::Handle<engine::ui::Text> fpsLabel_;
  engine::Handle<engine::ui::Canvas> fpsCanvas_;
};

}  // namespace Zerezevo_Zezezo::Core
