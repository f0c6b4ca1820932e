/*
 * Checks the tween system by running a world in fixed 1/60 s frames and comparing the animated
 * values with hand-computed ones. The fixture owns a world and the tween system attached to it; a
 * test starts tweens through free functions, sets options on the returned handle, advances time
 * and then looks at the value, the handle and the callback counts. Much of the weight is on
 * lifetime: kills, destroyed targets, destroyed linked owners and callbacks that change the set of
 * tweens while it is being updated.
 */
#include <engine/log.h>
#include <engine/tween.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

struct Fader : Component {
  float alpha = 1;
};

struct TweenTest : ::testing::Test {
  World world;
  // Declared after the world because it is built from it; members are destroyed in reverse order,
  // so the system goes before the world it refers to.
  TweenSystem tweens{world};

  // Whole frames of 1/60 s until `seconds` have passed.
  void Advance(float seconds) {
    // Rounds to the nearest frame count, since a product such as 0.7f * 60 may land just under a
    // whole number and a plain cast would lose a frame. For 0.25 s this gives 15 frames.
    world.Step(static_cast<int>(std::lround(seconds * 60)), 1.0f / 60);
  }

  GameObject* NewObject(const char* name = "Object") { return world.CreateObject(name); }

  // The first argument makes the component the tween's target, which is what KillTweens and
  // destruction go by. The lambdas hold a reference to it, so they must not run after it is gone.
  Tween Value(Fader& f, float to, float duration) {
    return TweenFloat(
        f, [&f] { return f.alpha; }, [&f](float v) { f.alpha = v; }, to, duration);
  }
};

TEST_F(TweenTest, ValueAtHalfTimeFollowsTheEasing) {
  struct Case {
    const char* name;
    Ease ease;
    float half;  // eased fraction at t = 0.5
  };
  const Case cases[] = {
      {"linear", Ease::Linear, 0.5f},
      {"in quad", Ease::InQuad, 0.25f},
      {"out quad", Ease::OutQuad, 0.75f},
      {"in out quad", Ease::InOutQuad, 0.5f},
      {"in cubic", Ease::InCubic, 0.125f},
      {"out cubic", Ease::OutCubic, 0.875f},
      {"in sine", Ease::InSine, 1 - std::cos(kPi / 4)},
      {"out sine", Ease::OutSine, std::sin(kPi / 4)},
      {"in out sine", Ease::InOutSine, 0.5f},
      {"in back (dips below the start)", Ease::InBack, -0.0876975f},
      {"out back (overshoots the goal)", Ease::OutBack, 1.0876975f},
      {"out bounce", Ease::OutBounce, 0.765625f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fader* f = NewObject()->AddComponent<Fader>();
    f->alpha = 10;
    Value(*f, 20, 1).SetEase(c.ease);
    Advance(0.5f);
    // From 10 to 20, the eased fraction scales the distance: in quad gives 10 + 10 * 0.25 = 12.5,
    // and in back gives about 9.12, below the start.
    EXPECT_NEAR(f->alpha, 10 + 10 * c.half, 1e-3);
    Advance(0.5f);
    EXPECT_NEAR(f->alpha, 20, 1e-5) << "every ease ends exactly on the goal";
  }
}

TEST_F(TweenTest, EveryEaseStartsAtZeroAndEndsAtOne) {
  // Walks the enum by number up to InOutBounce, so an ease numbered after that one would not be
  // covered. A time that is not a number counts as 0.
  for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
    SCOPED_TRACE(e);
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 0), 0);
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 1), 1);
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), std::nanf("")), 0);
  }
}

