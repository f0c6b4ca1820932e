// The framework display: health number, gun icon and crosshair, the frame-time counter, and
// its subscriptions to the player body.
#include <engine/log.h>
#include <engine/ui.h>

#include <cmath>
#include <limits>

#include "display_fixture.h"
#include "humanoid/core/GameManager.h"

namespace humanoidtest {
namespace {

using Zerezevo_Zezezo::Core::GameManager;
namespace ui = engine::ui;

// The display, the gun and the screen elements are real objects, and the tests drive them through
// the core's event, the health component or world steps, then read the elements back.
class GameManagerTest : public DisplayYardTest {
 protected:
  GameManagerTest() {
    engine::GameObject* hud = world.CreateObject("HUD");
    hud->AddComponent<ui::Canvas>();
    health = world.CreateObject("HealthText", hud)->AddComponent<ui::Text>();
    info = world.CreateObject("WeaponInfo", hud);
    icon = world.CreateObject("WeaponIcon", hud)->AddComponent<ui::Image>();
    cross = world.CreateObject("CenterCross", hud)->AddComponent<ui::Image>();

    gun = world.CreateObject("Pistol", parts.root)->AddComponent<TestWeapon>();
    gun->extras.icon = "Weapons/PistolIcon";
    gun->extras.centerCross = "Weapons/PistolCross";
    core->humanoidInventory->AddWeapon(gun);

    // All references are filled in before the first step, because the component starts in that
    // step and subscribes to the body it has been given.
    display = world.CreateObject("GameManager")->AddComponent<GameManager>();
    display->humanoidCore = core;
    display->humanoidHealth = parts.health;
    display->healthText = health;
    display->weaponInfo = info;
    display->weaponIcon = icon;
    display->centerCross = cross;
    world.Step(1);
  }
  // The flag is set before the event is raised, since the listeners look at it while Invoke runs.
  void DrawGun(bool drawn) {
    core->equippedWeapon = drawn;
    core->OnWeaponSwitch.Invoke();
  }

