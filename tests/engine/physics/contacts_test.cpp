// Contact and trigger reports, who collides with whom, and destroying things while reports run.
#include "engine/physics/physics_fixture.h"

namespace physicstest {
namespace {

using engine::Collider;
using engine::GameObject;
using engine::Rigidbody;

// A zone at the origin and a ball that can be dropped through it or parked inside it.
struct TriggerScene : Scene {
  // The zone gets no mass and therefore no body, so it is a static trigger reaching from y 0 to y
  // 2. The ball starts well above it at y 5.
  TriggerScene() {
    zone = Box("Zone", {0, 1, 0}, {2, 2, 2});
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    zoneLog = zone->AddComponent<Recorder>();
    ball = Ball("Ball", {0, 5, 0}, 0.25f);
    ballLog = ball->AddComponent<Recorder>();
  }
  // Call this before the first other step, while the ball is still at rest. Without gravity it
  // then hovers in the middle of the zone, and the three steps give the enter report time to
  // arrive.
  void Park() {
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    ball->GetComponent<Rigidbody>()->SetPosition({0, 1, 0});
    Steps(3);
  }
  GameObject* zone;
  GameObject* ball;
  Recorder* zoneLog;
  Recorder* ballLog;
};

TEST(ContactTest, TriggersReportEnterStayAndExitToBothSides) {
  TriggerScene s;
  // The ball touches the zone from y 2.25 down to y -0.25, about 0.75 s to 1.03 s into the fall.
  // That is some 14 steps inside, so more than 3 stay reports are certain, and 100 steps leave
  // time for the exit.
  s.Steps(100);  // falls through the zone
  for (Recorder* r : {s.zoneLog, s.ballLog}) {
    SCOPED_TRACE(r->gameObject().name());
    EXPECT_EQ(r->Count("trigger enter"), 1);
    EXPECT_GT(r->Count("trigger stay"), 3);
    EXPECT_EQ(r->Count("trigger exit"), 1);
    // front() and back() are undefined on an empty list, so the test has to stop here if nothing
    // was reported.
    ASSERT_FALSE(r->reports.empty());
    EXPECT_EQ(r->reports.front().what, "trigger enter");
    EXPECT_EQ(r->reports.back().what, "trigger exit");
    EXPECT_EQ(r->Count("collision enter"), 0);
  }
  EXPECT_EQ(s.zoneLog->First("trigger enter")->other, "Ball");
  EXPECT_EQ(s.ballLog->First("trigger enter")->other, "Zone");
}

// Six ways of ending an overlap. Whichever side goes, and whether at once or at the end of the
// frame, the side that is left must get exactly one exit.
TEST(ContactTest, TriggerExitComesWhenEitherSideGoes) {
  struct Case {
    const char* name;
    std::function<void(TriggerScene&)> act;
    // False only skips the check for that side, because its recorder may have been destroyed along
    // with its object.
    bool zoneHears, ballHears;  // who is left to hear the exit
  };
  const Case cases[] = {
      {"ball destroyed", [](TriggerScene& s) { s.world.Destroy(s.ball); }, true, false},
      {"ball deactivated", [](TriggerScene& s) { s.ball->SetActive(false); }, true, true},
      {"ball collider disabled",
       [](TriggerScene& s) { s.ball->GetComponent<Collider>()->SetEnabled(false); }, true, true},
      {"zone collider disabled",
       [](TriggerScene& s) { s.zone->GetComponent<Collider>()->SetEnabled(false); }, true, true},
      {"zone destroyed at once", [](TriggerScene& s) { s.world.DestroyImmediate(s.zone); }, false,
       true},
      {"ball's body removed, so nothing moves",
       [](TriggerScene& s) { s.world.Destroy(s.ball->GetComponent<Rigidbody>()); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerScene s;
    s.Park();
    ASSERT_EQ(s.zoneLog->Count("trigger enter"), 1);
    // The action may destroy a recorder, which would leave the raw pointers in the scene dangling.
    // A handle turns false instead, so the asserts below can test it.
    engine::Handle<Recorder> zoneLog(s.zoneLog), ballLog(s.ballLog);
    // Counting from here leaves only the exits caused by the action.
    int zoneExitsBefore = s.zoneLog->Count("trigger exit");
    int ballExitsBefore = s.ballLog->Count("trigger exit");
    c.act(s);
    // Steps are needed both for Destroy, which is deferred, and for the exit to be found and
    // reported.
    s.Steps(3);
    if (c.zoneHears) {
      ASSERT_TRUE(zoneLog);
      EXPECT_EQ(zoneLog->Count("trigger exit") - zoneExitsBefore, 1);
    }
    if (c.ballHears) {
      ASSERT_TRUE(ballLog);
      EXPECT_EQ(ballLog->Count("trigger exit") - ballExitsBefore, 1);
    }
  }
}

TEST(ContactTest, ATriggerRidesWithItsBody) {
  Scene s;
  s.Ground();
  GameObject* player = s.Ball("Player", {0, 0.5f, 0}, 0.5f);
  player->GetComponent<Rigidbody>()->SetFreezeRotation(true);  // upright, as a character is
  auto* playerLog = player->AddComponent<Recorder>();
  GameObject* sensor = s.world.CreateObject("Sensor", player);
  // The sensor's centre is at 0.5 + 0.8 = 1.3, and with a radius of 0.7 its lowest point is at
  // 0.6. It does overlap the player's own ball, which must not count as a meeting.
  sensor->transform().SetLocalPosition({0, 0.8f, 0});  // clear of the ground
  // The sensor has no Rigidbody of its own, so its collider belongs to the nearest one above it,
  // the player's.
  auto* sphere = sensor->AddComponent<engine::SphereCollider>();
  sphere->SetRadius(0.7f);
  sphere->SetIsTrigger(true);
  auto* door = s.Box("Door", {4, 1, 0}, {0.2f, 2, 1})->AddComponent<Recorder>();
  s.Steps(2);
  EXPECT_EQ(sphere->attachedRigidbody(), player->GetComponent<Rigidbody>());
  EXPECT_EQ(playerLog->Count("trigger enter"), 0);  // not with its own body nor the ground
  for (int i = 0; i < 80; ++i) {                    // walks up to the door and against it
    // The speed is set again before every step because friction and the door would otherwise slow
    // the player. 80 steps at 3 m/s would cover 4.8 m; the sensor meets the door's face at x 3.9
    // when the player is at about 3.2, before the body itself touches at 3.4.
    player->GetComponent<Rigidbody>()->SetVelocity({3, 0, 0});
    s.Steps(1);
  }
  // An ASSERT, because First is dereferenced right below and needs a report to point to.
  ASSERT_GE(door->Count("trigger enter"), 1);
  EXPECT_EQ(door->First("trigger enter")->other, "Sensor");
  // The body's object hears what its trigger meets.
  EXPECT_EQ(playerLog->First("trigger enter")->other, "Door");
}

TEST(ContactTest, CollisionReportsCarryImpulseNormalsAndPoints) {
  Scene s;
  Recorder* groundLog = s.Ground()->AddComponent<Recorder>();
  // The underside of the box is 1 m above the ground, so it lands after about 0.45 s at sqrt(2 *
  // 9.81 * 1) = 4.4 m/s, well within the 60 steps.
  GameObject* box = s.Box("Box", {0, 1.5f, 0}, {1, 1, 1}, 2);
  Recorder* boxLog = box->AddComponent<Recorder>();
  s.Steps(60);
  ASSERT_EQ(boxLog->Count("collision enter"), 1);
  const Recorder::Report& hit = *boxLog->First("collision enter");
  EXPECT_EQ(hit.other, "Ground");
  EXPECT_GE(hit.contacts, 1u);
  EXPECT_NEAR(hit.normal.y, 1, 0.01f);  // from the ground towards the box
  EXPECT_NEAR(hit.point.y, 0, 0.05f);
  // Stopping the box takes about 2 * 4.4 = 8.9 in all. The bound is far lower, since the stop need
  // not happen within the one step that is reported.
  EXPECT_GT(hit.impulse.y, 1.0f);           // stopping 2 kg falling at ~4.4 m/s
  // This is the other object's velocity minus one's own: 0 - (-4.4) is positive.
  EXPECT_GT(hit.relativeVelocity.y, 3.0f);  // the ground as seen from the falling box
  // The ground gets the same contact seen from its side, so the normal and the impulse change
  // sign.
  const Recorder::Report& mirror = *groundLog->First("collision enter");
  EXPECT_EQ(mirror.other, "Box");
  EXPECT_NEAR(mirror.normal.y, -1, 0.01f);
  EXPECT_LT(mirror.impulse.y, -1.0f);
  EXPECT_GT(boxLog->Count("collision stay"), 10);
  // Lifted clear: one exit on each side.
  box->GetComponent<Rigidbody>()->SetPosition({0, 5, 0});
  // Starting from rest height 5, two steps of falling are nowhere near enough to land again, so
  // the exit count stays at one.
  s.Steps(2);
  EXPECT_EQ(boxLog->Count("collision exit"), 1);
  EXPECT_EQ(groundLog->Count("collision exit"), 1);
}

TEST(ContactTest, NothingIsReportedWhereNothingMovesByForce) {
  Scene s;
  Recorder* wall = s.Box("Wall", {0, 0, 0}, {1, 1, 1})->AddComponent<Recorder>();
  GameObject* zone = s.Box("StaticZone", {0.5f, 0, 0}, {1, 1, 1});
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  // The wall overlaps both others, while the zone (x 0 to 1) and this box (x -1 to 0) only share
  // the plane x = 0. Moving them apart would end the trigger report expected below.
  GameObject* mover = s.Box("Kinematic", {-0.5f, 0, 0}, {1, 1, 1}, 1);
  mover->GetComponent<Rigidbody>()->SetIsKinematic(true);
  s.Steps(5);
  // Static against static and kinematic against static never meet; a moving trigger does.
  EXPECT_EQ(wall->reports.size(), 0u);
  // The recorder is added after five steps of contact and must still get an enter, not just a
  // stay.
  Recorder* zoneLog = zone->AddComponent<Recorder>();
  s.Steps(2);
  EXPECT_EQ(zoneLog->Count("trigger enter"), 1);
  EXPECT_EQ(zoneLog->First("trigger enter")->other, "Kinematic");
}

TEST(ContactTest, LayersAndIgnoredPairsDecideWhoCollides) {
  struct Case {
    const char* name;
    std::function<void(Scene&, Collider& ground, Collider& ball)> setUp;
    // Runs on the same scene, so it can undo or add to what setUp did.
    std::function<void(Scene&, Collider& ground, Collider& ball)> midway;  // after 20 steps
    // Whether the ball lies on the ground at the end; if not, it must have fallen through.
    bool rests;
  };
  auto noop = [](Scene&, Collider&, Collider&) {};
  const Case cases[] = {
      {"nothing ignored", noop, noop, true},
      {"layer pair ignored",
       [](Scene& s, Collider& g, Collider& b) {
         g.gameObject().SetLayer(engine::layers::Ground);
         b.gameObject().SetLayer(engine::layers::Humanoid);
         s.physics().IgnoreLayerCollision(engine::layers::Ground, engine::layers::Humanoid);
       },
       noop, false},
      {"collider pair ignored",
       [](Scene& s, Collider& g, Collider& b) { s.physics().IgnoreCollision(g, b); }, noop, false},
      {"pair ignored, then not again",
       [](Scene& s, Collider& g, Collider& b) { s.physics().IgnoreCollision(g, b); },
       [](Scene& s, Collider& g, Collider& b) {
         s.physics().IgnoreCollision(g, b, false);
         // While the pair was ignored, the ball fell for 0.4 s, about 0.8 m, to below the ground's
         // top. It has to be lifted out before the pair counts again, or it would collide from
         // inside or keep falling.
         b.GetComponent<Rigidbody>()->SetPosition({0, 1, 0});
       },
       true},
      {"ball moved to an ignored layer while resting", noop,
       [](Scene& s, Collider&, Collider& b) {
         s.physics().IgnoreLayerCollision(engine::layers::Default, engine::layers::Water);
         // The ball already rests on the ground here, so the change of layer has to end a contact
         // that exists, not just prevent a new one. The ground stays on Default.
         b.gameObject().SetLayer(engine::layers::Water);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    auto* ground = s.Ground()->GetComponent<Collider>();
    auto* ball = s.Ball("Ball", {0, 0.25f, 0}, 0.25f)->GetComponent<Collider>();
    c.setUp(s, *ground, *ball);
    s.Steps(20);
    c.midway(s, *ground, *ball);
    // Another 1.6 s: a ball let go only at the midway point falls over 12 m, far past the -1 used
    // as the threshold.
    s.Steps(80);
    float y = ball->transform().position().y;
    if (c.rests) {
      EXPECT_NEAR(y, 0.25f, 0.03f);
    } else {
      EXPECT_LT(y, -1.0f);
    }
  }
}

// Reactions run from inside the delivery of reports and destroy or switch off the very objects
// that those reports name. What is still queued must cope with targets that are gone.
TEST(ContactTest, DestroyingThingsInsideAReportIsSafe) {
  struct Case {
    const char* name;
    std::function<void(engine::World&, Recorder& self, GameObject& other)> react;
    // Object 3 is looked at because it is far from the zone, so its reaction can only come from
    // landing.
    std::function<bool(engine::World&)> happened;  // looked at Tile3 and Ball3
  };
  const Case cases[] = {
      {"destroy the other at once",
       [](engine::World& w, Recorder&, GameObject& other) { w.DestroyImmediate(&other); },
       [](engine::World& w) { return w.Find("Tile3") == nullptr; }},
      {"destroy itself at the end of the frame",
       [](engine::World& w, Recorder& self, GameObject&) { w.Destroy(&self.gameObject()); },
       [](engine::World& w) { return w.Find("Ball3") == nullptr; }},
      {"switch the other's collider off",
       [](engine::World&, Recorder&, GameObject& other) {
         if (auto* c = other.GetComponent<Collider>()) c->SetEnabled(false);
       },
       [](engine::World& w) { return !w.Find("Tile3")->GetComponent<Collider>()->enabled(); }},
      {"deactivate itself",
       [](engine::World&, Recorder& self, GameObject&) { self.gameObject().SetActive(false); },
       [](engine::World& w) { return w.Find("Ball3") == nullptr; }},
      {"turn its own body kinematic",
       [](engine::World&, Recorder& self, GameObject&) {
         self.GetComponent<Rigidbody>()->SetIsKinematic(true);
       },
       [](engine::World& w) { return w.Find("Ball3")->GetComponent<Rigidbody>()->isKinematic(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.Ground();
    // Several balls land in the same step, so reports are still queued after each reaction;
    // the floor tiles they land on are separate objects to destroy.
    for (int i = 0; i < 4; ++i) {
      // Tiles 1 wide at a spacing of 2 do not touch, and all balls start at the same height, which
      // is what makes them land in the same step.
      float x = static_cast<float>(i) * 2;
      GameObject* tile = s.Box("Tile" + std::to_string(i), {x, 0.1f, 0}, {1, 0.2f, 1});
      tile->AddComponent<Recorder>();
      GameObject* ball = s.Ball("Ball" + std::to_string(i), {x, 1, 0}, 0.25f);
      auto* log = ball->AddComponent<Recorder>();
      engine::World* w = &s.world;
      // The world is held by pointer and the case by reference. Both outlive the recorder, which
      // lives in the scene's world and goes with it at the end of the loop pass.
      log->react = [w, &c](Recorder& self, const std::string& what, GameObject& other) {
        // Only the enter reports react; the exits that the reactions themselves cause do not set
        // off more.
        if (what == "collision enter" || what == "trigger enter") c.react(*w, self, other);
      };
    }
    // Only Ball0 passes through this zone on its way down, so its first reaction answers a trigger
    // report and the others answer a collision.
    GameObject* zone = s.Box("Zone", {0, 0.6f, 0}, {1, 0.2f, 1});
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    s.Steps(120);
    EXPECT_TRUE(c.happened(s.world));  // and no bad access, under the sanitizers
  }
  // A trigger that destroys whatever enters it, including while other reports wait.
  Scene s;
  GameObject* zone = s.Box("Shredder", {0, 0, 0}, {10, 1, 10});
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  auto* log = zone->AddComponent<Recorder>();
  engine::World* w = &s.world;
  // Unlike above, one listener gets all the reports, and each one destroys the object named in it.
  log->react = [w](Recorder&, const std::string& what, GameObject& other) {
    if (what == "trigger enter") w->DestroyImmediate(&other);
  };
  for (int i = 0; i < 5; ++i)
    s.Ball("Ball" + std::to_string(i), {static_cast<float>(i) - 2, 1, 0}, 0.25f)
        ->AddComponent<Recorder>();
  s.Steps(60);
  // Five enters show that destroying one ball loses none of the reports still waiting for the
  // others.
  EXPECT_EQ(log->Count("trigger enter"), 5);
  EXPECT_EQ(s.world.Find("Ball0"), nullptr);
}

// Destroys its target from a routine, between steps.
class Remover : public engine::Component {
 public:
  // Must be set before the wait in Run is over, and the object must still exist by then; the test
  // sets it right after adding the component, before the first step.
  GameObject* target = nullptr;
  void Start() override { StartCoroutine(Run()); }

 private:
  engine::Routine Run() {
    co_await engine::WaitForSeconds{0.1f};
    world().DestroyImmediate(target);
  }
};

TEST(ContactTest, DestroyingFromARoutineIsSafe) {
  TriggerScene s;
  s.Park();
  engine::Handle<GameObject> ball(s.ball);
  s.world.CreateObject("Remover")->AddComponent<Remover>()->target = s.ball;
  // The wait of 0.1 s is 5 steps, so ten leave time for the removal and for the exit report that
  // follows it.
  s.Steps(10);
  // The handle turns false once the ball is destroyed, while s.ball would be left dangling.
  EXPECT_FALSE(ball);
  EXPECT_EQ(s.zoneLog->Count("trigger exit"), 1);
  EXPECT_EQ(s.zoneLog->reports.back().what, "trigger exit");
}

TEST(ContactTest, ChildCollidersMoveAndReportAsOneBody) {
  Scene s;
  s.Ground();
  GameObject* cart = s.world.CreateObject("Cart");
  cart->transform().SetPosition({0, 2, 0});
  // The cart has a body but no collider of its own; its shape comes entirely from the two
  // children, which get mass 0 and so no body.
  auto* rb = cart->AddComponent<Rigidbody>();
  auto* cartLog = cart->AddComponent<Recorder>();
  GameObject* left = s.Box("Left", {-1, 2, 0}, {1, 1, 1}, 0, cart);
  GameObject* right = s.Box("Right", {1, 2, 0}, {1, 1, 1}, 0, cart);
  // World positions are set once more after parenting, so both children sit level with the cart at
  // y 2 and not at an offset from it.
  left->transform().SetPosition({-1, 2, 0});
  right->transform().SetPosition({1, 2, 0});
  auto* leftLog = left->AddComponent<Recorder>();
  s.Steps(150);
  // The boxes reach 0.5 below the cart's pivot, so it rests at 0.5. Being level shows that both
  // sides carry it.
  EXPECT_NEAR(cart->transform().position().y, 0.5f, 0.03f);
  EXPECT_LT(engine::Quat::Angle(cart->transform().rotation(), {}), 1.0f);
  EXPECT_NEAR(left->transform().position().x, -1, 0.02f);
  EXPECT_EQ(left->GetComponent<Collider>()->attachedRigidbody(), rb);
  engine::Bounds b = left->GetComponent<Collider>()->bounds();
  EXPECT_NEAR(b.center.x, -1, 0.02f);
  EXPECT_NEAR(b.extents.y, 0.5f, 0.05f);
  // The body's object hears about both children; a child only about itself.
  EXPECT_EQ(cartLog->Count("collision enter"), 2);
  EXPECT_EQ(leftLog->Count("collision enter"), 1);

  // A ray names the child it hit, and the body it belongs to.
  engine::RaycastHit hit;
  ASSERT_TRUE(s.physics().Raycast({1, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, right->GetComponent<Collider>());
  EXPECT_EQ(hit.rigidbody(), rb);
  // The hit's transform is that of the body, not of the collider; use hit.collider to tell which
  // child was struck.
  EXPECT_EQ(hit.transform(), &cart->transform());
  EXPECT_NEAR(hit.point.y, 1, 0.02f);

  // Ignoring one child leaves the other solid.
  GameObject* a = s.Ball("OnLeft", {-1, 2, 0}, 0.2f);
  GameObject* c = s.Ball("OnRight", {1, 2, 0}, 0.2f);
  s.physics().IgnoreCollision(*left->GetComponent<Collider>(), *a->GetComponent<Collider>());
  // The ground has to be ignored as well, or the ball would pass through the left box and stop on
  // the ground at y 0.2, never getting below 0.
  s.physics().IgnoreCollision(*s.world.Find("Ground")->GetComponent<Collider>(),
                              *a->GetComponent<Collider>());
  s.Steps(60);
  EXPECT_LT(a->transform().position().y, 0);
  // The top of the right box is at y 1, and the ball's radius of 0.2 makes 1.2.
  EXPECT_NEAR(c->transform().position().y, 1.2f, 0.03f);
}

}  // namespace
}  // namespace physicstest
