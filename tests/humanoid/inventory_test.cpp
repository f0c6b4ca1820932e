// Inventory, equipment and pickups: carried guns and items, the two pickup paths, the bob and
// spin of a pickup, and what bad entries fall back to.
#include <engine/audio.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/resources.h>

#include <cmath>
#include <memory>

#include "humanoid/core/Helpers.h"
#include "humanoid/core/ItemPickup.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using engine::LogLevel;
using Zerezevo_Zezezo::Core::ItemPickup;
using Zerezevo_Zezezo::Core::Scriptables::InventoryDatabase;
using Zerezevo_Zezezo::Core::Scriptables::ItemType;
using Zerezevo_Zezezo::Weapon::WeaponBase;
using Zerezevo_Zezezo::Weapon::WeaponEffect;

/// A yard where characters are named "Npc" with health, as pickups need, and items come from
/// the shipped list and prefabs.
class InventoryYard : public YardTest {
 protected:
  InventoryYard() {
    // The path comes first because the item list and the prefabs are loaded from it.
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
    engine::RegisterAnimationComponentTypes();
    engine::RegisterAudioComponentTypes();
    Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
    // Clearing the current list drops one set by an earlier test; the next call to Current then
    // gives the shipped items.
    InventoryDatabase::SetCurrent(nullptr);
  }
  // Two tests install a list of their own, and it is global, so it must not outlive the fixture.
  ~InventoryYard() override { InventoryDatabase::SetCurrent(nullptr); }

  HumanoidParts Character(Vec3 at = {0, 0.05f, 0},
                          HumanoidCore::Type type = HumanoidCore::Type::Npc,
                          const char* name = "Npc") {
    HumanoidDef def;
    def.name = name;
    def.position = at;
    def.type = type;
    def.withHealth = true;
    HumanoidParts p = BuildHumanoidParts(world, def);
    // The tag goes on the body while the name is on the root: a pickup looks at both, as the table
    // of who may take one shows.
    p.body->SetTag("Player");
    // The fixture's `parts` and `core` follow the newest character, so Walk drives that one. Tests
    // that spawn several must use the returned parts to reach an earlier one.
    parts = p;
    core = p.core;
    return p;
  }
  HumanoidInventory& Inv(const HumanoidParts& p) { return *p.core->humanoidInventory.Get(); }

  /// A gun lying in the yard; its clip fills when it starts.
  WeaponBase* Gun(const char* weaponName, int clip = 12, int reserve = 24, Vec3 at = {5, 1, 5}) {
    engine::GameObject* o = world.CreateObject(std::string(weaponName) + "Gun");
    o->transform().SetPosition(at);
    // The gun's `mesh` is read by later tests to see whether it is drawn or put away.
    world.CreateObject("Mesh", o);
    world.CreateObject("Barrel", o)->transform().SetLocalPosition({0, 0, 0.3f});
    auto* w = o->AddComponent<WeaponBase>();
    // Settings are written before the gun's first frame, because its start fills the clip from
    // `maxInClipBullets`. Tests that count bullets must run the yard before reading `currentAmmo`.
    w->weaponSettings.weapon = weaponName;
    w->weaponSettings.maxInClipBullets = clip;
    w->weaponSettings.reloadBullets = reserve;
    w->weaponSettings.recoil = 0;
    return w;
  }

  ItemPickup* Pickup(const char* prefab, Vec3 at) {
    engine::GameObject* o =
        engine::Instantiate(world, *engine::Resources::LoadJson(prefab, true), at, {});
    // Null both when the prefab could not be built and when it has no ItemPickup, so callers that
    // assert on the pointer cover both.
    return o ? o->GetComponent<ItemPickup>() : nullptr;
  }

  /// Walks the character along +z for `seconds`.
  void Walk(float seconds) {
    core->moveAxis = {0, 0, 1};
    core->yAxis = 1;
    Run(seconds);
    // The axes hold their value until changed, so without this the character would go on walking
    // through every later Run.
    core->moveAxis = {};
    core->yAxis = 0;
  }
};

