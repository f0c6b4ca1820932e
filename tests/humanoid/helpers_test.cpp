/*
 * Checks timed destruction and the rule that one instance of a singleton survives. Each test
 * builds its own world and holds handles, which turn false once their object is gone.
 */
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include "humanoid/core/Helpers.h"

using namespace Zerezevo_Zezezo::Core::Helpers;

namespace {

TEST(DestroyAfterTime, RemovesItsObjectAfterTheDelayOfScaledTime) {
  engine::World w;
  engine::GameObject* o = w.CreateObject("Shell");
  o->AddComponent<DestroyAfterTime>()->time = 1.0f;
  engine::Handle<engine::GameObject> h(o);
  // 50 × 0.018 = 0.9 s, short of the one-second delay; ten more steps reach 1.08 s.
  w.Step(50, 0.018f);  // 0.9 s
  EXPECT_TRUE(h);
  w.Step(10, 0.018f);
  EXPECT_FALSE(h);
}

struct Unique : Singleton<Unique> {};

TEST(FrameworkSingleton, KeepsTheFirstAndDestroysTheOthers) {
  engine::World w;
  w.MakeCurrent();
  engine::LogCapture cap;
  EXPECT_EQ(Unique::Instance(), nullptr);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "specified Singleton does not found!"));
  auto* a = w.CreateObject("A")->AddComponent<Unique>();
  auto* b = w.CreateObject("B")->AddComponent<Unique>();
  engine::Handle<Unique> hb(b);
  EXPECT_EQ(Unique::Instance(), a);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "there should never be more than 1 singleton"));
  // The duplicate is gone after the next frame, while the first stays registered.
  w.Frame(0.01f);
  EXPECT_FALSE(hb);
  EXPECT_TRUE(Unique::IsInitialized());
}

}  // namespace
