#pragma once
// A yard with a baked navmesh, NPC walkers built by the factory, routes of waypoints and
// targets to hunt. Every wall is both a collider and part of the navmesh, unless a case wants a
// blocker the navmesh does not know about.
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "humanoid/humanoid_fixture.h"
#include "humanoid/npc/NpcBehaviour.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidFactory.h"

namespace npctest {

using namespace Zerezevo_Zezezo::Player;
using Zerezevo_Zezezo::Npc::NpcBehaviour;
using Zerezevo_Zezezo::Npc::Waypoint;
using Zerezevo_Zezezo::Npc::WaypointGroup;
using AITarget = NpcBehaviour::AITarget;
using engine::Vec3;

constexpr float kDt = 0.02f;  // one fixed step per frame

struct Walker {
  HumanoidParts parts;
  NpcBehaviour* npc = nullptr;
  Vec3 position() const { return parts.body->transform().position(); }
  std::string heading() const {
    Waypoint* w = npc->waypointAi.nextWaypoint.Get();
    return w ? w->gameObject().name() : "";
  }
};

/// A world of its own, so a table case starts from nothing.
class NpcWorld {
 public:
  NpcWorld() {
    world.MakeCurrent();
    GameLinks::Reset();
    humanoidtest::AddBox(world, "Ground", {0, -0.5f, 0}, {60, 1, 60});
    geometry.AddBox({-30, -1, -30}, {30, 0, 30});
  }
  ~NpcWorld() { GameLinks::Reset(); }

  /// A wall from `min` to `max`; off the navmesh when `baked` is false.
  engine::GameObject* Wall(Vec3 min, Vec3 max, bool baked = true) {
    if (baked) geometry.AddBox(min, max);
    return humanoidtest::AddBox(world, "Wall", (min + max) * 0.5f, max - min,
                                engine::layers::Default);
  }
  void Bake() {
    engine::NavMeshData data = engine::BakeNavMesh(geometry);
    ASSERT_TRUE(data.ok()) << data.error;
    ASSERT_TRUE(nav.SetNavMesh(data));
  }

  /// A route object with one child per point; the group is added last, as a scene has it.
  WaypointGroup* Route(const std::string& name,
                       const std::vector<std::pair<std::string, Vec3>>& points) {
    engine::GameObject* o = world.CreateObject(name);
    for (const auto& [n, p] : points)
      world.CreateObject(n, o)->transform().SetPosition(p);
    return o->AddComponent<WaypointGroup>();
  }

  /// A walker named "Npc" and tagged "Npc", as the game's characters are.
  Walker Npc(Vec3 at, AITarget mode = AITarget::Waypoints) {
    HumanoidDef def;
    def.name = "Npc";
    def.position = at;
    def.type = HumanoidCore::Type::Npc;
    def.layer = engine::layers::Humanoid;
    def.withRagdoll = false;
    def.withStrikers = false;
    Walker w;
    w.parts = BuildHumanoidParts(world, def);
    w.parts.root->SetTag("Npc");
    w.parts.body->SetTag("Npc");
    w.npc = w.parts.root->AddComponent<NpcBehaviour>();
    w.npc->aiType = mode;
    return w;
  }

  /// A character to hunt; its body is what a hit hands the walker.
  HumanoidParts Target(Vec3 at, const std::string& name = "Player") {
    HumanoidDef def;
    def.name = name;
    def.position = at;
    def.withRagdoll = false;
    def.withStrikers = false;
    return BuildHumanoidParts(world, def);
  }

  /// A recording gun in the walker's inventory, its clip and reserve as given.
  humanoidtest::TestWeapon* Arm(Walker& w, int clip, int reserve) {
    engine::GameObject* o = world.CreateObject("Gun", w.parts.core->aimHelper.Get());
    auto* gun = o->AddComponent<humanoidtest::TestWeapon>();
    gun->humanoidCore = w.parts.core;
    w.parts.core->humanoidInventory->weapons.push_back(gun);
    world.Step(1, kDt);  // the gun starts (and fills its clip)
    gun->weaponSettings.currentAmmo = clip;
    gun->weaponSettings.reloadBullets = reserve;
    return gun;
  }

  void RunFor(float seconds) { world.Step(static_cast<int>(seconds / kDt + 0.5f), kDt); }

  engine::World world;
  engine::NavigationWorld nav{world};
  engine::NavMeshGeometry geometry;
};

class NpcTest : public ::testing::Test, public NpcWorld {};

}  // namespace npctest