TEST_F(InventoryYard, AGunAlreadyCarriedAddsItsAmmunitionOnce) {
  struct Case {
    const char* name;
    // Each number is an index into `guns` below, in the order the guns are handed over.
    std::vector<int> adds;  // 0 the carried pistol, 1 a second pistol, 2 a rifle
    int count;
    int reserve;        // of slot 0
    int secondReserve;  // left in the second pistol
  };
  const Case cases[] = {
      {"the same pistol twice", {0, 0}, 1, 24, 24},
      {"the same pistol on every press", {0, 0, 0, 0}, 1, 24, 24},
      {"a second pistol gives clip and reserve", {0, 1}, 1, 24 + 12 + 24, 0},
      {"the second pistol twice gives them once", {0, 1, 1}, 1, 24 + 12 + 24, 0},
      {"a rifle takes its own slot", {0, 2, 2}, 2, 24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts p = Character();
    WeaponBase* guns[] = {Gun("Pistol"), Gun("Pistol"), Gun("Rifle", 30, 60)};
    // Without these frames the clips would be unfilled and the second pistol would hand over too
    // little.
    Run(0.05f);  // the guns start: clips full
    for (int g : c.adds)
      Inv(p).AddWeapon(guns[g]);
    EXPECT_EQ(Inv(p).WeaponCount(), c.count);
    // A second pistol turns its 12 loaded and 24 spare bullets into reserve: 24 + 12 + 24 = 60. It
    // is left with none, so adding it again adds 0.
    EXPECT_EQ(Inv(p).WeaponAt(0)->weaponSettings.reloadBullets, c.reserve);
    // The carried clip stays at 12; ammunition from another gun goes to the reserve and does not
    // load the gun.
    EXPECT_EQ(Inv(p).WeaponAt(0)->weaponSettings.currentAmmo, 12);
    EXPECT_EQ(guns[1]->weaponSettings.reloadBullets, c.secondReserve);
    // The second pistol is emptied, not switched off: it stays active in the scene whether or not
    // it was handed over.
    EXPECT_TRUE(guns[1]->gameObject().activeSelf());
  }
}

TEST_F(InventoryYard, AddSwitchAndDropFollowTheSelectedGun) {
  HumanoidParts p = Character();
  auto* equipment = p.root->AddComponent<HumanoidEquipment>();
  WeaponBase* pistol = Gun("Pistol");
  WeaponBase* rifle = Gun("Rifle", 30, 60);
  Run(0.05f);
  // One gun goes in through each of the two calls, and the loop below expects the same parent,
  // owner and hidden mesh from both.
  Inv(p).AddWeaponForPlayer(pistol);
  Inv(p).AddWeapon(rifle);
  for (WeaponBase* w : {pistol, rifle}) {
    EXPECT_EQ(w->transform().parent(), &core->aimHelper->transform());
    EXPECT_EQ(w->humanoidCore.Get(), core);
    EXPECT_FALSE(w->mesh->activeSelf());  // put away until drawn
  }

  // Slots count from 0, so 1 is the rifle that was added second.
  equipment->UseEquipment(1);
  Run(0.8f);  // the whole switch
  EXPECT_EQ(equipment->weaponSlot, 1);
  EXPECT_TRUE(core->equippedWeapon);
  EXPECT_EQ(core->GetCurrentWeapon(), rifle);
  EXPECT_TRUE(rifle->mesh->activeSelf());

  // The pistol below moves out: the drawn rifle keeps being the selected gun.
  ASSERT_TRUE(Inv(p).DropWeapon(0));
  // Removing slot 0 moves the rifle from index 1 to 0. The selected index has to move with it, or
  // it would point past the end of the list.
  EXPECT_EQ(core->currentWeaponID, 0);
  EXPECT_EQ(core->GetCurrentWeapon(), rifle);
  EXPECT_TRUE(core->equippedWeapon);
  // A dropped gun returns to the top of the scene and forgets its owner, so it no longer follows
  // the character.
  EXPECT_EQ(pistol->transform().parent(), nullptr);
  EXPECT_EQ(pistol->humanoidCore.Get(), nullptr);

  // Dropping the drawn gun holsters first, then it falls with its own body.
  const float heldAt = rifle->transform().position().y;
  // The same index again, but now it is the rifle, which moved down when the pistol left.
  ASSERT_TRUE(Inv(p).DropWeapon(0));
  EXPECT_FALSE(core->equippedWeapon);
  EXPECT_EQ(core->GetCurrentWeapon(), nullptr);
  auto* body = rifle->GetComponent<engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->isKinematic());
  Run(0.3f);
  // In 0.3 seconds a free fall at 9.81 covers about 0.44, so a drop of 0.1 is clear of noise
  // without depending on the exact step.
  EXPECT_LT(rifle->transform().position().y, heldAt - 0.1f);

  // Picked up again it rides with the hand.
  Inv(p).AddWeapon(rifle);
  // This is the same body that the drop used; it must be kinematic again, or gravity would pull
  // the gun out of the hand.
  EXPECT_TRUE(body->isKinematic());
  EXPECT_EQ(Inv(p).WeaponCount(), 1);
}

