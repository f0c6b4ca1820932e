/*
 * Checks how coroutines started on a component run, wait and end as a world is stepped by hand.
 * Routine bodies append words to a log on their component, and each test compares that log after a
 * chosen number of frames, so both the order and the timing of resumptions show. Time moves only
 * through the world's frame calls, which makes waits countable in frames. Later tests cover
 * stopping from outside, an exception, a refused start and a routine that stops itself.
 */
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct Host : Component {
  std::vector<std::string> log;
};

Routine Waits(Host* h) {
  h->log.push_back("start");
  co_await NextFrame{};
  h->log.push_back("frame");
  co_await WaitForSeconds{1.0f};
  h->log.push_back("scaled");
  co_await WaitForSecondsRealtime{1.0f};
  h->log.push_back("real");
}

TEST(Routines, RunToFirstWaitThenResumeAfterEachWait) {
  World w;
  auto* h = w.CreateObject("H")->AddComponent<Host>();
  auto id = h->StartCoroutine(Waits(h));
  EXPECT_EQ(h->log, (std::vector<std::string>{"start"}));
  EXPECT_TRUE(h->IsRoutineRunning(id));
  w.Frame(0.1f);
  EXPECT_EQ(h->log.back(), "frame");
  w.Step(9, 0.1f);
  EXPECT_EQ(h->log.back(), "frame") << "0.9 s of 1 s";
  // Takes the scaled wait to 1.1 s, a frame beyond its 1 s, so rounding in the summed 0.1 s steps
  // cannot decide the result.
  w.Step(2, 0.1f);
  EXPECT_EQ(h->log.back(), "scaled");
  w.Step(12, 0.1f);
  EXPECT_EQ(h->log.back(), "real");
  EXPECT_FALSE(h->IsRoutineRunning(id));
}

// The duration is taken by value, so the coroutine frame holds its own copy across the wait.
Routine ScaledWait(Host* h, float s) {
  co_await WaitForSeconds{s};
  h->log.push_back("scaled");
}
Routine RealWait(Host* h, float s) {
  co_await WaitForSecondsRealtime{s};
  h->log.push_back("real");
}

TEST(Routines, PausedTimeScaleCrawlsScaledWaitsButNotRealOnes) {
  World w;
  auto* h = w.CreateObject("H")->AddComponent<Host>();
  w.SetTimeScale(0.01f);
  h->StartCoroutine(ScaledWait(h, 0.5f));
  h->StartCoroutine(RealWait(h, 0.5f));
  // Sixty frames make 1 s of real time but only 0.01 s at this scale, so just the real 0.5 s wait
  // can finish.
  w.Step(60, 1.0f / 60.0f);
  EXPECT_EQ(h->log, (std::vector<std::string>{"real"}));
}

Routine Child(Host* h) {
  h->log.push_back("child-begin");
  co_await WaitForSeconds{0.5f};
  h->log.push_back("child-end");
}
Routine Parent(Host* h) {
  co_await Child(h);
  h->log.push_back("parent-after");
  bool flag = false;
  // The predicate sets the flag and returns true, so its first check passes. Capturing by
  // reference works across the suspension because the local lives in the coroutine frame.
  co_await WaitUntil{[&] { return flag = true; }};
  (void)flag;
  h->log.push_back("until");
}

TEST(Routines, AwaitingARoutineResumesWhenItEnds) {
  World w;
  auto* h = w.CreateObject("H")->AddComponent<Host>();
  h->StartCoroutine(Parent(h));
  // The child has already logged before any frame is stepped: starting the parent runs straight
  // into the awaited child, up to the child's first wait.
  EXPECT_EQ(h->log, (std::vector<std::string>{"child-begin"}));
  w.Step(10, 0.1f);
  EXPECT_EQ(h->log,
            (std::vector<std::string>{"child-begin", "child-end", "parent-after", "until"}));
}

Routine Forever(Host* h) {
  for (;;) {
    h->log.push_back("tick");
    co_await NextFrame{};
  }
}