TEST_F(TweenTest, UnscaledTweensRunDuringAPause) {
  Fader* scaled = NewObject()->AddComponent<Fader>();
  Fader* real = NewObject()->AddComponent<Fader>();
  scaled->alpha = real->alpha = 0;
  int realDone = 0;
  Value(*scaled, 1, 1).SetEase(Ease::Linear);
  Value(*real, 1, 1).SetEase(Ease::Linear).SetUnscaledTime().OnComplete([&] { ++realDone; });
  // Applies after both tweens were created. Half a real second is then 0.005 s of scaled time,
  // while the unscaled tween still gets the full 0.5 s.
  world.SetTimeScale(0.01f);
  Advance(0.5f);
  EXPECT_NEAR(real->alpha, 0.5f, 1e-4);
  EXPECT_NEAR(scaled->alpha, 0.005f, 1e-4);
  Advance(0.5f);
  EXPECT_EQ(realDone, 1);
  EXPECT_FLOAT_EQ(real->alpha, 1);
  EXPECT_NEAR(scaled->alpha, 0.01f, 1e-4);
}

TEST_F(TweenTest, LoopsRestartOrGoBackAndForth) {
  struct Case {
    const char* name;
    int loops;
    LoopType type;
    std::vector<std::pair<float, float>> samples;  // (time, value) of a linear 0 → 1 in 1 s
    bool activeAtEnd;
    float final;
  };
  // In a yoyo, legs counted from 0 run forward when even and backward when odd. At 1.25 s leg 1 is
  // a quarter done, giving 1 - 0.25 = 0.75; at 11.25 s leg 11 gives 0.75 too. An odd number of
  // legs ends on the goal, an even number at the start.
  const Case cases[] = {
      {"restart twice", 2, LoopType::Restart, {{0.25f, 0.25f}, {1.25f, 0.25f}}, false, 1},
      {"yoyo three times ends on the goal",
       3,
       LoopType::Yoyo,
       {{0.25f, 0.25f}, {1.25f, 0.75f}, {2.25f, 0.25f}},
       false,
       1},
      {"yoyo twice ends where it began", 2, LoopType::Yoyo, {{1.5f, 0.5f}}, false, 0},
      {"endless restart", -1, LoopType::Restart, {{10.25f, 0.25f}}, true, 0.25f},
      {"endless yoyo", -1, LoopType::Yoyo, {{11.25f, 0.75f}}, true, 0.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fader* f = NewObject()->AddComponent<Fader>();
    f->alpha = 0;
    int completed = 0;
    Tween t = Value(*f, 1, 1).SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
      ++completed;
    });
    float now = 0;
    for (auto [time, value] : c.samples) {
      // Sample times are absolute while Advance is relative, so only the difference is run.
      Advance(time - now);
      now = time;
      EXPECT_NEAR(f->alpha, value, 1e-3) << "at " << time << " s";
    }
    // Runs half a second past the end to show that a finite tween stops and holds. With 2 loops
    // last sampled at 1.25 s, this advances 1.25 s, to 2.5 s.
    if (c.loops > 0) Advance(c.loops - now + 0.5f);
    EXPECT_EQ(t.IsActive(), c.activeAtEnd);
    EXPECT_EQ(completed, c.activeAtEnd ? 0 : 1);
    EXPECT_NEAR(f->alpha, c.final, 1e-3);
    // Stops the endless cases, whose callback refers to this iteration's local counter and which
    // would otherwise go on in later cases.
    t.Kill();
  }
}

TEST_F(TweenTest, CompletesOnceAndKillWithoutCompletingLeavesTheValue) {
  Fader* f = NewObject()->AddComponent<Fader>();
  f->alpha = 0;
  int done = 0;
  Tween t = Value(*f, 1, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++done; });
  Advance(2);
  t.Kill(true);  // already finished: nothing more
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(t.IsActive());

  f->alpha = 0;
  done = 0;
  Tween stopped = Value(*f, 1, 1).SetEase(Ease::Linear).OnComplete([&] { ++done; });
  Advance(0.25f);
  stopped.Kill();
  Advance(1);
  EXPECT_EQ(done, 0);
  EXPECT_NEAR(f->alpha, 0.25f, 1e-3) << "a kill does not jump to the goal";

  // A tween started right after a kill runs at the normal rate, not once per stale entry.
  Fader* g = NewObject()->AddComponent<Fader>();
  g->alpha = 0;
  Value(*g, 1, 1).SetEase(Ease::Linear).Kill();
  Value(*g, 1, 1).SetEase(Ease::Linear);
  Advance(0.25f);
  EXPECT_NEAR(g->alpha, 0.25f, 1e-3);

  f->alpha = 0;
  Tween finished = Value(*f, 1, 1).OnComplete([&] { ++done; });
  Advance(0.25f);
  // Unlike the plain kill above, passing true jumps to the goal and fires the completion callback,
  // so the count goes from 0 to 1.
  finished.Kill(true);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(f->alpha, 1);
}