TEST_F(InventoryYard, AnEmptyInventoryDrawsNothing) {
  HumanoidParts p = Character();
  auto* equipment = p.root->AddComponent<HumanoidEquipment>();
  Run(0.1f);
  engine::LogCapture cap;
  // The equipment, the slot switch and the toggle are three separate ways to draw a gun, and each
  // has to cope with an empty list.
  equipment->UseEquipment(0);
  core->SwitchWeapon(0);
  core->EquipWeaponToggle();
  Run(0.8f);
  EXPECT_FALSE(core->equippedWeapon);
  EXPECT_EQ(core->GetCurrentWeapon(), nullptr);
  EXPECT_EQ(equipment->weaponSlot, 0);
  // Dropping and removing report failure by returning false, so a caller can tell that nothing
  // left the inventory.
  EXPECT_FALSE(Inv(p).DropWeapon(0));
  EXPECT_FALSE(Inv(p).RemoveItem(0));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no weapon in slot 0"));
  // A negative slot gets a different warning from an empty one: it can never hold a gun, while
  // slot 0 just has none yet.
  equipment->UseEquipment(-1);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "weapon slot -1 does not exist"));
}

TEST_F(InventoryYard, WalkingIntoAHealthPackHealsOnce) {
  HumanoidParts p = Character();
  ItemPickup* pack = Pickup("Items/HealthPack", {0, 0.6f, 2});
  ASSERT_NE(pack, nullptr);
  // The pack and the character need some frames to start and settle before health is changed and
  // the walk begins.
  Run(0.3f);
  p.health->SetHealth(50);
  Walk(1.5f);
  EXPECT_EQ(p.health->GetHealth(), 75);  // the shipped pack restores 25
  // On this path the pickup switches itself, its collider and its particles off instead of
  // destroying the object.
  EXPECT_FALSE(pack->enabled());
  EXPECT_FALSE(pack->boxCollider->enabled());
  EXPECT_FALSE(pack->particleEffect->isPlaying());
  EXPECT_FALSE(pack->gameObject().IsDestroyRequested());  // the object stays
  // The walk goes on for another second to show that the spent pack does not heal again; 75 would
  // become 100 if it did.
  Walk(1.0f);
  EXPECT_EQ(p.health->GetHealth(), 75);
}

