/*
 * Drives a World by hand, one Frame or Step at a time, and checks what its objects, components,
 * timed calls, scenes and cameras did. Most world tests share a fixture with a string log:
 * components append to it through a pointer, and the test compares the whole sequence, clearing it
 * between phases so that an expectation covers one phase. The dt passed in decides how many fixed
 * steps run and which timed calls fall due. Tests that need a fresh clock or a camera build their
 * own World, made current where a static lookup has to find it.
 */
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Records every lifecycle call with the object's name.
struct Recorder : Component {
  // Not owned. OnDisable and OnDestroy also write through it, so the vector must outlive the world
  // holding this component.
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void Put(const char* what) { log->push_back(name() + ":" + what); }
  void Awake() override { Put("Awake"); }
  void OnEnable() override { Put("OnEnable"); }
  void Start() override { Put("Start"); }
  void FixedUpdate() override { Put("FixedUpdate"); }
  void Update() override { Put("Update"); }
  void LateUpdate() override { Put("LateUpdate"); }
  void OnDisable() override { Put("OnDisable"); }
  void OnDestroy() override { Put("OnDestroy"); }
};

// Gives the handle and lookup tests a concrete component type to point at or search for, without
// writing to the log.
struct Counter : Component {
  int updates = 0;
  void Update() override { ++updates; }
};

struct WorldTest : ::testing::Test {
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  // Must stay declared after the log: members are destroyed in reverse order, so the world goes
  // first and its last OnDisable and OnDestroy still find the vector alive.
  World world;
};

TEST_F(WorldTest, LifecycleRunsInOrderAcrossAFrame) {
  GameObject* o = world.CreateObject("A");
  o->AddComponent<Recorder>(&log);
  // Both calls have already run inside AddComponent, because the object is active; Start waits for
  // the first frame.
  EXPECT_EQ(log, (std::vector<std::string>{"A:Awake", "A:OnEnable"}));
  log.clear();
  // 0.02 s is exactly one fixed step, so FixedUpdate appears once. A shorter frame could leave it
  // out.
  world.Frame(0.02f);
  EXPECT_EQ(log,
            (std::vector<std::string>{"A:Start", "A:FixedUpdate", "A:Update", "A:LateUpdate"}));
  log.clear();
  world.Destroy(o);
  EXPECT_TRUE(log.empty()) << "destroy waits for the end of the frame";
  // With a dt of zero no fixed step comes due, so FixedUpdate is absent while Update and
  // LateUpdate still run.
  world.Frame(0.0f);
  // The frame still updates the object; it goes at the frame's end.
  EXPECT_EQ(log,
            (std::vector<std::string>{"A:Update", "A:LateUpdate", "A:OnDisable", "A:OnDestroy"}));
}

TEST_F(WorldTest, InactiveObjectDefersAwakeUntilActivated) {
  GameObject* o = world.CreateObject("B");
  // Has to come before AddComponent, which on an active object would run Awake at once.
  o->SetActive(false);
  auto* r = o->AddComponent<Recorder>(&log);
  EXPECT_TRUE(log.empty());
  world.Frame(0.01f);
  EXPECT_TRUE(log.empty());
  o->SetActive(true);
  // SetActive makes the deferred calls itself, before it returns. Start is not among them, as no
  // frame has run since.
  EXPECT_EQ(log, (std::vector<std::string>{"B:Awake", "B:OnEnable"}));
  log.clear();
  r->SetEnabled(false);
  r->SetEnabled(true);
  // Awake is missing here: it ran at activation and is not repeated when the component is switched
  // off and on.
  EXPECT_EQ(log, (std::vector<std::string>{"B:OnDisable", "B:OnEnable"}));
}

TEST_F(WorldTest, ParentDeactivationDisablesChildren) {
  GameObject* parent = world.CreateObject("P");
  GameObject* child = world.CreateObject("C", parent);
  child->AddComponent<Recorder>(&log);
  log.clear();
  parent->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"C:OnDisable"}));
  // The child's own flag is untouched by its parent; only the state combined over the hierarchy
  // turns false.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_EQ(world.Find("C"), nullptr) << "lookups skip inactive objects";
}

TEST_F(WorldTest, StaleHandleIsRejectedAfterSlotReuse) {
  GameObject* a = world.CreateObject("A");
  auto* c = a->AddComponent<Counter>();
  Handle<GameObject> ha(a);
  Handle<Counter> hc(c);
  // Takes effect within the call, unlike Destroy, so the handles can be checked without running a
  // frame.
  world.DestroyImmediate(a);
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hc);
  // New objects take the freed slots; the old handles still read as null.
  GameObject* b = world.CreateObject("B");
  // The same component type again, so that the old Counter handle is tested against a live Counter
  // and not just an empty slot.
  b->AddComponent<Counter>();
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hc);
  EXPECT_EQ(ha.Get(), nullptr);
  // The contrast to the stale handles: one made from the living object is valid.
  EXPECT_TRUE(Handle<GameObject>(b));
}