TEST_F(TweenTest, DelayWaitsAndStartValueIsReadWhenTheTweenStarts) {
  Fader* f = NewObject()->AddComponent<Fader>();
  f->alpha = 0;
  Value(*f, 1, 1).SetEase(Ease::Linear).SetDelay(0.5f);
  Advance(0.25f);
  EXPECT_FLOAT_EQ(f->alpha, 0);
  f->alpha = 0.5f;  // changed during the delay: the tween starts from here
  // The delay uses up 0.25 s of this and the tween runs for 0.5 s, from 0.5 halfway to 1, which is
  // 0.75. Had the start been read at creation, the result would be 0.5.
  Advance(0.75f);
  EXPECT_NEAR(f->alpha, 0.75f, 1e-3);
}

TEST_F(TweenTest, KillTweensOfOneObjectLeavesOthersRunning) {
  GameObject* a = NewObject("A");
  GameObject* b = NewObject("B");
  Fader* fa = a->AddComponent<Fader>();
  TweenMove(a->transform(), {0, 0, 5}, 1);
  // This tween targets the component, not the object or its transform, yet killing by object has
  // to find it as well.
  Value(*fa, 0, 1);
  Tween other = TweenMove(b->transform(), {0, 0, 5}, 1);
  Advance(0.1f);
  EXPECT_TRUE(IsTweening(*a));
  EXPECT_EQ(KillTweens(*a), 2) << "the object's own tween and its component's";
  EXPECT_FALSE(IsTweening(*a));
  EXPECT_TRUE(other.IsActive());
}

TEST_F(TweenTest, DestroyedTargetIsNeverTouchedAgain) {
  // The setter writes through a raw pointer: under ASan a single late call is a failure.
  GameObject* o = NewObject();
  Fader* f = o->AddComponent<Fader>();
  int done = 0;
  Tween fade = TweenFade(
      *f, [f] { return f->alpha; }, [f](float v) { f->alpha = v; }, 0, 1);
  fade.OnComplete([&] { ++done; });
  Tween move = TweenMove(o->transform(), {1, 2, 3}, 1).SetLoops(-1).OnComplete([&] { ++done; });
  Advance(0.2f);
  world.Destroy(o);
  // Longer than the 0.8 s the fade had left, so a tween that survived the destruction would have
  // completed and raised the count.
  Advance(2);
  EXPECT_FALSE(fade.IsActive());
  EXPECT_FALSE(move.IsActive());
  move.Kill(true);  // a stale handle is harmless
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, TweenDiesWithItsLinkedOwner) {
  GameObject* target = NewObject("Target");
  GameObject* owner = NewObject("Owner");
  int done = 0;
  Tween t = TweenScale(target->transform(), 2, 1).SetLink(*owner).OnComplete([&] { ++done; });
  Advance(0.2f);
  world.Destroy(owner);
  Advance(2);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(done, 0);
  // The target itself is still alive; only the link ended the tween, leaving the scale partway
  // instead of at 2.
  EXPECT_LT(target->transform().localScale().x, 2.0f);
}