TEST_F(InventoryYard, AWeaponPickupGivesAGunThatShoots) {
  HumanoidParts p = Character();
  ItemPickup* pickup = Pickup("Items/PistolPickup", {0, 0.6f, 2});
  ASSERT_NE(pickup, nullptr);
  Run(0.3f);
  // Read after the first frames because the pickup makes its gun from a prefab; the same object
  // must later turn up in the inventory.
  WeaponBase* gun = pickup->weaponBase.Get();
  ASSERT_NE(gun, nullptr);
  Walk(1.5f);
  ASSERT_EQ(Inv(p).WeaponCount(), 1);
  EXPECT_EQ(Inv(p).WeaponAt(0), gun);
  EXPECT_EQ(gun->humanoidCore.Get(), core);
  EXPECT_TRUE(gun->transform().IsChildOf(core->aimHelper->transform()));
  EXPECT_FALSE(pickup->enabled());

  Run(0.3f);
  // Adding a gun does not draw it, so it is selected and aimed first, with half a second for the
  // switch to finish.
  core->SwitchWeapon(0);
  core->SetAim(true);
  Run(0.5f);
  ASSERT_TRUE(core->equippedWeapon);
  // The clip is read just before the shot, so the check does not depend on the prefab's clip size.
  const int clip = gun->weaponSettings.currentAmmo;
  core->UseWeapon();
  Run(0.1f);
  // Exactly one bullet less: a single call must not keep firing during the frames that follow.
  EXPECT_EQ(gun->weaponSettings.currentAmmo, clip - 1);
}

TEST_F(InventoryYard, EachPathTakesAPickupUnderItsOwnLimit) {
  struct Case {
    const char* name;
    const char* prefab;
    bool characterPickup;  // through the character's HumanoidPickup, else the pickup's trigger
    int gunsCarried;
    int itemLimit;
    int health;   // after
    int items;    // after
    int weapons;  // after
    bool taken;
    // Only the character's own path destroys a used instant item; the same health pack taken by
    // its trigger stays behind, disabled.
    bool destroyed;  // an instant item used by the character goes
  };
  const Case cases[] = {
      {"health pack by its trigger, four guns", "Items/HealthPack", false, 4, 20, 65, 0, 4, true,
       false},
      {"health pack by the character, four guns", "Items/HealthPack", true, 4, 20, 65, 0, 4, true,
       true},
      {"medkit into the inventory", "Items/Medkit", true, 0, 20, 40, 1, 0, true, false},
      {"medkit with no room for items", "Items/Medkit", false, 0, 0, 40, 0, 0, false, false},
      {"pistol with four guns", "Items/PistolPickup", true, 4, 20, 40, 0, 4, false, false},
      {"pistol by the character", "Items/PistolPickup", true, 0, 20, 40, 0, 1, true, false},
  };
  float x = -20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the rows share one world, so each stands 6 units further along x, out of reach of the
    // characters and pickups of earlier rows.
    x += 6;
    HumanoidParts p = Character({x, 0.05f, 0});
    Inv(p).itemLimit = c.itemLimit;
    if (c.characterPickup) p.root->AddComponent<HumanoidPickup>();
    // The names differ, Gun0 to Gun3, because guns of one name would merge into a single slot and
    // the inventory would not be full.
    for (int i = 0; i < c.gunsCarried; ++i)
      Inv(p).AddWeapon(Gun(("Gun" + std::to_string(i)).c_str()));
    // A handle rather than a raw pointer, since one row destroys the pickup during the run; the
    // handle then tests false and can still be asked.
    engine::Handle<ItemPickup> item = Pickup(c.prefab, {x, 0.6f, 0.4f});
    ASSERT_TRUE(item);
    // Exactly one path is open in each row: the trigger is off when the character has a
    // HumanoidPickup, and on when it has none.
    item->automaticPickup = !c.characterPickup;
    // Starting from 40, the pack's 25 gives 65, so 40 in the table means that nothing was healed.
    p.health->SetHealth(40);
    Run(1.0f);
    EXPECT_EQ(p.health->GetHealth(), c.health);
    EXPECT_EQ(Inv(p).ItemCount(), c.items);
    EXPECT_EQ(Inv(p).WeaponCount(), c.weapons);
    EXPECT_EQ(!item, c.destroyed);
    // A pickup that was not taken must still be there and enabled. The first test keeps a
    // destroyed item from being read.
    EXPECT_EQ(item && item->enabled(), !c.taken);
  }
}