TEST_F(WorldTest, DestroyInsideUpdateIsSafe) {
  struct Killer : Component {
    // A raw pointer is enough because Killer destroys itself too. It is gone after one frame, so
    // its Update never runs again with a victim that no longer exists.
    GameObject* victim = nullptr;
    void Update() override {
      world().Destroy(victim);
      world().Destroy(&gameObject());
    }
  };
  GameObject* victim = world.CreateObject("V");
  auto* counter = victim->AddComponent<Counter>();
  GameObject* k = world.CreateObject("K");
  k->AddComponent<Killer>()->victim = victim;
  Handle<Counter> h(counter);
  world.Frame(0.016f);
  EXPECT_FALSE(h);
  EXPECT_EQ(world.ObjectCount(), 0u);
  // A second frame over the emptied world would trip over any entry for the two dead components
  // left in the update lists.
  world.Frame(0.016f);
}

TEST_F(WorldTest, ComponentsAddedDuringUpdateStartNextFrame) {
  struct Spawner : Component {
    // Assigned after AddComponent has returned. Only Update reads it, so it has to be set before
    // the first frame.
    std::vector<std::string>* log;
    bool done = false;
    void Update() override {
      if (done) return;
      // Without this flag the second frame would spawn another "N" and mix its calls into the log
      // being checked.
      done = true;
      world().CreateObject("N")->AddComponent<Recorder>(log);
    }
  };
  auto* s = world.CreateObject("S")->AddComponent<Spawner>();
  s->log = &log;
  world.Frame(0.01f);
  EXPECT_EQ(std::count(log.begin(), log.end(), "N:Awake"), 1);
  // Update and LateUpdate of a new component wait for its Start.
  EXPECT_EQ(std::count(log.begin(), log.end(), "N:Update"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "N:LateUpdate"), 0);
  log.clear();
  // The two frames add up to 0.02 s, so a fixed step may fall due here as well; Start must still
  // be the first entry.
  world.Frame(0.01f);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "N:Start");
}

TEST_F(WorldTest, FixedStepsFollowScaledTimeWithCatchUpCap) {
  struct Fixed : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
  };
  auto* f = world.CreateObject("F")->AddComponent<Fixed>();
  struct Case {
    const char* name;
    float scale;
    float dt;
    int frames;
    int expected;
  };
  // Expected steps are frames * dt * scale / 0.02: 10 * 0.01 is 0.1 s, or 5 steps, and 100 * 0.02
  // * 0.01 is 0.02 s, or 1. The last case would give 500 steps for its 10 s, but the limits leave
  // 16 over two frames.
  const Case cases[] = {
      {"one step per 0.02s", 1.0f, 0.02f, 10, 10},
      {"two frames per step", 1.0f, 0.01f, 10, 5},
      {"slowed to a hundredth", 0.01f, 0.02f, 100, 1},
      {"long frames are clamped and capped", 1.0f, 5.0f, 2, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case, since leftover fixed time and the time scale would otherwise carry
    // over into the next count.
    World w;
    auto* fx = w.CreateObject("F")->AddComponent<Fixed>();
    w.SetTimeScale(c.scale);
    w.Step(c.frames, c.dt);
    EXPECT_EQ(fx->steps, c.expected);
  }
  (void)f;
}

TEST_F(WorldTest, TimeScaleRejectsBadValues) {
  LogCapture cap;
  world.SetTimeScale(-1);
  // NaN compares false with everything, so a check for negative values alone would let it through.
  world.SetTimeScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(world.time().timeScale, 1.0f);
  EXPECT_EQ(cap.Count(LogLevel::Warning), 2u);
  world.SetTimeScale(0.01f);
  // Ten frames of 0.1 s are 1 s of real time; scaled by 0.01 they advance the game clock by 0.01
  // s.
  world.Step(10, 0.1f);
  EXPECT_NEAR(world.time().time, 0.01, 1e-6);
  EXPECT_NEAR(world.time().unscaledTime, 1.0, 1e-6);
}

struct Invoker : Component {
  int once = 0, repeat = 0;
  // Awake runs inside AddComponent on an active object, so both names can be invoked as soon as
  // the test has its pointer.
  void Awake() override {
    RegisterMethod("Once", [this] { ++once; });
    RegisterMethod("Tick", [this] { ++repeat; });
  }
};

