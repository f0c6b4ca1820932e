/*
 * Exercises the combat side of a prison day: punches on the player, the fall and revival, the
 * report of a killed guard, the gun shop, the uniform change, the iron rod and the footprint
 * trail. Most tests call Build, which sets up the game controller first and the level manager
 * second, and then runs one frame. They then act through trigger contacts, button events or direct
 * calls and read the results from the manager, the save data and the game state. Those outlive the
 * scene objects, so tests that loop over cases call TearDownScene before they build again.
 */
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/prefab.h>
#include <engine/ui.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/save/PLX_SaveSystem.h"
#include "gameplay/combat/ChangePlayer.h"
#include "gameplay/combat/CombatComponentTypes.h"
#include "gameplay/combat/Damage.h"
#include "gameplay/combat/GunSelectionManager.h"
#include "gameplay/combat/PlayerAnimatorRefrence.h"
#include "gameplay/combat/TargetHandlers.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/HumanoidInventory.h"
#include "mediation/facade/Zentabi.h"
#include "support/prison_day_fixture.h"

using namespace VelmarGames::Pellux;
using engine::LogCapture;
using engine::LogLevel;
using Generic::GameState;
using Zerezevo_Zezezo::Player::GameLinks;
using Zerezevo_Zezezo::Player::HumanoidInventory;
using Zerezevo_Zezezo::Weapon::WeaponBase;
using ZentabiFacade = VelmarGames::Zentabi::Zentabi;

namespace {

// The frame counts in the tests depend on this value: 11 frames are 0.55 s, just over the half
// second between punches, and 48 frames are 2.4 s.
constexpr float kDt = 0.05f;

// A prison day with one live body carrying the player's Damage, the manager's panels and a
// few guns on the body, started at the first frame as in a scene.
struct CombatTest : testsupport::PrisonDayTest {
  // These are borrowed pointers to objects the world owns. They are valid only between Build and
  // TearDownScene, and a new Build assigns them again.
  PLX_GameController* gc = nullptr;
  DadoruZadiviGameManager* m = nullptr;
  engine::GameObject* body = nullptr;  // the character's root
  Damage* damage = nullptr;
  std::vector<WeaponBase*> guns;
  engine::GameObject* hud = nullptr;

  // savedGunsLocked holds one lock flag per gun in the save; gunsOnBody is how many gun models the
  // live body gets. The two are separate, so a test can have a gun in the save with no model to
  // hand over.
  void Build(std::vector<bool> savedGunsLocked = {}, int gunsOnBody = 0) {
    PrepareSave(2, savedGunsLocked, 1);

    engine::GameObject* controller = world.CreateObject("GameController");
    controller->SetTag("GameController");
    // Kept inactive while the interface, the players and the days are filled in, so the controller
    // is complete when it is switched on.
    controller->SetActive(false);
    gc = controller->AddComponent<PLX_GameController>();
    auto parts = BuildGamePlayInterface(world, *gc, engine::ui::UiOrientation::Landscape);
    gc->EnableBriefing = false;
    Zerezevo_Zezezo::Player::HumanoidDef def;
    def.name = "Inmate";
    body = Zerezevo_Zezezo::Player::BuildHumanoid(world, def);
    gc->Players.push_back({body, parts.touchControls});
    AddTimedDays(*gc, 3, 0, {false, false, false}, 2, 0);
    controller->SetActive(true);

    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    // Held back in the same way. The manager is switched on only after the controller, and after
    // its panels, player data and guns are assigned.
    holder->SetActive(false);
    m = holder->AddComponent<DadoruZadiviGameManager>();
    hud = world.CreateObject("PrisonHUD");
    // The panels start hidden, so a later Shown check can only pass if the code under test opened
    // them.
    m->RevivalPanel = Child("RevivalPanel", false);
    m->TaskPanel = Child("TaskPanel", false);
    m->EquipButton = Child("EquipButton", false);
    m->Fillbar = Child("HealthFill")->AddComponent<engine::ui::Image>();
    auto* core = body->GetComponent<DadoruZadiviGameManager::HumanoidCore>();
    PlayerRequiredData d;
    d.PlayersGameObject = body;
    d.AnimatorPlayers = core->body();
    d.PlayerCameraTarget = body;
    // Damage sits on the animated body and not on the character's root, so looking for it on the
    // root finds nothing.
    damage = core->body()->AddComponent<Damage>();
    m->PlayerDatas.push_back(d);
    Weapon_Manager w;
    for (int g = 0; g < gunsOnBody; ++g) {
      engine::GameObject* gun = Child("Gun " + std::to_string(g), false);
      // The same pointers go into guns and into the manager's weapon list in the same order, so
      // index 1 means the same gun in the shop, the save and the test.
      guns.push_back(gun->AddComponent<WeaponBase>());
      w.WeaponObject.push_back(guns.back());
    }
    m->_Weapon.push_back(w);
    holder->SetActive(true);
    world.Step(1, kDt);
  }