TEST_F(InventoryYard, BothPathsOnOnePickupGiveItOnce) {
  HumanoidParts p = Character();
  p.root->AddComponent<HumanoidPickup>();
  ItemPickup* medkit = Pickup("Items/Medkit", {0, 0.6f, 0.4f});
  // The shipped medkit has its trigger path on. Without that, only the character's path would run
  // and the single item would prove nothing.
  ASSERT_TRUE(medkit->automaticPickup);
  Run(1.0f);
  EXPECT_EQ(Inv(p).ItemCount(), 1);
  EXPECT_EQ(Inv(p).items[0].name, "Medkit");
}

TEST_F(InventoryYard, OnlyALiveCharacterNamedNpcTakesAPickup) {
  struct Case {
    const char* name;
    const char* rootName;
    const char* bodyTag;
    bool dead;
    bool walkAway;  // leaves the trigger before the pickup is asked for
    bool taken;
  };
  const Case cases[] = {
      {"a body tagged Player below Npc", "Npc", "Player", false, false, true},
      {"an untagged body", "Npc", "Untagged", false, false, false},
      {"a root not named Npc", "Inmate", "Player", false, false, false},
      {"a dead character", "Npc", "Player", true, false, false},
      {"a character that walked away", "Npc", "Player", false, true, false},
  };
  float x = -20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    x += 8;
    HumanoidParts p = Character({x, 0.05f, 0}, HumanoidCore::Type::Npc, c.rootName);
    // Replaces the "Player" tag that Character has just set.
    p.body->SetTag(c.bodyTag);
    ItemPickup* medkit = Pickup("Items/Medkit", {x, 0.6f, 0.4f});
    // With the trigger path off, nothing is taken until PickUpItem is called, so each row decides
    // the state at that moment.
    medkit->automaticPickup = false;
    // Gives the trigger time to notice the body standing in it; PickUpItem is told nothing about
    // who is asking.
    Run(0.5f);
    if (c.dead) p.health->Kill();
    if (c.walkAway) {
      p.body->transform().SetPosition({x, 0.05f, -4});
      // Physics has to step after the move for the pickup to learn that the body has left its
      // trigger.
      Run(0.2f);
    }
    medkit->PickUpItem();
    EXPECT_EQ(Inv(p).ItemCount(), c.taken ? 1 : 0);
    // A refused pickup stays enabled, so it can still be taken later by someone who qualifies.
    EXPECT_EQ(medkit->enabled(), !c.taken);
  }
}

TEST_F(InventoryYard, APickupBobsBetweenItsEndsAndSpins) {
  ItemPickup* pack = Pickup("Items/HealthPack", {0, 1, 0});
  // No one is near, but this keeps the test to the movement alone.
  pack->automaticPickup = false;
  const float dt = 0.02f;
  world.Step(1, dt);  // Start: the ends are 0.1 above and below
  EXPECT_NEAR(pack->top.y, 1.1f, 1e-5f);
  EXPECT_NEAR(pack->bottom.y, 0.9f, 1e-5f);
  // 105 steps of 0.02 make 2.1 seconds. At 0.5 per second one way between the ends takes 2, and
  // the 0.1 left over is worth about 0.01 of the 0.2 between them, within the 0.015 allowed.
  world.Step(104, dt);  // just past two seconds of bobbing at 0.5 per second
  EXPECT_NEAR(pack->transform().position().y, 0.9f, 0.015f);
  EXPECT_EQ(pack->direction, ItemPickup::Direction::Down);
  // Another 2 seconds is one whole way, so the pack is at the opposite end by the same margin.
  world.Step(100, dt);
  EXPECT_NEAR(pack->transform().position().y, 1.1f, 0.015f);
  EXPECT_EQ(pack->direction, ItemPickup::Direction::Up);
  // 25 degrees a second about local -y: 4.1 seconds turn 102.5 degrees.
  const Vec3 turned = pack->transform().rotation() * Vec3::Forward();
  const Vec3 expected = engine::Quat::AngleAxis(102.5f, {0, -1, 0}) * Vec3::Forward();
  // Comparing the turned forward vectors avoids the two signs a quaternion can have for one
  // rotation; 1e-3 allows about 2.6 degrees.
  EXPECT_NEAR(engine::Dot(turned, expected), 1.0f, 1e-3f);
}

