// Bodies, colliders and the step: resting, pushing, forces, constraints, the clock, materials,
// joints and bodies coming and going.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/physics/physics_fixture.h"

namespace physicstest {
namespace {

using engine::CapsuleCollider;
using engine::ForceMode;
using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;
using engine::Quat;
using engine::Rigidbody;
using engine::RigidbodyConstraints;

// Each case drops a differently shaped body from y 3 in a scene of its own and expects the same
// end state: the pivot at its resting height, no sideways drift, almost no speed, and asleep.
TEST_F(PhysicsTest, FallingBodiesComeToRestOnTheGround) {
  struct Case {
    const char* name;
    std::function<GameObject*(Scene&)> make;
    // The ground's top is at y 0, so this is the distance from the pivot down to the lowest point
    // of the shape, such as half the height for a box or the radius for a ball.
    float restingY;  // of the object's pivot
  };
  const Case cases[] = {
      {"box",
       [](Scene& t) {
         return t.Box("Body", {0, 3, 0}, {1, 1, 1}, 2);
       },
       0.5f},
      {"sphere",
       [](Scene& t) {
         return t.Ball("Body", {0, 3, 0}, 0.25f);
       },
       0.25f},
      {"capsule with its pivot at the feet",
       [](Scene& t) {
         GameObject* o = t.world.CreateObject("Body");
         o->transform().SetPosition({0, 3, 0});
         auto* c = o->AddComponent<CapsuleCollider>();
         c->SetRadius(0.3f);
         c->SetHeight(1.8f);
         // A centre at half the height puts the lowest point of the capsule on the pivot: 0.9 -
         // 1.8 / 2 = 0.
         c->SetCenter({0, 0.9f, 0});
         // A free capsule could topple onto its side, and the pivot would then no longer rest at y
         // 0.
         o->AddComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FreezeRotation);
         return o;
       },
       0.0f},
      {"scaled box",
       [](Scene& t) {
         GameObject* o = t.Box("Body", {0, 3, 0}, {1, 1, 1}, 1);
         // The collider has to follow the scale: a unit box at y scale 0.5 is 0.5 high, so its
         // centre rests at 0.25.
         o->transform().SetLocalScale({2, 0.5f, 2});
         return o;
       },
       0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene local;
    local.Ground();
    GameObject* body = c.make(local);
    // 200 steps of 0.02 s are 4 s. The longest fall, 3 m, takes about 0.8 s, and the rest is time
    // to settle and fall asleep.
    local.Steps(200);
    EXPECT_NEAR(body->transform().position().y, c.restingY, 0.03f);
    EXPECT_NEAR(body->transform().position().x, 0, 0.01f);
    auto* rb = body->GetComponent<Rigidbody>();
    EXPECT_LT(rb->velocity().Length(), 0.05f);
    EXPECT_TRUE(rb->IsSleeping());
  }
}

// The pusher is driven by MovePosition through the place where the crate stands. It must arrive
// exactly where it was sent, however heavy the thing in its way, while the dynamic crate gives
// way.
TEST_F(PhysicsTest, KinematicBodyPushesAndReachesItsTarget) {
  Ground();
  GameObject* crate = Box("Crate", {1.5f, 0.5f, 0}, {1, 1, 1}, 1);
  GameObject* pusher = Box("Pusher", {0, 0.5f, 0}, {1, 1, 1}, 1);
  auto* rb = pusher->GetComponent<Rigidbody>();
  rb->SetIsKinematic(true);
  Steps(5);
  for (int i = 1; i <= 100; ++i) {
    // The target is an absolute position worked out from i, not an offset added each time, so
    // rounding does not build up: step 100 asks for 0.03 * 100 = 3.0. That is 1.5 m/s, and the 0.5
    // m gap to the crate closes after about 17 steps.
    rb->MovePosition({0.03f * static_cast<float>(i), 0.5f, 0});
    Steps(1);
  }
  EXPECT_NEAR(pusher->transform().position().x, 3.0f, 1e-4f);
  // The height stays at 0.5 because gravity and contacts do not move a kinematic body.
  EXPECT_NEAR(pusher->transform().position().y, 0.5f, 1e-4f);
  // The crate was shoved ahead of the pusher, not left inside it.
  EXPECT_GT(crate->transform().position().x, 3.0f + 0.9f);
  // It moved in the last step, so it must still count as awake.
  EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(PhysicsTest, ForceModesChangeVelocityByTheirRules) {
  // Mass 2, no gravity, one 0.02 s step, input 10 along x.
  struct Case {
    ForceMode mode;
    float expected;
  };
  // In numbers: Force gives 10 / 2 * 0.02 = 0.1, Acceleration leaves out the mass and gives 0.2,
  // Impulse leaves out the time and gives 5, and VelocityChange leaves out both and gives 10.
  const Case cases[] = {
      {ForceMode::Force, 10.0f / 2 * kDt},
      {ForceMode::Acceleration, 10.0f * kDt},
      {ForceMode::Impulse, 10.0f / 2},
      {ForceMode::VelocityChange, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Scene s;
    // The last argument is the mass of 2. With a mass of 1, Force and Acceleration would give the
    // same result and so would Impulse and VelocityChange, so a mix-up would go unnoticed.
    auto* rb = s.Ball("Body", {0, 5, 0}, 0.5f, 2)->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->AddForce({10, 0, 0}, c.mode);
    s.Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f);
    EXPECT_NEAR(rb->velocity().y, 0, 1e-6f);
  }
}

// The velocities are read straight after each call with no step between, so these modes must act
// on the body at once. That also keeps gravity and contacts out of the numbers.
TEST_F(PhysicsTest, RelativeForceAndForceOffCentreTurnWithTheBody) {
  GameObject* o = Box("Body", {0, 5, 0}, {1, 1, 1}, 1);
  o->transform().SetRotation(Quat::Euler(0, 90, 0));  // local +z is world +x
  auto* rb = o->GetComponent<Rigidbody>();
  rb->SetUseGravity(false);
  // The local direction (0, 0, 1) turned by 90 degrees about y becomes (1, 0, 0) in the world, so
  // the speed shows up on x and none of it on z.
  rb->AddRelativeForce({0, 0, 1}, ForceMode::VelocityChange);
  EXPECT_NEAR(rb->velocity().x, 1, 1e-4f);
  EXPECT_NEAR(rb->velocity().z, 0, 1e-4f);
  // A push on the top edge towards +x spins it about -z.
  rb->AddForceAtPosition({1, 0, 0}, rb->worldCenterOfMass() + Vec3{0, 0.5f, 0}, ForceMode::Impulse);
  // The spin follows the cross product of lever and push: (0, 0.5, 0) x (1, 0, 0) = (0, 0, -0.5),
  // hence the negative z. The bound is loose because the exact rate depends on the inertia of the
  // box.
  EXPECT_LT(rb->angularVelocity().z, -0.1f);
  // The spin left by the off-centre push is cleared so that the torque is measured from rest. In
  // VelocityChange mode the inertia plays no part, so 2 goes in and 2 comes out.
  rb->SetAngularVelocity({});
  rb->AddTorque({0, 2, 0}, ForceMode::VelocityChange);
  EXPECT_NEAR(rb->angularVelocity().y, 2, 1e-4f);
}

TEST_F(PhysicsTest, ExplosionPushesAwayWithFalloffAndGuardsItsRadius) {
  struct Case {
    const char* name;
    Vec3 body;
    float radius, upwards;
    bool moves;
    // Only x and y are looked at below; z is not checked.
    Vec3 direction;  // expected sign per axis of the velocity
  };
  const Case cases[] = {
      {"to the right of the blast", {2, 0, 0}, 5, 0, true, {1, 0, 0}},
      {"lifted by the upward modifier", {2, 0, 0}, 5, 2, true, {1, 1, 0}},
      {"outside the radius", {6, 0, 0}, 5, 0, false, {}},
      {"radius 0 reaches any distance", {50, 0, 0}, 0, 0, true, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    auto* rb = s.Ball("Body", c.body, 0.5f)->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    // The blast is at the origin, so the body's position is also the direction of the push. The
    // ball at x 6 has its near side at 5.5, which leaves it wholly outside the radius of 5.
    rb->AddExplosionForce(10, {0, 0, 0}, c.radius, c.upwards, ForceMode::Impulse);
    Vec3 v = rb->velocity();
    if (!c.moves) {
      // The comparison is exact because the body started at rest and must get no push at all, not
      // just a small one.
      EXPECT_EQ(v, Vec3{});
      continue;
    }
    EXPECT_GT(v.x * c.direction.x, 0);
    if (c.direction.y > 0) {
      EXPECT_GT(v.y, 0);
    } else {
      EXPECT_NEAR(v.y, 0, 1e-5f);
    }
  }
  // Falloff: halfway to the edge gets half the push.
  Scene s;
  // Gravity can stay on here because no step is run; the velocity holds nothing but the push.
  auto* rb = s.Ball("Half", {2.5f, 0, 0}, 0.5f)->GetComponent<Rigidbody>();
  rb->AddExplosionForce(10, {0, 0, 0}, 5, 0, ForceMode::VelocityChange);
  // The push is 10 * (1 - 2.5 / 5) = 5. Distance is measured to the centre of the ball; measured
  // to its near side at 2.0 it would come out as 6.
  EXPECT_NEAR(rb->velocity().x, 5, 1e-3f);
  LogCapture log;
  rb->AddExplosionForce(10, {0, 0, 0}, -1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "negative radius"));
  // The speed is still the 5 from the first blast, so the refused call added nothing.
  EXPECT_NEAR(rb->velocity().x, 5, 1e-3f);
}

// Each case gives the body the same motion along x, the same spin and a push along z, then
// compares what moved with what was frozen. The z push shows that a constraint blocks only the
// axes it names.
TEST_F(PhysicsTest, FrozenAxesStayPut) {
  struct Case {
    const char* name;
    RigidbodyConstraints freeze;
    Vec3 velocity, spin;
    bool xMoves, turns;
  };
  const Case cases[] = {
      {"nothing frozen", RigidbodyConstraints::None, {1, 0, 0}, {0, 3, 0}, true, true},
      {"position x", RigidbodyConstraints::FreezePositionX, {1, 0, 0}, {0, 3, 0}, false, true},
      {"rotation", RigidbodyConstraints::FreezeRotation, {1, 0, 0}, {0, 3, 0}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    GameObject* o = s.Box("Body", {0, 5, 0}, {1, 1, 1}, 1);
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetConstraints(c.freeze);
    // The constraints are set before the velocity, so a frozen axis must also hold against speed
    // that is handed to it later.
    rb->SetVelocity(c.velocity);
    rb->AddTorque(c.spin, ForceMode::VelocityChange);
    rb->AddForce({0, 0, 0.5f}, ForceMode::VelocityChange);  // z stays free in every case
    // 25 steps are 0.5 s. A free x travels about 0.5 m and z about 0.25 m, both well over the 0.1
    // threshold, and a spin of 3 rad/s turns the box by up to 1.5 rad.
    s.Steps(25);
    Vec3 p = o->transform().position();
    EXPECT_EQ(std::fabs(p.x) > 0.1f, c.xMoves);
    EXPECT_GT(p.z, 0.1f);
    EXPECT_EQ(Quat::Angle(o->transform().rotation(), Quat{}) > 1, c.turns);
  }
}

// World frames and physics steps run at different rates. The cases check how many fixed steps come
// out of a given number of frames and that the speed gained depends on the steps alone.
TEST_F(PhysicsTest, StepsFollowTheScaledClockAndTheCatchUpCap) {
  struct Case {
    const char* name;
    float timeScale;
    int frames;
    float frameSeconds;
    uint64_t steps;
  };
  // Sixty frames of 1/60 s make 1 s, and 1 / 0.02 = 50 steps; at half time scale 0.5 s remain, so
  // 25. The single frame of 1 s would also need 50 steps, but no more than 8 are run, so the
  // simulation falls behind instead of catching up.
  const Case cases[] = {
      {"real time", 1, 60, 1.0f / 60, 50},
      {"half speed", 0.5f, 60, 1.0f / 60, 25},
      {"a long frame is clamped and capped", 1, 1, 1.0f, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.world.SetTimeScale(c.timeScale);
    auto* rb = s.Ball("Body", {0, 100, 0}, 0.5f)->GetComponent<Rigidbody>();
    // Without drag the speed is exactly gravity times time, for example -9.81 * 0.02 * 50 = -9.81
    // after 50 steps, so it can serve as a second count of the steps.
    rb->SetDrag(0);
    // The world is stepped directly because the frame length is part of the case.
    s.world.Step(c.frames, c.frameSeconds);
    EXPECT_EQ(s.physics().stepCount(), c.steps);
    // Each step is exactly the fixed delta, whatever the frame length.
    EXPECT_NEAR(rb->velocity().y, -9.81f * kDt * static_cast<float>(c.steps), 1e-3f);
  }
}

TEST_F(PhysicsTest, MaterialsMixBouncinessAndFriction) {
  struct Case {
    const char* name;
    engine::PhysicMaterial ball, ground;
    bool bounces;
  };
  engine::PhysicMaterial rubber;
  rubber.bounciness = 1;
  // Maximum lets the ball's bounciness of 1 win whatever the ground has, so the ground can keep
  // its default material.
  rubber.bounceCombine = engine::PhysicMaterialCombine::Maximum;
  const Case cases[] = {
      {"default materials do not bounce", {}, {}, false},
      {"a rubber ball bounces", rubber, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.Ground()->GetComponent<engine::Collider>()->SetMaterial(c.ground);
    GameObject* ball = s.Ball("Ball", {0, 2, 0}, 0.25f);
    ball->GetComponent<engine::Collider>()->SetMaterial(c.ball);
    float highest = 0;
    bool landed = false;
    // 150 steps are 3 s. The ball needs about 0.6 s for the 1.75 m down to the ground, which
    // leaves ample time for the rebound to reach its peak.
    for (int i = 0; i < 150; ++i) {
      s.Steps(1);
      float y = ball->transform().position().y;
      // The peak counts only after the ball has come within 5 cm of its resting height of 0.25.
      // Otherwise the start at y 2 would already pass for a bounce.
      if (y < 0.3f) landed = true;
      if (landed) highest = std::max(highest, y);
    }
    EXPECT_EQ(highest > 1.0f, c.bounces) << highest;
  }
  // Sliding: no friction keeps the speed, high friction stops the box.
  struct Slide {
    float friction;
    engine::PhysicMaterialCombine combine;
    bool stops;
  };
  // The combine mode makes the outcome independent of the ground's own friction: Minimum with 0
  // gives 0, and Maximum with 1 gives at least 1.
  const Slide slides[] = {{0, engine::PhysicMaterialCombine::Minimum, false},
                          {1, engine::PhysicMaterialCombine::Maximum, true}};
  for (const Slide& c : slides) {
    SCOPED_TRACE(c.friction);
    Scene s;
    s.Ground();
    GameObject* box = s.Box("Box", {0, 0.5f, 0}, {1, 1, 1}, 1);
    engine::PhysicMaterial m;
    m.dynamicFriction = m.staticFriction = c.friction;
    m.frictionCombine = c.combine;
    box->GetComponent<engine::Collider>()->SetMaterial(m);
    // The box gets a few steps to settle on the ground before it is pushed.
    s.Steps(5);
    box->GetComponent<Rigidbody>()->SetVelocity({3, 0, 0});
    // 50 steps are 1 s. Friction of 1 slows the box by about 9.81 m/s each second, so 3 m/s is
    // gone after roughly 0.3 s.
    s.Steps(50);
    EXPECT_EQ(box->GetComponent<Rigidbody>()->velocity().x < 0.1f, c.stops);
  }
}

// Each case sends one NaN or infinity through a different setter while a ball is falling. The call
// must warn, and the ball must then land as if the call had never been made.
TEST_F(PhysicsTest, NonFiniteInputIsRefusedAndNeverReachesTheSimulation) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(Rigidbody&)> write;
    // Text that the warning must contain. It is looked for before the next step, so the refusal
    // has to happen in the call itself.
    const char* warning;
  };
  const Case cases[] = {
      {"velocity",
       [&](Rigidbody& rb) {
         rb.SetVelocity({nan, 0, 0});
       },
       "velocity"},
      {"angular velocity",
       [&](Rigidbody& rb) {
         rb.SetAngularVelocity({0, inf, 0});
       },
       "angular velocity"},
      {"force",
       [&](Rigidbody& rb) {
         rb.AddForce({0, nan, 0}, ForceMode::Impulse);
       },
       "force"},
      {"force position",
       [&](Rigidbody& rb) {
         rb.AddForceAtPosition({0, 1, 0}, {inf, 0, 0});
       },
       "force position"},
      {"torque",
       [&](Rigidbody& rb) {
         rb.AddTorque({nan, 0, 0});
       },
       "torque"},
      {"explosion", [&](Rigidbody& rb) { rb.AddExplosionForce(nan, {}, 1); }, "explosion"},
      {"position",
       [&](Rigidbody& rb) {
         rb.SetPosition({0, nan, 0});
       },
       "position"},
      {"move",
       [&](Rigidbody& rb) {
         rb.MovePosition({inf, 0, 0});
       },
       "move"},
      {"rotation",
       [&](Rigidbody& rb) {
         rb.MoveRotation({nan, 0, 0, 1});
       },
       "rotation"},
      {"transform",
       [&](Rigidbody& rb) {
         // This write goes past the Rigidbody setters and straight to the transform, which has to
         // refuse it too.
         rb.transform().SetPosition({nan, 0, 0});
       },
       "not finite"},
      {"mass", [&](Rigidbody& rb) { rb.SetMass(nan); }, "mass"},
      {"drag", [&](Rigidbody& rb) { rb.SetDrag(-inf); }, "drag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.Ground();
    GameObject* o = s.Ball("Body", {0, 1, 0}, 0.5f);
    auto* rb = o->GetComponent<Rigidbody>();
    // The ball is 0.5 m above its resting height and needs about 0.32 s to land. After 2 steps it
    // is still falling, so the bad value arrives in the middle of the motion.
    s.Steps(2);
    LogCapture log;
    c.write(*rb);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
    s.Steps(20);
    EXPECT_TRUE(o->transform().position().IsFinite());
    EXPECT_TRUE(rb->velocity().IsFinite());
    EXPECT_TRUE(rb->angularVelocity().IsFinite());
    // With the 20 further steps 0.44 s have passed, enough to land. A finite position alone would
    // not show this: a ball frozen in the air or moved elsewhere would also be finite.
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.05f);
  }
  LogCapture log;
  physics().SetGravity({0, nan, 0});
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "gravity"));
  // The earlier gravity stays as a whole; the finite x and z of the refused vector are not taken
  // over either.
  EXPECT_EQ(physics().gravity(), (Vec3{0, -9.81f, 0}));
}

// One crate goes through a chain of changes: ground off and on, its body removed, a body added
// back, then a collider moved in and out of another body. Each stage starts from the state the one
// before it left, so the order matters.
TEST_F(PhysicsTest, CollidersAndBodiesComeAndGoAtRunTime) {
  GameObject* ground = Ground();
  GameObject* crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1}, 1);
  Steps(200);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
  EXPECT_TRUE(crate->GetComponent<Rigidbody>()->IsSleeping());

