/*
 * Keeps one scene's player display in step with the character. Start resolves layout names into
 * handles, publishes the item list and subscribes to the body's events; those events drive the
 * health number and weapon icon, while Update polls aim and recoil for the crosshair and smooths
 * the frame time. currentWeapon links the two paths: the weapon event sets it, and Update touches
 * the crosshair only while it is alive. OnDestroy undoes the subscriptions and the shared
 * registrations.
 */
#include "humanoid/core/GameManager.h"

#include <engine/log.h>
#include <engine/world.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/LayoutRefs.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Core {

namespace {

void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

void Enable(const engine::Handle<engine::ui::Image>& image, bool on) {
  if (engine::ui::Image* i = image.Get()) i->SetEnabled(on);
}

}  // namespace

std::string GameManager::FrameTimeText(float dt) {
  // Keeps zero, negative and non-finite times out of the division. A time of 0.02 reads "20.0 ms
  // (50 fps)".
  const bool known = std::isfinite(dt) && dt > 0;
  const double ms = known ? dt * 1000.0 : 0.0;
  const double fps = known ? 1.0 / dt : 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", ms, fps);
  return text;
}

void GameManager::Awake() {
  // The first manager awake takes the slot and a later one leaves it alone, so OnDestroy checks
  // ownership before clearing it.
  if (!instance) instance = this;
}

void GameManager::ResolveLayoutReferences() {
  engine::World& w = world();
  const LayoutReferences& r = layoutReferences;
  auto object = [&](engine::Handle<engine::GameObject>& field, const std::string& name,
                    const char* what) {
    if (!field)
      if (engine::GameObject* o = Player::FindInWorld(w, name, "GameManager", what)) field = o;
  };
  // T is deduced from the handle, so one lambda serves text, image and controller fields. If the
  // object lacks that component the handle stays empty, which the display code tolerates by
  // checking on use.
  auto component = [&]<class T>(engine::Handle<T>& field, const std::string& name,
                                const char* what) {
    if (field) return;
    engine::GameObject* o = Player::FindInWorld(w, name, "GameManager", what);
    if (!o) return;
    field = o->GetComponent<T>();
    if (!field)
      engine::LogWarning("GameManager: '" + name + "' lacks the component " + what +
                         " needs; left unset");
  };
  object(player, r.player, "player");
  component(playerController, r.playerController, "playerController");
  component(healthText, r.healthText, "healthText");
  object(weaponInfo, r.weaponInfo, "weaponInfo");
  component(weaponAmmo, r.weaponAmmo, "weaponAmmo");
  component(weaponIcon, r.weaponIcon, "weaponIcon");
  component(centerCross, r.centerCross, "centerCross");
  component(centerCrossBlock, r.centerCrossBlock, "centerCrossBlock");
  if (!inventoryDatabase && !r.inventoryDatabase.empty())
    inventoryDatabase = Scriptables::InventoryDatabase::Load(r.inventoryDatabase);
}

void GameManager::Start() {
  ResolveLayoutReferences();
  if (inventoryDatabase) Scriptables::InventoryDatabase::SetCurrent(inventoryDatabase);
  // Only bodies set by now are subscribed to, and the layout names do not supply them, so
  // humanoidCore and humanoidHealth must be assigned before Start.
  if (Player::HumanoidCore* core = humanoidCore.Get()) {
    switchToken_ = core->OnWeaponSwitch.Subscribe([this] { UpdateWeaponUI(); });
    shootToken_ = core->OnWeaponShoot.Subscribe([this] { UpdateAmmoUI(); });
    // Remembered apart from the public handle, which may be pointed at another body; a token
    // belongs to the event that issued it.
    subscribedCore_ = core;
  }
  if (Player::HumanoidHealth* health = humanoidHealth.Get()) {
    healthToken_ = health->OnHealthChange.Subscribe([this](int life) { UpdateHealthUI(life); });
    subscribedHealth_ = health;
  }
}

void GameManager::Unsubscribe() {
  // The body may be gone before this manager; its events went with it then.
  if (Player::HumanoidCore* core = subscribedCore_.Get()) {
    core->OnWeaponSwitch.Unsubscribe(switchToken_);
    core->OnWeaponShoot.Unsubscribe(shootToken_);
  }
  if (Player::HumanoidHealth* health = subscribedHealth_.Get())
    health->OnHealthChange.Unsubscribe(healthToken_);
  subscribedCore_.Reset();
  subscribedHealth_.Reset();
  switchToken_ = shootToken_ = healthToken_ = 0;
}