  // Hangs everything under the HUD object, so destroying that one root also removes all panels,
  // guns and shop widgets.
  engine::GameObject* Child(const std::string& name, bool active = true) {
    engine::GameObject* c = world.CreateObject(name, hud);
    c->SetActive(active);
    return c;
  }
  // A striking collider with `tag`.
  engine::Collider* Fist(const std::string& tag) {
    // The tests mostly pass this collider straight to OnTriggerEnter, so the tag decides the
    // result and the position does not matter.
    engine::GameObject* o = world.CreateObject("Fist " + tag);
    o->SetTag(tag);
    auto* c = o->AddComponent<engine::BoxCollider>();
    c->SetIsTrigger(true);
    return c;
  }
  // Removes the scene and the session so a case can build the next day.
  void TearDownScene() {
    // Collects the roots before destroying any, because destroying objects while walking the
    // world's own list would change it underneath the loop. Children go with their parents, so
    // destroying them separately would use dead pointers.
    std::vector<engine::GameObject*> roots;
    for (auto* o : world.AllObjects())
      if (!o->transform().parent()) roots.push_back(o);
    for (auto* o : roots)
      world.DestroyImmediate(o);
    guns.clear();
    gc = nullptr;
    m = nullptr;
    damage = nullptr;
    // Comes after the objects are destroyed, since components may still touch the shared links as
    // they go, as the iron rod's holder does when it clears its own.
    ResetStatics();
    PLXSettings::SetInstance(PLXSettings{});
    LevelLinks::Reset();
    GameLinks::Reset();
    ZentabiFacade::ClearStaticEvents();
    // The time scale belongs to the world and not to the scene, so a change left by a paused case
    // would otherwise slow or stop the next one.
    world.SetTimeScale(1);
  }
  // An empty handle counts as hidden. Only the object's own flag is read, so a panel can be shown
  // by this test even under an inactive parent.
  bool Shown(const engine::Handle<engine::GameObject>& o) { return o && o->activeSelf(); }
  // Punches until the player is down.
  void KnockDown() {
    // From 100 health at 10 a punch, ten punches are enough. The limit of 20 ends the loop if
    // punches stop counting, and the caller's own check then fails.
    engine::Collider* fist = Fist("EnemyPunchCollider");
    for (int i = 0; i < 20 && !damage->IsDown(); ++i) {
      damage->OnTriggerEnter(*fist);
      world.Step(11, kDt);  // past the half-second between punches
    }
  }
};

// ----------------------------------------------------------------------------- punches

TEST_F(CombatTest, AnEnemyPunchCostsItsDamageOncePerHalfSecond) {
  Build();
  engine::Collider* fist = Fist("EnemyPunchCollider");
  engine::Collider* other = Fist("PunchCollider");
  EXPECT_FLOAT_EQ(damage->currenthealth, 100);
  // The two enemy contacts at time 0 cost 10 together, leaving 90. At 4 frames, 0.2 s, another is
  // still ignored. After 8 more, 0.6 s in all, the next one counts and leaves 80.
  damage->OnTriggerEnter(*fist);
  damage->OnTriggerEnter(*fist);   // the second fist lands in the same half second
  damage->OnTriggerEnter(*other);  // the player's own fists do not hurt the player
  EXPECT_FLOAT_EQ(damage->currenthealth, 90);
  EXPECT_FLOAT_EQ(m->Fillbar->fillAmount(), 0.9f);
  world.Step(4, kDt);
  damage->OnTriggerEnter(*fist);
  EXPECT_FLOAT_EQ(damage->currenthealth, 90);
  world.Step(8, kDt);
  damage->OnTriggerEnter(*fist);
  EXPECT_FLOAT_EQ(damage->currenthealth, 80);
}

TEST_F(CombatTest, APunchThroughThePhysicsStepLandsOnce) {
  Build();
  auto* core = body->GetComponent<DadoruZadiviGameManager::HumanoidCore>();
  engine::GameObject* fist = world.CreateObject("Guard fist");
  fist->SetTag("EnemyPunchCollider");
  // Placed inside the standing body, so the physics step itself reports the contact. The fist
  // stays there for all 5 frames, and remaining in touch must not count as a new punch.
  fist->transform().SetPosition(core->body()->transform().position() + engine::Vec3{0, 1, 0});
  auto* box = fist->AddComponent<engine::BoxCollider>();
  box->SetIsTrigger(true);
  world.Step(5, kDt);
  EXPECT_FLOAT_EQ(damage->currenthealth, 90);
}

// ----------------------------------------------------------------------------- the fall

TEST_F(CombatTest, ADownedPlayerIsRevivedByAVideoOrLosesTheDay) {
  // The answer receives the fixture because m is replaced by each Build, so it has to be looked up
  // when the answer runs.
  struct Case {
    const char* name;
    std::function<void(CombatTest&)> answer;
    bool revived;
    GameState state;
  };
  const Case cases[] = {
      {"accepted and the video completes",
       [](CombatTest& t) {
         t.m->showrewardedvideonrevival();
         // Raising the event by hand stands for the end of a video. In the second case it comes
         // after CloseGame, when the day is already lost, and must no longer revive anyone.
         ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
       },
       true, GameState::GameResumed},
      {"declined, then a late video completes",
       [](CombatTest& t) {
         t.m->showrewardedvideonrevival();
         t.m->CloseGame();
         ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
       },
       false, GameState::GameLoose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    KnockDown();
    ASSERT_TRUE(damage->IsDown());
    EXPECT_TRUE(Shown(m->RevivalPanel));
    EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
    EXPECT_TRUE(m->IsPlayerDown());
    // Punches on the fallen body change nothing and open nothing again.
    const float downHealth = damage->currenthealth;
    engine::Collider* fist = Fist("EnemyPunchCollider");
    world.Step(11, kDt);
    damage->OnTriggerEnter(*fist);
    damage->ApplyPunch();  // a hit that does not wait for the fist's half second
    EXPECT_FLOAT_EQ(damage->currenthealth, downHealth);

    // Read just before the answer, so that any coins spent or granted by the revival itself would
    // show up.
    const int coins = save().Coins;
    c.answer(*this);
    EXPECT_EQ(gm().CurrentGameState, c.state);
    EXPECT_FALSE(Shown(m->RevivalPanel));
    EXPECT_EQ(save().Coins, coins);  // a revival is never paid in coins
    EXPECT_EQ(damage->IsDown(), !c.revived);
    if (c.revived) {
      EXPECT_FLOAT_EQ(damage->currenthealth, 100);
      EXPECT_FLOAT_EQ(damage->maxhealth, 100);
      // Safe until 2.5 s after the first contact, then damageable again.
      damage->OnTriggerEnter(*fist);
      // The protection runs from the first contact. At 40 frames, 2.0 s, a punch still does
      // nothing, and it must not restart the time either: 12 frames later, at 2.6 s, the
      // protection is over and the next punch costs 10.
      world.Step(40, kDt);
      damage->OnTriggerEnter(*fist);
      EXPECT_FLOAT_EQ(damage->currenthealth, 100);
      world.Step(12, kDt);
      EXPECT_FALSE(m->isrevive);
      damage->OnTriggerEnter(*fist);
      EXPECT_FLOAT_EQ(damage->currenthealth, 90);
      // A second fall is offered revival again.
      KnockDown();
      EXPECT_TRUE(Shown(m->RevivalPanel));
    } else {
      // Declining is final: the flag is set, later punches change nothing and the day's result is
      // latched, so neither a late video nor a hit can reopen it.
      EXPECT_TRUE(m->isclosegametrue);
      world.Step(11, kDt);
      damage->OnTriggerEnter(*fist);  // play runs on behind the result: still no damage
      EXPECT_FLOAT_EQ(damage->currenthealth, downHealth);
      EXPECT_TRUE(gc->IsResultLatched());
    }
    // Must run before the next Build, or there would be two controllers and two managers in the
    // world.
    TearDownScene();
  }
}

TEST_F(CombatTest, TheDeathEventOfAKilledGuardFiresOnceAfterTwoAndAHalfSeconds) {
  Build();
  engine::GameObject* guard = world.CreateObject("Npc");
  auto* d = guard->AddComponent<Damage>();
  int fired = 0;
  d->Deathevent.Subscribe([&] { ++fired; });
  // The link is a replaceable function and empty until something installs it. Calling it empty
  // would throw, so the test stops here if it is not set.
  ASSERT_TRUE(GameLinks::Get().callObjectiveComplete);
  EXPECT_TRUE(GameLinks::Get().callObjectiveComplete(*guard));
  EXPECT_TRUE(GameLinks::Get().callObjectiveComplete(*guard));  // reported twice: fires once
  // 48 frames are 2.4 s, just short of the delay; 4 more make 2.6 s. The further 3 s would catch a
  // second event from the repeated report.
  world.Step(48, kDt);
  EXPECT_EQ(fired, 0);
  world.Step(4, kDt);
  EXPECT_EQ(fired, 1);
  world.Step(60, kDt);
  EXPECT_EQ(fired, 1);
  engine::GameObject* plain = world.CreateObject("Npc");
  // This object has no Damage to take the report, and false tells the caller so.
  EXPECT_FALSE(GameLinks::Get().callObjectiveComplete(*plain));
}

// ----------------------------------------------------------------------------- gun shop

struct ShopParts {
  GunSelectionManager* shop = nullptr;
  // The three lists run in parallel, indexed by gun, so entry i in each belongs to the same card.
  std::vector<engine::GameObject*> locks, selected, unselected;
  engine::ui::Text* priceText = nullptr;  // on the first card's lock overlay
};

struct ShopTest : CombatTest {
  // Builds the panel with one card per price and shows it. Build has to run first, because the
  // widgets hang under its HUD and the shop works on its manager and save.
  ShopParts BuildShop(std::vector<int> prices) {
    CombatTest& t = *this;
    ShopParts p;
    engine::GameObject* panel = t.Child("GunSelectionPanel");
    // Switched off before the shop is added and on again when all cards exist, so the first card
    // is drawn from complete data.
    panel->SetActive(false);
    p.shop = panel->AddComponent<GunSelectionManager>();
    p.shop->gunNameText = t.Child("GunName")->AddComponent<engine::ui::Text>();
    p.shop->reloadText = t.Child("ReloadText")->AddComponent<engine::ui::Text>();
    p.shop->powerFillSlider = t.Child("PowerFill")->AddComponent<engine::ui::Image>();
    p.shop->nextButton = t.Child("NextButton")->AddComponent<engine::ui::Button>();
    p.shop->previousButton = t.Child("PreviousButton")->AddComponent<engine::ui::Button>();
    p.shop->selectButton = t.Child("SelectButton")->AddComponent<engine::ui::Button>();
    for (size_t i = 0; i < prices.size(); ++i) {
      WeaponAtributes a;
      a.name = "Gun " + std::to_string(i);
      a.price = prices[i];
      a.reloadTime = 1.5f;
      // Makes each gun's bar different, so a test can tell which card is shown: gun 0 fills 0.25,
      // gun 2 fills 0.75.
      a.powerFill = 0.25f * float(i + 1);
      p.locks.push_back(t.Child("Lock " + std::to_string(i)));
      // The padlock carries no text and comes before the price, so the shop has to search the
      // overlay for its text and cannot just take the first child.
      world.CreateObject("Padlock", p.locks.back());
      auto* price = world.CreateObject("Price", p.locks.back())->AddComponent<engine::ui::Text>();
      if (i == 0) p.priceText = price;
      p.selected.push_back(t.Child("Selected " + std::to_string(i)));
      p.unselected.push_back(t.Child("Unselected " + std::to_string(i)));
      a.LockOverLay = p.locks.back();
      a.SelectedOverLay = p.selected.back();
      a.UnSlectedOverlay = p.unselected.back();
      p.shop->Atributes.push_back(a);
    }
    panel->SetActive(true);
    world.Step(1, kDt);
    return p;
  }
};

TEST_F(ShopTest, TheGunShopSellsALockedGunOnlyForEnoughCoins) {
  struct Case {
    const char* name;
    bool locked;
    int coins, price;
    bool gunOnBody;  // the body has a model for the gun
    int coinsAfter;
    bool carried, unlockedAfter;
  };
  // The first two rows sit on either side of the limit: 300 coins buy a gun for 300 and leave 0,
  // while 299 buy nothing. The last row has coins to spare but no model, so nothing may be charged
  // or unlocked.
  const Case cases[] = {
      {"exactly the price", true, 300, 300, true, 0, true, true},
      {"one coin too few", true, 299, 300, true, 299, false, false},
      {"already unlocked", false, 50, 300, true, 50, true, true},
      {"no gun model to hand over", true, 500, 300, false, 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gun 1 is the one on sale. With only one model on the body, index 1 has no weapon behind it,
    // which gives the missing model row.
    Build({true, c.locked}, c.gunOnBody ? 2 : 1);
    // Set after Build, because Build prepares the save and would overwrite an earlier balance.
    save().Coins = c.coins;
    ShopParts p = BuildShop({100, c.price});
    p.shop->nextButton->onClick.Invoke();
    ASSERT_EQ(p.shop->currentIndex, 1);
    LogCapture cap;
    p.shop->selectButton->onClick.Invoke();
    // In the first row the gun is unlocked by now and the balance is 0, so a second sale would
    // show in the coins and a second hand-over in the weapon count.
    p.shop->SelectGun();  // a second press never sells or adds the gun again
    auto* inventory = body->GetComponent<HumanoidInventory>();
    EXPECT_EQ(save().Coins, c.coinsAfter);
    EXPECT_EQ(!save().PlayersWeaponData[1].isLocked, c.unlockedAfter);
    EXPECT_EQ(inventory->WeaponCount(), c.carried ? 1 : 0);
    if (c.carried) {
      EXPECT_EQ(inventory->WeaponAt(0), guns[1]);
      // The weapon must be tied to the body that carries it as well as listed in the inventory.
      EXPECT_EQ(guns[1]->humanoidCore.Get(),
                body->GetComponent<DadoruZadiviGameManager::HumanoidCore>());
    }
    EXPECT_EQ(Shown(m->EquipButton), c.carried);
    // The panel closes only when a gun was handed over. After a refusal it stays open so the
    // player can choose another.
    EXPECT_EQ(p.shop->gameObject().activeSelf(), !c.carried);
    EXPECT_EQ(m->SelectedWeaponIndex, 1);  // the selection moves whatever was bought
    if (!c.gunOnBody) {
      EXPECT_TRUE(cap.Contains(LogLevel::Warning, "missing on the live body"));
    }
    // True only for the row that buys at exactly the price, which is why the stored balance can be
    // checked against a plain 0.
    if (c.unlockedAfter && c.locked) {
      // Saved at once: the stored record already has the gun and the balance.
      auto live = std::move(SaveData::Instance);
      // A blank record takes the place of the live one, so whatever LoadProgress fills in must
      // come from storage. The live record is put back afterwards, because the rest of the test
      // and the teardown go on using it.
      SaveData::Instance = std::make_unique<SaveData>();
      PLX_SaveSystem::LoadProgress();
      EXPECT_EQ(save().Coins, 0);
      ASSERT_EQ(save().PlayersWeaponData.size(), 2u);
      EXPECT_FALSE(save().PlayersWeaponData[1].isLocked);
      SaveData::Instance = std::move(live);
    }
    TearDownScene();
  }
}

TEST_F(ShopTest, TheShopPagesRoundAndShowsTheCard) {
  Build({true, false, false}, 3);
  ShopParts p = BuildShop({250, 0, 0});
  EXPECT_EQ(p.shop->gunNameText->text, "Gun 0");
  EXPECT_EQ(p.shop->reloadText->text, "Reload Time: 1.5s");
  // A locked card shows only the lock overlay. Both the selected and the unselected mark have to
  // be hidden, not just one of them.
  EXPECT_TRUE(p.locks[0]->activeSelf());
  EXPECT_FALSE(p.selected[0]->activeSelf());
  EXPECT_FALSE(p.unselected[0]->activeSelf());
  EXPECT_EQ(p.priceText->text, "$ 250");
  // Stepping back from index 0 wraps to the last of the three guns, index 2, and ShowNextGun below
  // wraps from 2 to 0 again.
  p.shop->previousButton->onClick.Invoke();
  EXPECT_EQ(p.shop->currentIndex, 2);
  EXPECT_EQ(p.shop->gunNameText->text, "Gun 2");
  EXPECT_FLOAT_EQ(p.shop->powerFillSlider->fillAmount(), 0.75f);
  EXPECT_FALSE(p.locks[2]->activeSelf());
  // Gun 2 is unlocked but not the chosen one, so of its three overlays the unselected mark is the
  // one to show.
  EXPECT_TRUE(p.unselected[2]->activeSelf());
  p.shop->ShowNextGun();
  EXPECT_EQ(p.shop->currentIndex, 0);
}

// ----------------------------------------------------------------------------- uniform

TEST_F(CombatTest, WalkingIntoTheUniformSwapsTheBodyOnceAndCountsTheObjective) {
  Build({}, 2);
  engine::GameObject* guardBody = Zerezevo_Zezezo::Player::BuildHumanoid(world, {});
  // The guard body waits hidden, and the change has to show it and hide the old one, so that a
  // single body is live at a time.
  guardBody->SetActive(false);
  PlayerRequiredpoliceData police;
  police._PlayersGameObject = guardBody;
  police._AnimatorPlayers = guardBody;
  police._PlayerCameraTarget = guardBody;
  engine::GameObject* guardGun = Child("Guard gun", false);
  // One gun comes with the uniform, while the player has two slots. Slot 0 is replaced and slot 1
  // keeps the old gun, as checked below.
  police._WeaponObject.push_back(guardGun->AddComponent<WeaponBase>());
  m->PlayerDatas[0].policeData.push_back(police);

  engine::GameObject* locker = world.CreateObject("Uniform locker");
  auto* change = locker->AddComponent<ChangePlayer>();
  engine::Collider* walker = Fist("Player");
  engine::Collider* stranger = Fist("NPC");
  // Only the difference from this value is compared, so objectives counted during the build do not
  // matter.
  const int completed = gc->CompletedObjectives;
  change->OnTriggerEnter(*stranger);
  EXPECT_FALSE(change->Changed());
  change->OnTriggerEnter(*walker);
  // The second contact must neither swap again nor count another objective; the difference below
  // stays 1.
  change->OnTriggerEnter(*walker);  // the new body walks in too
  EXPECT_FALSE(body->activeSelf());
  EXPECT_TRUE(guardBody->activeSelf());
  EXPECT_EQ(m->LivePlayersGameObject(), guardBody);
  EXPECT_EQ(m->_Weapon[0].WeaponObject[0].Get(), police._WeaponObject[0].Get());
  EXPECT_EQ(m->_Weapon[0].WeaponObject[1].Get(), guns[1]);
  EXPECT_EQ(gc->CompletedObjectives - completed, 1);

  engine::GameObject* other = world.CreateObject("Bad locker");
  auto* bad = other->AddComponent<ChangePlayer>();
  // Only one uniform was added, so index 3 is out of range. Change must warn and return without
  // touching the body or the objective count.
  bad->index = 3;
  LogCapture cap;
  bad->Change();
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no uniform 3"));
  EXPECT_EQ(gc->CompletedObjectives - completed, 1);
}

// ----------------------------------------------------------------------------- iron rod

TEST_F(CombatTest, TheIronRodTogglesAndGoesAwayAtTheEndOfASwing) {
  Build();
  engine::GameObject* rod = Child("IronRod", false);
  auto* box = rod->AddComponent<engine::BoxCollider>();
  box->SetEnabled(false);
  // Handed to the manager before the component's first frame, because IronRodStick is expected to
  // point at it after that frame.
  m->PlayerDatas[0].SwardObject = rod;
  engine::GameObject* holder = world.CreateObject("PlayerAnimatorRefrence");
  auto* r = holder->AddComponent<PlayerAnimatorRefrence>();
  world.Step(1, kDt);
  ASSERT_EQ(PlayerAnimatorRefrence::Instance.Get(), r);
  EXPECT_EQ(r->IronRodStick.Get(), rod);

  r->IronRodHit();
  EXPECT_TRUE(rod->activeSelf());
  EXPECT_TRUE(GameLinks::Get().ispicked());
  // Drawing the rod does not make it strike. The collider is enabled separately through this link
  // and must be off again when the swing ends.
  GameLinks::Get().enableIronRodCollider();
  EXPECT_TRUE(box->enabled());
  // The swing's event reaches the rod through the body's animator object.
  auto* core = body->GetComponent<DadoruZadiviGameManager::HumanoidCore>();
  int receivers = 0;
  // Sends the message to each component on the animator's object that knows it. Exactly one may
  // answer, or one swing's end would be handled twice.
  for (const auto& c : core->body()->components())
    if (c->HasMethod("IronHit") && c->SendMessage("IronHit")) ++receivers;
  EXPECT_EQ(receivers, 1);
  EXPECT_FALSE(rod->activeSelf());
  EXPECT_FALSE(box->enabled());
  EXPECT_FALSE(r->ispicked);
  EXPECT_TRUE(r->ispressed);  // the toggle keeps its state: the next press puts it away
  // The swing's end cleared ispicked but not ispressed, so this second press only brings the
  // toggle back to off and the rod stays hidden. It takes the third press to draw it again.
  r->IronRodHit();
  EXPECT_FALSE(r->ispicked);
  EXPECT_FALSE(rod->activeSelf());
  r->IronRodHit();
  EXPECT_TRUE(r->ispicked);

  // The link calls into this component, so it has to be emptied when the component goes. Otherwise
  // the next ispicked call would reach a destroyed object.
  world.DestroyImmediate(holder);
  EXPECT_FALSE(GameLinks::Get().ispicked);
}

// ----------------------------------------------------------------------------- footprints

TEST_F(CombatTest, TheFootprintTrailLightsUpStepByStep) {
  engine::GameObject* trail = world.CreateObject("Trail");
  // The prints are added while the trail is inactive, so FootSteps finds all five when it is
  // switched on.
  trail->SetActive(false);
  std::vector<engine::GameObject*> prints;
  for (int i = 0; i < 5; ++i)
    prints.push_back(world.CreateObject("Print " + std::to_string(i), trail));
  trail->AddComponent<FootSteps>();
  auto shown = [&] {
    int n = 0;
    for (auto* p : prints)
      n += p->activeSelf() ? 1 : 0;
    return n;
  };
  trail->SetActive(true);
  // Checked without any step in between: the first print has to appear on activation and not one
  // frame later.
  EXPECT_EQ(shown(), 1);
  EXPECT_TRUE(prints[0]->activeSelf());
  // 0.1 s frames: print k (0-based) shows at 0.4 k s.
  struct Step {
    int frames;
    int shown;
  };
  // The running totals are 3, 4, 16, 19, 20, 39 and 40 frames. The second print comes at 0.4 s and
  // the fifth at 1.6 s. All go dark at 2.0 s, stay dark for 2 s, and the first returns at 4.0 s.
  const Step steps[] = {{3, 1}, {1, 2}, {12, 5}, {3, 5}, {1, 0}, {19, 0}, {1, 1}};
  int t = 0;
  for (const Step& s : steps) {
    t += s.frames;
    SCOPED_TRACE(t);
    world.Step(s.frames, 0.1f);
    EXPECT_EQ(shown(), s.shown);
  }
  // Switching off and on must drop the old progress and any pending step, so the trail does not
  // resume from the middle.
  trail->SetActive(false);
  trail->SetActive(true);
  EXPECT_EQ(shown(), 1);  // starts again from the first print

  engine::GameObject* empty = world.CreateObject("Empty trail");
  LogCapture cap;
  empty->AddComponent<FootSteps>();
  world.Step(2, 0.1f);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "has no footprints"));
}

TEST_F(CombatTest, ALayoutBuildsTheCombatComponentsWithTheirFields) {
  // Without this the type names in the layout could not be matched to the combat components.
  RegisterCombatComponentTypes();
  const char* layout = R"({"name": "Body", "components": [
      {"type": "Damage", "maxhealth": 150, "demage": 25},
      {"type": "ChangePlayer", "index": 1}, {"type": "FootSteps"}]})";
  auto description = engine::json::Json::parse(layout);
  LogCapture cap;
  engine::GameObject* o = engine::Instantiate(world, description);
  ASSERT_NE(o, nullptr);
  world.Step(1, kDt);
  auto* d = o->GetComponent<Damage>();
  ASSERT_NE(d, nullptr);
  // Health is filled from maxhealth, so the layout's 150 has to be applied first. A value filled
  // in too early would show the component's default instead.
  EXPECT_FLOAT_EQ(d->currenthealth, 150);  // full health before the first frame
  EXPECT_FLOAT_EQ(d->demage, 25);
  ASSERT_NE(o->GetComponent<ChangePlayer>(), nullptr);
  EXPECT_EQ(o->GetComponent<ChangePlayer>()->index, 1);
  // The layout gives FootSteps no children, so its warning is the sign that this component was
  // built and started as well.
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "has no footprints"));
}

}  // namespace