TEST_F(WorldTest, InvokeOnceRepeatingAndCancel) {
  auto* c = world.CreateObject("I")->AddComponent<Invoker>();
  c->Invoke("Once", 0.5f);
  c->InvokeRepeating("Tick", 0.0f, 1.0f);
  EXPECT_TRUE(c->IsInvoking("Once"));
  world.Step(25, 0.1f);  // 2.5 s: calls at 0, 1 and 2
  EXPECT_EQ(c->once, 1);
  EXPECT_FALSE(c->IsInvoking("Once"));
  EXPECT_EQ(c->repeat, 3);
  c->CancelInvoke("Tick");
  // Without a name this asks about any pending call. "Once" left the list when it ran, so
  // cancelling "Tick" empties it.
  EXPECT_FALSE(c->IsInvoking());
  // Another 3 s would have brought more ticks; an unchanged count shows that the cancel held.
  world.Step(30, 0.1f);
  EXPECT_EQ(c->repeat, 3);
}

TEST_F(WorldTest, CallsDueInOneFrameRunByDueTimeAndSeeCancelsAndNewCalls) {
  // Calls logging their owner's name; the first one cancels a later one and schedules anew.
  struct Logger : Component {
    std::vector<std::string>* log = nullptr;
    std::function<void()> also;
    // Starts true so that the false expected later can only come from the call itself having run.
    bool invokingInside = true;
    void Awake() override {
      RegisterMethod("Log", [this] {
        log->push_back(gameObject().name());
        invokingInside = IsInvoking("Log");
        if (also) also();
      });
    }
  };
  // Hides the fixture's log and is destroyed before the world. Logger writes only from its invoked
  // call, so unlike Recorder it has nothing to write during teardown; keep it that way.
  std::vector<std::string> log;
  auto make = [&](const char* name) {
    auto* l = world.CreateObject(name)->AddComponent<Logger>();
    l->log = &log;
    return l;
  };
  // Created and scheduled out of due order, so that neither creation nor scheduling order could
  // produce the expected log.
  Logger* late = make("late");
  Logger* first = make("first");
  Logger* cancelled = make("cancelled");
  Logger* tie = make("tie");
  late->Invoke("Log", 0.3f);
  first->Invoke("Log", 0.1f);
  cancelled->Invoke("Log", 0.2f);
  tie->Invoke("Log", 0.1f);  // same due time as "first", scheduled after it
  first->also = [&] {
    first->also = nullptr;
    cancelled->CancelInvoke("Log");
    first->Invoke("Log", 0);  // due now, but runs next frame
  };
  // One frame covers all four due times: "first" and "tie" at 0.1 s, "cancelled" at 0.2 s, "late"
  // at 0.3 s. The first call removes the one at 0.2 s before its turn, and equal times keep the
  // order of scheduling.
  world.Step(1, 0.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "tie", "late"}));
  EXPECT_FALSE(late->invokingInside);  // a call run once is no longer pending inside itself
  EXPECT_TRUE(first->IsInvoking("Log"));
  world.Step(1, 0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "tie", "late", "first"}));
  EXPECT_FALSE(first->IsInvoking());
  EXPECT_FALSE(cancelled->IsInvoking());
}

TEST_F(WorldTest, InvokeUnknownNameWarnsAndDisableCancels) {
  auto* c = world.CreateObject("I")->AddComponent<Invoker>();
  {
    LogCapture cap;
    c->Invoke("NoSuchMethod", 0.1f);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "I.NoSuchMethod"));
  }
  c->InvokeRepeating("Tick", 0.0f, 0.1f);
  // No frame has run since InvokeRepeating, so even the first call, due at once, is dropped and
  // the count stays 0.
  c->SetEnabled(false);
  EXPECT_FALSE(c->IsInvoking());
  world.Step(10, 0.1f);
  EXPECT_EQ(c->repeat, 0);
}