  // The ground switched off: the sleeping crate wakes and falls; back on: caught again.
  ground->GetComponent<engine::Collider>()->SetEnabled(false);
  // Half a second of free fall is about 1.2 m, which takes the crate from 0.5 to well below 0. If
  // the crate stayed asleep it would hang at 0.5.
  Steps(25);
  EXPECT_LT(crate->transform().position().y, 0.0f);
  // The crate has to be above the ground before the collider comes back, or it would start out
  // inside or underneath it.
  crate->GetComponent<Rigidbody>()->SetPosition({0, 2, 0});
  ground->GetComponent<engine::Collider>()->SetEnabled(true);
  Steps(100);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);

  // Without its Rigidbody the crate's collider stays where it is, as a static one.
  world.Destroy(crate->GetComponent<Rigidbody>());
  // Destroy takes effect only when the world steps, so the component is looked up after one.
  Steps(1);
  EXPECT_EQ(crate->GetComponent<Rigidbody>(), nullptr);
  // The crate has no body now, so it stays at y 3 where it is put, and its collider must follow
  // the transform.
  crate->transform().SetPosition({0, 3, 0});
  GameObject* ball = Ball("Ball", {0, 5, 0}, 0.25f);
  Steps(100);
  // Crate centre 3, plus half its height 0.5, plus the ball's radius 0.25, gives 3.75.
  EXPECT_NEAR(ball->transform().position().y, 3.75f, 0.03f);  // rests on the crate at y 3
  // Only the ball counts: the crate has lost its body and the ground never had one.
  EXPECT_EQ(physics().bodyCount(), 1u);

  // A Rigidbody added later takes over the collider already on the object.
  crate->AddComponent<Rigidbody>();
  Steps(150);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);
  auto* crateCollider = crate->GetComponent<engine::Collider>();
  EXPECT_EQ(crateCollider->attachedRigidbody(), crate->GetComponent<Rigidbody>());

  // A static collider moved under a body joins it; moved out again it is static.
  GameObject* plank = Box("Plank", {6, 3, 0}, {1, 0.2f, 1});
  Steps(1);
  plank->transform().SetParent(&ball->transform());
  Steps(1);
  EXPECT_EQ(plank->GetComponent<engine::Collider>()->attachedRigidbody(),
            ball->GetComponent<Rigidbody>());
  plank->transform().SetParent(nullptr);
  Steps(1);
  EXPECT_EQ(plank->GetComponent<engine::Collider>()->attachedRigidbody(), nullptr);
}