TEST_F(InventoryYard, ATakenGunKeepsItsModelWhileTheRestOfThePickupHides) {
  struct Case {
    const char* name;
    bool meshOnGun;  // the pickup's renderer is the gun's own, else the pickup's
    bool hidden;
  };
  const Case cases[] = {{"the pickup's own mesh", false, true}, {"the gun's model", true, false}};
  float x = -10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    x += 8;
    // The returned parts are not needed, as Walk drives the newest character through the fixture's
    // `core`.
    Character({x, 0.05f, 0});
    ItemPickup* pickup = Pickup("Items/PistolPickup", {x, 0.6f, 2});
    // The gun has to exist before a renderer can be put on it, so the pickup gets its first frames
    // here.
    Run(0.1f);
    WeaponBase* gun = pickup->weaponBase.Get();
    ASSERT_NE(gun, nullptr);
    engine::GameObject& owner = c.meshOnGun ? gun->gameObject() : pickup->gameObject();
    auto* mesh = owner.AddComponent<engine::MeshRenderer>();
    // Assigned by hand after the start and before the walk, so the pickup hides or keeps exactly
    // this renderer when it is taken.
    pickup->meshRenderer = mesh;
    Walk(1.5f);
    EXPECT_FALSE(pickup->enabled());
    // A renderer on the gun goes on showing the weapon in the character's hand, so hiding it with
    // the pickup would make the gun invisible.
    EXPECT_EQ(mesh->enabled(), !c.hidden);
  }
}

TEST_F(InventoryYard, BadEntriesAreLoggedAndGiveNothing) {
  struct Case {
    const char* name;
    const char* json;
    const char* warning;
  };
  const Case cases[] = {
      {"an item id past the list",
       R"({"name": "Pack", "tag": "Item", "components": [
           {"type": "ItemPickup", "pickupType": 0, "inventoryId": 99, "automaticPickup": true},
           {"type": "WeaponPhysics", "rigidbody": false, "isTrigger": true}]})",
       "inventoryId 99 is not in the item list"},
      {"a negative item id",
       R"({"name": "Pack", "tag": "Item", "components": [
           {"type": "ItemPickup", "pickupType": 2, "inventoryId": -1, "automaticPickup": true},
           {"type": "WeaponPhysics", "rigidbody": false, "isTrigger": true}]})",
       "inventoryId -1 is not in the item list"},
      {"a missing gun prefab",
       R"({"name": "Crate", "tag": "Item", "components": [
           {"type": "ItemPickup", "pickupType": 1, "weaponPrefab": "Weapons/Nothing",
            "automaticPickup": true},
           {"type": "WeaponPhysics", "rigidbody": false, "isTrigger": true}]})",
       "prefab 'Weapons/Nothing' missing"},
      {"a bob that never moves",
       R"({"name": "Pack", "tag": "Item", "components": [
           {"type": "ItemPickup", "floatLerpSpeed": 0, "inventoryId": 99},
           {"type": "WeaponPhysics", "rigidbody": false, "isTrigger": true}]})",
       "floatLerpSpeed must be above 0; using 0.5"},
  };
  float x = -20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    x += 8;
    HumanoidParts p = Character({x, 0.05f, 0});
    p.health->SetHealth(40);
    // Opened before the entry is built, so a warning counts whether it comes from loading, from
    // the start or from the attempt to take the item.
    engine::LogCapture cap;
    engine::GameObject* o = engine::Instantiate(world, engine::json::Json::parse(c.json),
                                                Vec3{x, 0.6f, 0.4f}, engine::Quat{});
    ASSERT_NE(o, nullptr);
    // The character stands right at the pickup, so a second is enough for an automatic one to be
    // tried.
    Run(1.0f);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.warning));
    // Health starts at 40 so that a wrongly given healing item would show. The bob row also has an
    // unknown item id, so it gives nothing even with its speed mended.
    EXPECT_EQ(p.health->GetHealth(), 40);
    EXPECT_EQ(Inv(p).ItemCount(), 0);
    EXPECT_EQ(Inv(p).WeaponCount(), 0);
  }
}