  ui::Text* health = nullptr;
  engine::GameObject* info = nullptr;
  ui::Image *icon = nullptr, *cross = nullptr;
  TestWeapon* gun = nullptr;
  GameManager* display = nullptr;
};

TEST_F(GameManagerTest, IsTheScenesSingleInstance) {
  EXPECT_EQ(GameManager::Instance(), display);
}

// 100 - 35 = 65, read without a world step in between: the text is changed by the health event,
// not by a per-frame poll.
TEST_F(GameManagerTest, HealthChangesShowAsANumber) {
  parts.health->Damage(35);
  EXPECT_EQ(health->text, "65");
}

// Here too no frame passes between the event and the checks. Putting the gun away must also clear
// currentWeapon, so nothing goes on following a holstered gun.
TEST_F(GameManagerTest, DrawingAGunShowsItsIconAndCrosshair) {
  DrawGun(true);
  EXPECT_EQ(display->currentWeapon.Get(), gun);
  EXPECT_TRUE(icon->enabled());
  EXPECT_EQ(icon->sprite, "Weapons/PistolIcon");
  EXPECT_EQ(cross->sprite, "Weapons/PistolCross");

  DrawGun(false);
  EXPECT_EQ(display->currentWeapon.Get(), nullptr);
  EXPECT_FALSE(info->activeSelf());
  EXPECT_FALSE(cross->enabled());
}

// The icon path is emptied after setup, so the display must read it when the gun is drawn and
// switch the image off instead of showing a blank one.
TEST_F(GameManagerTest, AGunWithoutAnIconHidesTheIcon) {
  gun->extras.icon.clear();
  DrawGun(true);
  EXPECT_FALSE(icon->enabled());
}

TEST_F(GameManagerTest, CrosshairShowsWhileAimingAndWidensWithSpread) {
  struct Case {
    const char* name;
    bool aiming;
    float recoil;
  };
  const Case cases[] = {
      {"aiming, steady", true, 0},
      {"aiming, after shots", true, 0.25f},
      {"not aiming", false, 0.1f},
      {"spread not a number", true, std::numeric_limits<float>::quiet_NaN()},
  };
  DrawGun(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->isAiming = c.aiming;
    gun->currentRecoil = c.recoil;
    world.Step(1);
    // Only visibility depends on aiming. The scale is checked in the "not aiming" case as well, so
    // it keeps following the spread while hidden.
    EXPECT_EQ(cross->enabled(), c.aiming);
    EXPECT_FALSE(info->activeSelf());
    // The gun settles its spread every frame, so the crosshair follows what is left of it.
    const float left = std::isfinite(gun->currentRecoil) ? gun->currentRecoil : 0.0f;
    const engine::Vec3 s = cross->transform().localScale();
    // Scale is four times the spread plus 0.3: a steady gun gives 0.3, and a spread of 0.25 would
    // give 1.3 before settling. A spread that is not a number counts as 0, so it also gives 0.3.
    EXPECT_NEAR(s.x, left * 4 + 0.3f, 1e-4f);
    EXPECT_NEAR(s.y, s.x, 1e-6f);
    EXPECT_EQ(s.z, 1);
    // Applies to the 0.25 case only. The scale passes 1 when more than 0.175 of the spread is left
    // after one frame.
    if (c.recoil > 0.2f) {
      EXPECT_GT(s.x, 1);
    }
  }
}

// 1/60 s is 16.67 ms, shown as 16.7. Zero, negative and not-a-number times all read as zeros, so
// no division by such a time reaches the text.
TEST(FrameTimeText, ReadsMillisecondsAndFramesASecond) {
  struct Case {
    const char* name;
    float deltaTime;
    const char* text;
  };
  const Case cases[] = {
      {"60 fps", 1.0f / 60, "16.7 ms (60 fps)"},
      {"10 fps", 0.1f, "100.0 ms (10 fps)"},
      {"before the first frame", 0, "0.0 ms (0 fps)"},
      {"negative", -0.01f, "0.0 ms (0 fps)"},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), "0.0 ms (0 fps)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GameManager::FrameTimeText(c.deltaTime), c.text);
  }
}

TEST_F(GameManagerTest, CounterSmoothsTheFrameTime) {
  display->showFPS = true;
  // Zero time would give an infinite rate if it were divided by; the label must exist by now and
  // stay free of it.
  world.Step(1, 0);  // a frame of no time at all
  ASSERT_NE(display->frameTimeLabel(), nullptr);
  EXPECT_EQ(display->frameTimeLabel()->text.find("inf"), std::string::npos);
  // Five seconds of even frames, enough for the smoothed value to leave the zero-length frame
  // behind and settle at 16.7 ms.
  world.Step(300, 1.0f / 60);
  EXPECT_EQ(display->frameTimeLabel()->text, "16.7 ms (60 fps)");
  const ui::Color& c = display->frameTimeLabel()->color;
  EXPECT_EQ(c.b, 0.5f);
  EXPECT_EQ(c.r + c.g, 0);
}

TEST_F(GameManagerTest, GoneDisplayOrBodyIsSafe) {
  // The display goes first: the body's events must no longer reach it.
  world.DestroyImmediate(&display->gameObject());
  DrawGun(true);
  parts.health->Damage(10);

  // The body goes first: the display keeps running and its end touches nothing of it.
  auto* second = world.CreateObject("GameManager2")->AddComponent<GameManager>();
  second->humanoidCore = core;
  second->humanoidHealth = parts.health;
  world.Step(1);
  world.DestroyImmediate(parts.root);
  world.Step(2);
  // The reference empties itself once the body is destroyed, which is what lets the display go on
  // through the two steps above.
  EXPECT_FALSE(second->humanoidCore);
  world.DestroyImmediate(&second->gameObject());
}

}  // namespace
}  // namespace humanoidtest