TEST_F(PhysicsTest, BodiesBelowOtherBodiesMoveOnTheirOwn) {
  // A ragdoll keeps its bones' bodies nested in the hierarchy; each moves by itself.
  Ground();
  GameObject* hips = Ball("Hips", {0, 1, 0}, 0.25f);
  GameObject* head = Ball("Head", {2, 3, 0}, 0.25f);
  // Parenting keeps the world position. The hand is placed at x 4 and put under a head at x 2, and
  // it still lands at x 4.
  head->transform().SetParent(&hips->transform());
  GameObject* hand = Ball("Hand", {4, 5, 0}, 0.25f);
  hand->transform().SetParent(&head->transform());
  hips->GetComponent<Rigidbody>()->SetVelocity({-1, 0, 0});  // rolls away from the others
  Steps(200);
  EXPECT_NEAR(head->transform().position().y, 0.25f, 0.03f);
  EXPECT_NEAR(hand->transform().position().y, 0.25f, 0.03f);
  // The hips have rolled away by now. Had they dragged the others along, these x positions would
  // have moved with them.
  EXPECT_NEAR(head->transform().position().x, 2, 0.05f);
  EXPECT_NEAR(hand->transform().position().x, 4, 0.05f);
  // The hips roll on while the others sleep where they landed.
  EXPECT_LT(hips->transform().position().x, -2);
  EXPECT_TRUE(hand->GetComponent<Rigidbody>()->IsSleeping());
  Vec3 handAt = hand->transform().position();
  // The hips move again while the hand sleeps, so neither physics nor the hierarchy may carry the
  // change down to it.
  hips->GetComponent<Rigidbody>()->SetVelocity({0, 0, 2});
  Steps(20);
  EXPECT_LT(Distance(hand->transform().position(), handAt), 0.01f);
  // Moving the top object by hand carries the ones below it.
  hips->transform().SetPosition(hips->transform().position() + Vec3{0, 3, 0});
  Steps(1);
  // The hand goes from 0.25 to about 3.25 and falls only slightly in the one step. Unlike movement
  // from the simulation, a write to the transform does reach the children's bodies.
  EXPECT_GT(hand->transform().position().y, 2.5f);
}