TEST_F(WorldTest, LookupsByNameTagTypeAndHierarchy) {
  GameObject* root = world.CreateObject("Root");
  GameObject* mid = world.CreateObject("Mid", root);
  GameObject* leaf = world.CreateObject("Npc", mid);
  leaf->SetTag("Player");
  auto* counter = leaf->AddComponent<Counter>();
  EXPECT_EQ(world.Find("Npc"), leaf);
  EXPECT_EQ(world.FindWithTag("Player"), leaf);
  EXPECT_EQ(world.FindObjectOfType<Counter>(), counter);
  EXPECT_EQ(root->GetComponentInChildren<Counter>(), counter);
  // Find takes a path relative to this transform, one name per level, while FindDeep finds a bare
  // name further down.
  EXPECT_EQ(root->transform().Find("Mid/Npc"), &leaf->transform());
  EXPECT_EQ(root->transform().FindDeep("Npc"), &leaf->transform());
  // The search upwards starts at the component's own object, so the counter finds itself.
  EXPECT_EQ(counter->GetComponentInParent<Counter>(), counter);
  counter->SetEnabled(false);
  EXPECT_EQ(world.FindObjectOfType<Counter>(), nullptr);
  // Passing true includes the disabled component that the plain lookup has just skipped.
  EXPECT_EQ(world.FindObjectOfType<Counter>(true), counter);
}

TEST_F(WorldTest, TransformsComposeAndReparentKeepsWorldPose) {
  GameObject* a = world.CreateObject("A");
  GameObject* b = world.CreateObject("B", a);
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetRotation(Quat::Euler(0, 90, 0));
  // The parent's 90 degree turn about y carries local +z to world +x, so (0, 0, 1) becomes (1, 0,
  // 0), and adding the parent's 10 gives x = 11.
  b->transform().SetLocalPosition({0, 0, 1});
  Vec3 p = b->transform().position();
  EXPECT_NEAR(p.x, 11, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // True keeps the world pose: without a parent, the local values must take over the 11 and the 90
  // degrees.
  b->transform().SetParent(nullptr, true);
  EXPECT_NEAR(b->transform().position().x, 11, 1e-5);
  EXPECT_NEAR(b->transform().eulerAngles().y, 90, 1e-3);
  // A cycle is refused.
  LogCapture cap;
  b->transform().SetParent(&a->transform());
  a->transform().SetParent(&b->transform());
  EXPECT_EQ(a->transform().parent(), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "own child"));
  // Non-finite input does not poison the pose.
  a->transform().SetPosition({std::numeric_limits<float>::infinity(), 0, 0});
  // The infinite position was refused, so the 10 set at the start still stands.
  EXPECT_NEAR(a->transform().position().x, 10, 1e-5);
}

TEST(Maths, EulerRoundTripsAndLookRotationFacesTarget) {
  const Vec3 angles[] = {{0, 0, 0}, {30, 45, 60}, {10, 200, 5}, {80, 10, 350}};
  for (const Vec3& e : angles) {
    Quat q = Quat::Euler(e);
    // Rotations are compared rather than angles, because different Euler triples can describe the
    // same rotation.
    Quat back = Quat::Euler(q.EulerAngles());
    EXPECT_LT(Quat::Angle(q, back), 0.05f);
  }
  Quat look = Quat::LookRotation({1, 0, 0});
  Vec3 f = look * Vec3::Forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  // Opposite directions are the special case: their cross product is zero and yields no axis, so
  // one has to be chosen.
  Quat ft = Quat::FromToRotation({0, 0, 1}, {0, 0, -1});
  EXPECT_NEAR((ft * Vec3::Forward()).z, -1, 1e-5);
}

// ---------------------------------------------------------------- scenes

struct SceneTest : WorldTest {
  // Only registers the builders; they run on load. Each creates one object with its own name, so
  // Find tells which scene is present.
  void SetUp() override {
    world.RegisterScene("First", [](World& w, const Scene&) { w.CreateObject("FirstThing"); });
    world.RegisterScene("Second", [](World& w, const Scene&) { w.CreateObject("SecondThing"); });
  }
};

TEST_F(SceneTest, SingleLoadReplacesSceneButKeepsPersistentObjects) {
  ASSERT_TRUE(world.LoadSceneNow("First"));
  GameObject* keeper = world.CreateObject("Keeper");
  world.DontDestroyOnLoad(keeper);
  std::vector<std::string> events;
  // Subscribed after "First" was loaded, so the events list holds nothing but the switch to
  // "Second".
  world.sceneLoaded.Subscribe(
      [&](const Scene& s, LoadSceneMode) { events.push_back("loaded " + s.name); });
  world.activeSceneChanged.Subscribe(
      [&](const Scene& a, const Scene& b) { events.push_back(a.name + "->" + b.name); });
  ASSERT_TRUE(world.LoadScene("Second"));
  EXPECT_NE(world.Find("FirstThing"), nullptr) << "a load happens at the end of the frame";
  world.Frame(0.01f);
  EXPECT_EQ(world.Find("FirstThing"), nullptr);
  EXPECT_NE(world.Find("SecondThing"), nullptr);
  EXPECT_EQ(world.Find("Keeper"), keeper);
  EXPECT_EQ(world.GetActiveScene().name, "Second");
  EXPECT_EQ(events, (std::vector<std::string>{"loaded Second", "First->Second"}));
}