TEST(Routines, StopWithTheirObjectOrOnRequest) {
  struct Case {
    const char* name;
    int how;  // 0 stop by id, 1 stop all, 2 deactivate, 3 destroy
  };
  for (Case c :
       {Case{"stop by id", 0}, Case{"stop all", 1}, Case{"deactivate", 2}, Case{"destroy", 3}}) {
    SCOPED_TRACE(c.name);
    World w;
    GameObject* o = w.CreateObject("H");
    auto* h = o->AddComponent<Host>();
    auto id = h->StartCoroutine(Forever(h));
    w.Step(3, 0.1f);
    size_t before = h->log.size();
    // One tick comes from the start itself and one from each of the three frames.
    EXPECT_EQ(before, 4u);
    switch (c.how) {
      case 0:
        h->StopCoroutine(id);
        break;
      case 1:
        h->StopAllCoroutines();
        break;
      case 2:
        o->SetActive(false);
        break;
      case 3:
        w.Destroy(o);
        break;
    }
    if (c.how == 3) {
      w.Step(3, 0.1f);  // must not touch the freed component
      // The log belonged to the destroyed component, so the checks below would read freed memory.
      continue;
    }
    w.Step(3, 0.1f);
    EXPECT_EQ(h->log.size(), before);
    EXPECT_FALSE(h->IsRoutineRunning(id));
  }
}

Routine Throws(Host* h) {
  h->log.push_back("before");
  // Waiting first makes the throw happen while the world is stepping, not inside the start call.
  co_await NextFrame{};
  throw std::runtime_error("boom");
}

TEST(Routines, AnExceptionEndsTheRoutineWithAnErrorLine) {
  World w;
  auto* h = w.CreateObject("H")->AddComponent<Host>();
  LogCapture cap;
  h->StartCoroutine(Throws(h));
  w.Step(3, 0.1f);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "boom"));
}

TEST(Routines, InactiveComponentCannotStartOne) {
  World w;
  GameObject* o = w.CreateObject("H");
  auto* h = o->AddComponent<Host>();
  o->SetActive(false);
  LogCapture cap;
  EXPECT_EQ(h->StartCoroutine(Forever(h)), 0u);
  // The routine logs before its first wait, so an empty log shows that its body never began.
  EXPECT_TRUE(h->log.empty());
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "inactive"));
}

}  // namespace

// A routine that stops itself (directly or by switching its object off) keeps running to its
// next wait and is destroyed only then; destroying a running coroutine frame is undefined.
struct SelfStopper : Component {
  std::vector<std::string> log;
  int mode = 0;
};

Routine StopsItself(SelfStopper* s) {
  std::string local = "still here";
  co_await NextFrame{};
  switch (s->mode) {
    case 0:
      s->gameObject().SetActive(false);
      break;
    case 1:
      s->StopAllCoroutines();
      break;
    case 2:
      s->SetEnabled(false);
      break;
  }
  s->log.push_back(local);  // the frame must still be alive here
  co_await NextFrame{};
  s->log.push_back("resumed after the stop");
}

TEST(Routines, StoppingItselfFinishesTheStepThenEnds) {
  struct Case {
    const char* name;
    int mode;
  };
  for (const Case& c :
       {Case{"object switched off", 0}, Case{"stop all", 1}, Case{"component disabled", 2}}) {
    SCOPED_TRACE(c.name);
    World w;
    auto* s = w.CreateObject("S")->AddComponent<SelfStopper>();
    s->mode = c.mode;
    s->StartCoroutine(StopsItself(s));
    w.Step(3, 0.1f);
    EXPECT_EQ(s->log, (std::vector<std::string>{"still here"}));
    // Stop all leaves the object and component switched on, so only the other two modes have
    // something to turn back on.
    if (c.mode != 1) {
      // Back on, nothing of the old routine comes back.
      s->gameObject().SetActive(true);
      s->SetEnabled(true);
      w.Step(3, 0.1f);
      EXPECT_EQ(s->log.size(), 1u);
    }
  }
}