TEST_F(PhysicsTest, BodiesSleepAndWake) {
  Ground();
  auto* rb = Box("Crate", {0, 0.5f, 0}, {1, 1, 1}, 1)->GetComponent<Rigidbody>();
  Steps(2);
  // Two steps are too few to fall asleep unaided, so this tests the explicit call; the 200 steps
  // further down test the automatic one.
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());
  Steps(200);
  EXPECT_TRUE(rb->IsSleeping());
  rb->AddForce({0, 5, 0}, ForceMode::Impulse);
  // The impulse has to wake the body within the call, since no step has run.
  EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(PhysicsTest, JointsHoldWithinTheirLimits) {
  struct Case {
    const char* name;
    bool hinge;
    float limit;  // degrees either way
  };
  const Case cases[] = {{"hinge", true, 30}, {"cone twist", false, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // A bar hanging from a fixed anchor above it, kicked sideways.
    GameObject* anchor = s.Box("Anchor", {0, 5, 0}, {0.2f, 0.2f, 0.2f}, 1);
    anchor->GetComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* bar = s.Box("Bar", {0, 4, 0}, {0.2f, 2, 0.2f}, 1);
    engine::Joint* joint = nullptr;
    if (c.hinge) {
      auto* h = bar->AddComponent<engine::HingeJoint>();
      // The hinge turns about z, so the bar swings in the x-y plane, the same plane as the kick
      // along x.
      h->SetAxis({0, 0, 1});
      h->SetUseLimits(true);
      h->SetLimits(-c.limit, c.limit);
      joint = h;
    } else {
      auto* cj = bar->AddComponent<engine::CharacterJoint>();
      // The twist axis runs along the length of the bar, so the sideways kick is a swing and meets
      // the swing limit, not the twist limit.
      cj->SetAxis({0, 1, 0});
      cj->SetSwingAxis({1, 0, 0});
      cj->SetSwingLimits(c.limit, c.limit);
      cj->SetTwistLimits(-10, 10);
      joint = cj;
    }
    // In the bar's own space: the bar is 2 long, so (0, 1, 0) is its top end, which lies at world
    // (0, 5, 0), the centre of the anchor.
    joint->SetAnchor({0, 1, 0});
    joint->SetConnectedBody(anchor->GetComponent<Rigidbody>());
    // The joint is only expected to be formed after a step, once its anchor and connected body are
    // set.
    s.Steps(1);
    EXPECT_TRUE(joint->IsFormed());
    bar->GetComponent<Rigidbody>()->AddForce({8, 0, 0}, ForceMode::VelocityChange);
    float widest = 0;
    for (int i = 0; i < 100; ++i) {
      s.Steps(1);
      Vec3 down = bar->transform().rotation() * Vec3{0, -1, 0};
      // The angle between the bar and the vertical: hanging straight gives acos(1) = 0, and a tilt
      // of 30 degrees gives acos(0.866) = 30. Rounding can push the value just past 1, where acos
      // returns NaN and std::max would quietly drop it, hence the clamp.
      widest = std::max(widest, std::acos(std::clamp(-down.y, -1.0f, 1.0f)) * engine::kRad2Deg);
      // The top of the bar stays at the anchor.
      Vec3 top = bar->transform().TransformPoint({0, 1, 0});
      ASSERT_LT(Distance(top, {0, 5, 0}), 0.1f);
    }
    // The swing has to come near the limit, or the test would pass without reaching it, and may
    // overshoot a little because the limit gives. For the hinge that means between 21 and 38
    // degrees.
    EXPECT_GT(widest, c.limit * 0.7f);
    EXPECT_LT(widest, c.limit + 8);
    // Its connected body gone, the joint lets go and the bar falls.
    s.world.Destroy(anchor);
    s.Steps(30);
    // The joint belongs to the bar, not the anchor, so the pointer is still valid after the anchor
    // is destroyed.
    EXPECT_FALSE(joint->IsFormed());
    EXPECT_LT(bar->transform().position().y, 3.5f);
  }
}

TEST_F(PhysicsTest, EachWorldHasItsOwnPhysics) {
  engine::PhysicsWorld& mine = physics();
  EXPECT_EQ(&engine::Physics(world), &mine);
  EXPECT_EQ(engine::FindPhysics(world), &mine);
  mine.SetGravity({0, -1, 0});
  {
    engine::World other;
    // This must come before the next line: FindPhysics only looks, while Physics creates the
    // physics of a world on first use.
    EXPECT_EQ(engine::FindPhysics(other), nullptr);
    EXPECT_NE(&engine::Physics(other), &mine);
    EXPECT_EQ(engine::Physics(other).gravity(), (Vec3{0, -9.81f, 0}));
    Ball("Body", {0, 1, 0}, 0.5f);  // in this test's world
  }
  // A world built after another was destroyed starts fresh.
  auto later = std::make_unique<engine::World>();
  EXPECT_EQ(engine::FindPhysics(*later), nullptr);
  EXPECT_EQ(engine::Physics(*later).gravity(), (Vec3{0, -9.81f, 0}));
  later.reset();
  world.MakeCurrent();
  // The other worlds came and went without touching the gravity set at the start.
  EXPECT_EQ(mine.gravity(), (Vec3{0, -1, 0}));
}

TEST_F(PhysicsTest, DebugDrawGoesThroughTheLineInterface) {
  struct Lines : engine::PhysicsDebugDraw {
    int count = 0;
    void DrawLine(const Vec3& a, const Vec3& b, const Vec3&) override {
      // Lines with a NaN or infinite end are left out, so broken geometry cannot help to reach the
      // expected count.
      count += a.IsFinite() && b.IsFinite() ? 1 : 0;
    }
  } lines;
  Ground();
  Ball("Ball", {0, 0.2f, 0}, 0.25f);
  Steps(2);
  physics().DebugDraw(lines);
  EXPECT_GT(lines.count, 12);
}

TEST(LayerMaskTest, NamesNumbersAndMasks) {
  struct Case {
    const char* name;
    int layer;
  };
  const Case cases[] = {{"Default", 0},
                        {"TransparentFX", 1},
                        {"Ignore Raycast", 2},
                        {"Water", 4},
                        {"UI", 5},
                        {"Player", 8},
                        {"Interactable", 9},
                        {"Ground", 10},
                        {"Humanoid", 11},
                        {"Nothing", -1},
                        {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::LayerMask::NameToLayer(c.name), c.layer);
    // Names that are not in the table give -1, which is no layer and so has no name to look up in
    // return.
    if (c.layer >= 0) {
      EXPECT_EQ(engine::LayerMask::LayerToName(c.layer), c.name);
    }
  }
  // A mask has one bit per layer: 1024 for layer 10 plus 16 for layer 4 is 1040.
  EXPECT_EQ(engine::LayerMask::GetMask("Ground", "Water"), (1u << 10) | (1u << 4));
  LogCapture log;
  // An unknown name adds no bit and does not spoil the others; it only leaves a warning.
  EXPECT_EQ(engine::LayerMask::GetMask("Ground", "Lava"), 1u << 10);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Lava"));
  // The game extends the table; built-in names and taken names are kept.
  EXPECT_TRUE(engine::LayerMask::SetLayerName(20, "Ladder"));
  EXPECT_EQ(engine::LayerMask::NameToLayer("Ladder"), 20);
  // Layer 4 is the built-in Water, layer 10 already holds the name Ground, and 32 lies past the
  // last bit of a 32-bit mask, whose layers run from 0 to 31.
  EXPECT_FALSE(engine::LayerMask::SetLayerName(4, "Lava"));
  EXPECT_FALSE(engine::LayerMask::SetLayerName(21, "Ground"));
  EXPECT_FALSE(engine::LayerMask::SetLayerName(32, "Far"));
  // An empty name frees the slot. The table is not tied to a world, so this also keeps the added
  // name from staying behind for later tests.
  EXPECT_TRUE(engine::LayerMask::SetLayerName(20, ""));
  EXPECT_EQ(engine::LayerMask::NameToLayer("Ladder"), -1);
  engine::LayerMask m = engine::LayerMask::GetMask("Player");
  EXPECT_TRUE(m.Contains(8));
  EXPECT_FALSE(m.Contains(9));
}

}  // namespace
}  // namespace physicstest