TEST_F(SceneTest, AsyncLoadHoldsAtNinetyPercentUntilAllowed) {
  auto op = world.LoadSceneAsync("Second");
  ASSERT_TRUE(op);
  // Must be set before the first frame, or the load could go on to activation.
  op->allowSceneActivation = false;
  bool completed = false;
  op->completed.push_back([&](AsyncLoad&) { completed = true; });
  world.Step(10, 0.01f);
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(world.Find("SecondThing"), nullptr);
  op->allowSceneActivation = true;
  world.Frame(0.01f);
  EXPECT_TRUE(op->isDone);
  EXPECT_TRUE(completed);
  EXPECT_NE(world.Find("SecondThing"), nullptr);
}

TEST_F(SceneTest, UnknownSceneIsAnErrorNotACrash) {
  LogCapture cap;
  EXPECT_FALSE(world.LoadScene("Nowhere"));
  // A null result tells the caller there is no operation to wait for.
  EXPECT_EQ(world.LoadSceneAsync("Nowhere"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Nowhere"));
}

TEST(Events, HandlersMayUnsubscribeWhileRaised) {
  Event<> e;
  int a = 0, b = 0;
  SubscriptionId ida = 0;
  // The handler captures ida by reference, since the id exists only once Subscribe has returned.
  // Removing itself during the first Invoke must not make the second handler miss its turn, hence
  // b reaches 2 while a stays at 1.
  ida = e.Subscribe([&] {
    ++a;
    e.Unsubscribe(ida);
  });
  e.Subscribe([&] { ++b; });
  e.Invoke();
  e.Invoke();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(e.SubscriberCount(), 1u);
}

}  // namespace

namespace {

TEST(CameraRays, CentreRayFollowsTheTransformAndPointsRoundTrip) {
  World w;
  // Camera::main() takes no world argument, so it depends on the current one.
  w.MakeCurrent();
  GameObject* o = w.CreateObject("Cam");
  o->SetTag("MainCamera");
  auto* cam = o->AddComponent<Camera>();
  o->transform().SetPosition({0, 2, 0});
  o->transform().SetRotation(Quat::Euler(0, 90, 0));  // looking along +x
  EXPECT_EQ(Camera::main(), cam);
  Ray r = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  EXPECT_NEAR(r.direction.x, 1, 1e-5);
  EXPECT_NEAR(r.origin.y, 2, 1e-5);
  Vec3 vp = cam->WorldToViewportPoint({10, 3, 1});
  Ray back = cam->ViewportPointToRay(vp);
  // The direction is measured from the ray's own origin, which need not be the camera's position.
  // Two unit vectors have a dot product of 1 when they are parallel.
  Vec3 towards = (Vec3{10, 3, 1} - back.origin).Normalized();
  EXPECT_NEAR(Dot(towards, back.direction), 1, 1e-4);
  cam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST(CameraRays, TheFieldOfViewSpansTheShortSideInEitherOrientation) {
  // The edge rays of the short side stand half the field of view off the centre ray.
  struct Case {
    const char* name;
    float aspect;
    Vec3 edge;  // a viewport point on the short side's edge
  };
  // The short side is the height in landscape, so its edge point is the top centre (0.5, 1); in
  // portrait it is the width, with the right centre (1, 0.5).
  const Case cases[] = {
      {"landscape", 16.0f / 9, {0.5f, 1, 0}},
      {"square", 1, {0.5f, 1, 0}},
      {"portrait", 9.0f / 16, {1, 0.5f, 0}},
      {"tall portrait", 9.0f / 21, {1, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto* cam = w.CreateObject("Cam")->AddComponent<Camera>();
    cam->fieldOfView = 60;
    cam->aspect = c.aspect;
    const Vec3 centre = cam->ViewportPointToRay({0.5f, 0.5f, 0}).direction;
    const Ray edge = cam->ViewportPointToRay(c.edge);
    EXPECT_NEAR(std::acos(Dot(centre, edge.direction)) * kRad2Deg, 30, 1e-2);
    // Projecting a point on the edge ray back shows that both conversions apply the same field of
    // view rule.
    const Vec3 back = cam->WorldToViewportPoint(edge.GetPoint(5));
    EXPECT_NEAR(back.x, c.edge.x, 1e-4);
    EXPECT_NEAR(back.y, c.edge.y, 1e-4);
  }
  EXPECT_EQ(Camera::VerticalFieldOfView(60, 0), 60);  // no screen yet: as given
}

}  // namespace