TEST_F(InventoryYard, NegativeCountsFallBackToSafeValues) {
  HumanoidParts p = Character();
  Inv(p).weaponLimit = -3;
  {
    engine::LogCapture cap;
    // The getter supplies the default of 4 and names the bad value in its warning.
    EXPECT_EQ(Inv(p).WeaponLimit(), HumanoidInventory::kDefaultWeaponLimit);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "weaponLimit -3 is negative; using 4"));
  }
  // A gun handing over a negative count gives none of it.
  WeaponBase* carried = Gun("Pistol");
  WeaponBase* broken = Gun("Pistol");
  Run(0.05f);
  // Set after the run, because the gun's start fills the clip and would overwrite the -5.
  broken->weaponSettings.currentAmmo = -5;
  broken->weaponSettings.reloadBullets = 6;
  Inv(p).AddWeapon(carried);
  Inv(p).AddWeapon(broken);
  // The clip counts as 0, so the reserve is 24 + 0 + 6 = 30; adding the -5 as it stands would give
  // 25.
  EXPECT_EQ(carried->weaponSettings.reloadBullets, 24 + 6);

  // A healing item with a negative boost heals nothing rather than hurting.
  auto db = std::make_shared<InventoryDatabase>();
  db->itemDatabase.push_back({});
  db->itemDatabase.back().name = "Poison";
  db->itemDatabase.back().healthBoost = -30;
  // Entries are checked when the list is made current, so the capture must be in place before
  // SetCurrent.
  engine::LogCapture cap;
  InventoryDatabase::SetCurrent(db);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "healthBoost must not be negative; using 0"));
  // The value is corrected in the list itself, so whoever reads the item later gets 0 as well.
  EXPECT_EQ(InventoryDatabase::Current()->itemDatabase[0].healthBoost, 0);
  EXPECT_FALSE(cap.Contains(LogLevel::Error, ""));
}

TEST_F(InventoryYard, ItemIdsAreTheirPlacesInTheList) {
  const auto& shipped = InventoryDatabase::Current()->itemDatabase;
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(shipped.empty());
  for (size_t i = 0; i < shipped.size(); ++i)
    EXPECT_EQ(shipped[i].id, static_cast<int>(i)) << shipped[i].name;
  auto db = std::make_shared<InventoryDatabase>();
  db->itemDatabase.resize(3);
  // Two entries share id 7 and the middle one keeps its default, so both a wrong and a duplicate
  // id are covered.
  db->itemDatabase[0].id = 7;
  db->itemDatabase[2].id = 7;
  InventoryDatabase::SetCurrent(db);
  // SetCurrent renumbers the shared list in place, which is why the change shows through `db`.
  EXPECT_EQ(db->itemDatabase[0].id, 0);
  EXPECT_EQ(db->itemDatabase[2].id, 2);
}

TEST_F(InventoryYard, ALayoutSetsTheLimitsAndTheManualPickup) {
  // No frame is run after this, so the values below are those loaded from the entry and not
  // something a start has changed.
  engine::GameObject* o = engine::Instantiate(world, engine::json::Json::parse(R"({
      "name": "Npc", "components": [
        {"type": "HumanoidInventory", "weaponLimit": 2, "itemLimit": 5},
        {"type": "HumanoidPickup", "automaticPickup": false},
        {"type": "HumanoidEquipment"}]})"));
  ASSERT_NE(o, nullptr);
  auto* inv = o->GetComponent<HumanoidInventory>();
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->weaponLimit, 2);
  EXPECT_EQ(inv->itemLimit, 5);
  ASSERT_NE(o->GetComponent<HumanoidPickup>(), nullptr);
  // A HumanoidPickup added without settings takes items by itself, as the tests above rely on, so
  // false can only come from the entry.
  EXPECT_FALSE(o->GetComponent<HumanoidPickup>()->automaticPickup);
  EXPECT_NE(o->GetComponent<HumanoidEquipment>(), nullptr);
}

}  // namespace
}  // namespace humanoidtest