void GameManager::OnDestroy() {
  Unsubscribe();
  // Clears the shared list only if it is still this manager's; the next Current() then loads the
  // default resource.
  if (inventoryDatabase && Scriptables::InventoryDatabase::Current() == inventoryDatabase)
    Scriptables::InventoryDatabase::SetCurrent(nullptr);
  if (instance.Get() == this) instance.Reset();
}

void GameManager::UpdateHealthUI(int life) {
  if (engine::ui::Text* t = healthText.Get()) t->text = std::to_string(life);
}

void GameManager::UpdateWeaponUI() {
  Player::HumanoidCore* core = humanoidCore.Get();
  Weapon::WeaponBase* gun = core && core->equippedWeapon ? core->GetCurrentWeapon() : nullptr;
  // Stored even when null, which stops Update from enabling the crosshair hidden below.
  currentWeapon = gun;
  if (!gun) {
    Show(weaponInfo, false);
    Enable(centerCross, false);
    return;
  }
  if (engine::ui::Image* cross = centerCross.Get(); cross && !gun->extras.centerCross.empty())
    cross->sprite = gun->extras.centerCross;
  // Hidden first so that a gun without an icon does not show the previous gun's.
  Enable(weaponIcon, false);
  if (engine::ui::Image* icon = weaponIcon.Get(); icon && !gun->extras.icon.empty()) {
    icon->sprite = gun->extras.icon;
    icon->SetEnabled(true);
  }
}

void GameManager::Update() {
  const float frame = world().time().unscaledDeltaTime;
  // Each frame moves the average a tenth of the way: from 0, two frames of 0.02 give 0.002, then
  // 0.0038. A NaN let in would never leave the average.
  if (std::isfinite(frame) && frame >= 0) deltaTime += (frame - deltaTime) * 0.1f;

  Player::HumanoidCore* core = humanoidCore.Get();
  Weapon::WeaponBase* gun = currentWeapon.Get();
  if (gun && core && core->equippedWeapon) {
    Enable(centerCross, core->isAiming);
    Show(weaponInfo, false);
    if (engine::ui::Image* cross = centerCross.Get()) {
      const float recoil = std::isfinite(gun->currentRecoil) ? gun->currentRecoil : 0.0f;
      // Recoil 0 gives scale 0.3, and recoil 0.1 gives 0.1 * 4 + 0.3 = 0.7.
      const float s = recoil * kCrossPerRecoil + kCrossBase;
      cross->transform().SetLocalScale({s, s, 1});
    }
  }
  if (showFPS) UpdateFrameTimeLabel();
  // Runs after the label may have been made; turning showFPS off hides the label but keeps it for
  // reuse.
  if (engine::ui::Text* label = fpsLabel_.Get()) label->SetEnabled(showFPS);
}

void GameManager::UpdateFrameTimeLabel() {
  engine::ui::Text* label = fpsLabel_.Get();
  if (!label) {
    // A screen-pixel canvas of its own, so the counter sits above the game's display.
    engine::GameObject* canvasObject = world().CreateObject("FrameTimeCanvas", &gameObject());
    auto* canvas = canvasObject->AddComponent<engine::ui::Canvas>();
    canvas->scaleMode = engine::ui::ScaleMode::ConstantPixelSize;
    canvas->sortingOrder = 1000;
    fpsCanvas_ = canvas;
    engine::GameObject* o = world().CreateObject("FrameTime", canvasObject);
    auto* rect = o->AddComponent<engine::ui::RectTransform>();
    rect->SetAnchors({0, 1}, {0, 1});
    rect->pivot = {0, 1};
    label = o->AddComponent<engine::ui::Text>();
    label->color = {0, 0, 0.5f, 1};
    label->raycastTarget = false;
    label->wrap = false;
    fpsLabel_ = label;
  }
  if (engine::ui::Canvas* canvas = fpsCanvas_.Get()) {
    const engine::Vec2 screen = canvas->size();
    if (screen.x > 0 && screen.y > 0) {
      // Two percent of the canvas height, truncated: 1080 gives 21. Redone on each call so the
      // text follows a resize; a canvas without a positive size leaves the last values.
      const int h = static_cast<int>(screen.y * 2 / 100);
      if (auto* rect = label->GetComponent<engine::ui::RectTransform>())
        rect->sizeDelta = {screen.x, static_cast<float>(h)};
      label->fontSize = static_cast<float>(h);
    }
  }
  label->text = FrameTimeText(deltaTime);
}

}  // namespace Zerezevo_Zezezo::Core
