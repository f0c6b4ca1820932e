#pragma once
// A walled yard with a baked navmesh, a player body on layer 8 the level manager points at, and
// helpers that build guards and inmates the way a scene does.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/level/PLX_GameController.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "support/session_fixture.h"

namespace aitest {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kHalf = 12;  // the yard spans -12..12 on x and z

struct AiYard : testsupport::SessionTest {
  using testsupport::SessionTest::world;  // helpers outside the fixture build with it
  engine::NavigationWorld nav{world};
  DadoruZadiviGameManager* manager = nullptr;
  VelmarGames::Pellux::PLX_GameController* gc = nullptr;
  engine::GameObject* player = nullptr;

  AiYard() {
    ResetAiStatics();
    engine::Physics(world);
    engine::NavMeshGeometry g;
    g.AddBox({-kHalf, -0.2f, -kHalf}, {kHalf, 0, kHalf});
    AddStatic({0, -0.1f, 0}, {kHalf * 2, 0.2f, kHalf * 2});
    const float h = kHalf;
    const struct {
      engine::Vec3 min, max;
    } walls[] = {{{-h - 1, 0, -h - 1}, {h + 1, 2, -h}},
                 {{-h - 1, 0, h}, {h + 1, 2, h + 1}},
                 {{-h - 1, 0, -h}, {-h, 2, h}},
                 {{h, 0, -h}, {h + 1, 2, h}}};
    for (const auto& w : walls) {
      g.AddBox(w.min, w.max);
      AddStatic((w.min + w.max) * 0.5f, w.max - w.min);
    }
    engine::NavMeshData data = engine::BakeNavMesh(g);
    EXPECT_TRUE(data.ok()) << data.error;
    nav.SetNavMesh(data);

    // The session's level flow holds the objectives the kill counts read.
    auto& gm = VelmarGames::Pellux::PLX_GameManager::Instance();
    gm.CurrentLevel = 4;
    engine::GameObject* flow = world.CreateObject("GameController");
    flow->SetActive(false);  // only its records are used
    gc = flow->AddComponent<VelmarGames::Pellux::PLX_GameController>();
    gc->Levels.resize(10);
    gm.GC = gc;

    player = world.CreateObject("Player");
    player->SetLayer(engine::layers::Player);
    player->transform().SetPosition({0, 0, 10});
    auto* rb = player->AddComponent<engine::Rigidbody>();
    rb->SetIsKinematic(true);
    auto* capsule = player->AddComponent<engine::CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.8f);
    capsule->SetCenter({0, 0.9f, 0});

    // The manager is only a holder of the live body here: it never starts.
    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    holder->SetActive(false);
    manager = holder->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData body;
    body.PlayersGameObject = player;
    body.AnimatorPlayers = player;
    manager->PlayerDatas.push_back(body);
    manager->Player_index = 0;
    DadoruZadiviGameManager::Instance = manager;
  }
  ~AiYard() override {
    ResetAiStatics();
    DadoruZadiviGameManager::Instance.Reset();
  }

  static void ResetAiStatics() {
    NpcTeaseBehave::isDetected = false;
    NpcTeaseBehave::ironRodHeld = nullptr;
    NpcManager::isnotify = false;
  }

  void AddStatic(const engine::Vec3& centre, const engine::Vec3& size) {
    engine::GameObject* o = world.CreateObject("Wall");
    o->SetLayer(engine::layers::Ground);
    o->transform().SetPosition(centre);
    o->AddComponent<engine::BoxCollider>()->SetSize(size);
  }

  void SetDay(int day) { VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel = day; }
  void PlacePlayer(const engine::Vec3& p) { player->transform().SetPosition(p); }

  engine::GameObject* Point(const engine::Vec3& p, const std::string& name = "Point") {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(p);
    return o;
  }

  /// A character object as a scene has it: agent, animator with the NPC controller, a
  /// kinematic body and its capsule. `add` attaches the behaviour while the object is inactive.
  engine::GameObject* Character(const engine::Vec3& at, const std::string& name,
                                const std::function<void(engine::GameObject&)>& add) {
    engine::GameObject* o = world.CreateObject(name);
    o->SetActive(false);
    o->transform().SetPosition(at);
    auto* agent = o->AddComponent<engine::NavMeshAgent>();
    agent->stoppingDistance = 0.5f;
    agent->speed = 3;
    o->AddComponent<engine::Animator>()->SetRuntimeAnimatorController(
        engine::AnimatorController::Load("Npc"));
    o->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto* capsule = o->AddComponent<engine::CapsuleCollider>();
    capsule->SetCenter({0, 0.9f, 0});
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.8f);
    add(*o);
    o->SetActive(true);
    return o;
  }

  NpcTeaseBehave* Guard(const engine::Vec3& at, std::vector<engine::Vec3> route = {},
                        float radius = 6) {
    NpcTeaseBehave* guard = nullptr;
    Character(at, "Guard", [&](engine::GameObject& o) {
      guard = o.AddComponent<NpcTeaseBehave>();
      guard->radius = radius;
      guard->patrolWaitTime = 0.2f;
      for (const engine::Vec3& p : route)
        guard->patrolPoints.push_back(Point(p));
      for (int i = 0; i < 4; ++i) {
        engine::GameObject* hand = world.CreateObject("Fist", &o);
        auto* box = hand->AddComponent<engine::BoxCollider>();
        box->SetIsTrigger(true);
        (i == 0   ? guard->PunchColliderRighthand
         : i == 1 ? guard->PunchColliderLefthand
         : i == 2 ? guard->PunchColliderRighthie
                  : guard->PunchColliderLefthie) = box;
      }
    });
    return guard;
  }

  /// A collider tagged as the player's fist, for punches.
  engine::Collider& Fist() {
    if (!fist_) {
      engine::GameObject* o = world.CreateObject("PlayerFist");
      o->SetTag("PunchCollider");
      o->transform().SetPosition({-kHalf + 1, 0, -kHalf + 1});
      auto* c = o->AddComponent<engine::SphereCollider>();
      c->SetIsTrigger(true);
      fist_ = c;
    }
    return *fist_;
  }

  /// Steps until `done` holds or `seconds` pass; false on time-out.
  bool StepUntil(float seconds, const std::function<bool()>& done) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
      world.Step(1, kDt);
      if (done()) return true;
    }
    return false;
  }
  void StepFor(float seconds) { world.Step(static_cast<int>(seconds / kDt + 0.5f), kDt); }

 private:
  engine::Collider* fist_ = nullptr;
};

}  // namespace aitest