TEST_F(TweenTest, TransformTweens) {
  GameObject* o = NewObject();
  Transform& t = o->transform();

  // Moving world z leaves the other axes free for other code.
  t.SetPosition({1, 0, 0});
  TweenMoveAxis(t, TweenAxis::Z, 10, 1).SetEase(Ease::Linear);
  Advance(0.5f);
  // Changes x in the middle of the z tween while passing the current y and z back. A tween that
  // wrote the whole position would put x back to 1.
  t.SetPosition({3, t.position().y, t.position().z});
  Advance(0.5f);
  EXPECT_NEAR(t.position().x, 3, 1e-4);
  EXPECT_NEAR(t.position().z, 10, 1e-4);

  // Rotating from 350 to 10 degrees of yaw passes through 0, not 180.
  t.SetEulerAngles({0, 350, 0});
  TweenRotate(t, {0, 10, 0}, 1).SetEase(Ease::Linear);
  Advance(0.5f);
  EXPECT_NEAR(Quat::Angle(t.rotation(), Quat::Identity()), 0, 0.05f);
  Advance(0.5f);
  EXPECT_NEAR(Quat::Angle(t.rotation(), Quat::Euler(0, 10, 0)), 0, 0.05f);

  // Look-at: linear, halfway through it has turned half the angle.
  t.SetPosition({0, 0, 0});
  t.SetRotation(Quat::Identity());  // facing +z
  TweenLookAt(t, {5, 0, 0}, 1).SetEase(Ease::Linear);
  Advance(0.5f);
  // The target lies on +x and the start faces +z, a turn of 90 degrees, so halfway is 45.
  EXPECT_NEAR(Quat::Angle(t.rotation(), Quat::Identity()), 45, 0.1f);
  Advance(0.5f);
  EXPECT_NEAR(t.forward().x, 1, 1e-3);

  // An endless scale pulse keeps restarting until killed.
  TweenScale(t, 1.5f, 0.5f).SetEase(Ease::Linear).SetLoops(-1);
  // Each pass takes 0.5 s, so 5.25 s is ten full passes and half of the eleventh: 1 + 0.5 * 0.5 =
  // 1.25.
  Advance(5.25f);
  EXPECT_NEAR(t.localScale().x, 1.25f, 1e-3);
  EXPECT_EQ(KillTweens(t), 1);
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
  Fader* f = NewObject()->AddComponent<Fader>();
  f->alpha = 0;
  Tween second;
  Value(*f, 1, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
    second = Value(*f, 0, 0.5f).SetEase(Ease::Linear);
  });
  Tween self;
  // The handle is declared on its own line first so the lambda can refer to it; by the first
  // update the assignment has happened and the tween kills itself from inside its own callback.
  self = TweenScale(NewObject()->transform(), 3, 1).OnUpdate([&] { self.Kill(); });
  Advance(0.5f);
  EXPECT_TRUE(second.IsActive());
  EXPECT_FALSE(self.IsActive());
  Advance(0.25f);
  // After 15 frames the second tween is halfway from 1 to 0. One frame is worth about 0.033, more
  // than the tolerance, so starting a frame early or late would show.
  EXPECT_NEAR(f->alpha, 0.5f, 0.02f);
}

TEST_F(TweenTest, BadInputIsReportedAndHarmless) {
  Fader* f = NewObject()->AddComponent<Fader>();
  f->alpha = 0;
  LogCapture cap;
  Value(*f, 1, -3).SetLoops(0);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "duration"));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "loops"));
  Advance(1.0f / 60);
  EXPECT_FLOAT_EQ(f->alpha, 1) << "a zero-length tween completes on its first frame";

  World bare;
  GameObject* o = bare.CreateObject("NoSystem");
  // Without a system the call still returns a handle that can be chained, killed and queried; it
  // is simply inactive.
  Tween none = TweenMove(o->transform(), {1, 1, 1}, 1).SetEase(Ease::Linear).OnComplete([] {});
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no TweenSystem"));
  EXPECT_FALSE(none.IsActive());
  none.Kill(true);
  EXPECT_EQ(KillTweens(*o), 0);
}

}  // namespace
