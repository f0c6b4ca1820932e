// The prison map and the ten day files as shipped: they read cleanly and every name they use
// is an object they place.
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/level/LevelRecords.h"
#include "gameplay/days/PrisonDay.h"
#include "gameplay/dialogue/InstructionManager.h"
#include "gameplay/guidance/Guidance.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/level/PrisonLevelScene.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidSwim.h"
#include "support/prison_day_fixture.h"

namespace {

using engine::LogLevel;

class ShippedDaysTest : public testsupport::PrisonDayTest {
 protected:
  // The day files name their components by type, so the types have to be registered before a day
  // is built. An unregistered one would show up as the unknown component type warning checked
  // below.
  ShippedDaysTest() { RegisterPrisonComponentTypes(); }

  // Gathers the text of the warnings and then of the errors, one per line, so that a failed check
  // shows what was logged and not just that something was.
  std::string Lines() const {
    std::string all;
    for (LogLevel l : {LogLevel::Warning, LogLevel::Error})
      for (const std::string& t : log.Texts(l))
        all += "\n  " + t;
    return all;
  }
  bool Clean() const {
    return log.Count(LogLevel::Warning) == 0 && log.Count(LogLevel::Error) == 0;
  }

  engine::LogCapture log;
};

TEST_F(ShippedDaysTest, MapBuildsWithNavmeshSources) {
  engine::GameObject* root = prison::BuildPrisonMap(world);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Prison");
  EXPECT_TRUE(Clean()) << Lines();
  std::vector<engine::NavMeshSource*> sources;
  // The second argument includes inactive objects in the search.
  root->GetComponentsInChildren(sources, true);
  EXPECT_FALSE(sources.empty());
}

TEST_F(ShippedDaysTest, EveryDayReadsCleanlyAndNamesItsOwnObjects) {
  for (int n = 1; n <= prison::kDayCount; ++n) {
    SCOPED_TRACE("Day" + std::to_string(n));
    // Cleared for each day, so a complaint is blamed on the day that caused it.
    log.Clear();
    prison::DayRecord day = prison::LoadDay(n);
    EXPECT_TRUE(Clean()) << Lines();
    EXPECT_EQ(day.day, n);
    EXPECT_FALSE(day.name.empty());
    EXPECT_FALSE(day.objectives.empty());
    EXPECT_FALSE(day.objects.empty());

    // Built under an inactive root, so only the reading of each entry can complain.
    engine::GameObject* level = world.CreateObject("Day" + std::to_string(n));
    level->SetActive(false);
    prison::BuildDayObjects(world, day, *level);
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "unknown component type")) << Lines();
    EXPECT_TRUE(Clean()) << Lines();

    // An empty name counts as placed because these fields are optional. A name that is given must
    // be found somewhere below this day's root, so a match elsewhere in the world does not help.
    auto placed = [&](const std::string& name) {
      return name.empty() || level->transform().FindDeep(name) != nullptr;
    };
    for (const prison::DayObjective& o : day.objectives) {
      SCOPED_TRACE(o.instruction);
      EXPECT_FALSE(o.instruction.empty());
      EXPECT_TRUE(placed(o.marker)) << o.marker;
      EXPECT_TRUE(placed(o.bot.target)) << o.bot.target;
      EXPECT_TRUE(placed(o.bot.clue)) << o.bot.clue;
      for (const std::string& v : o.bot.via)
        EXPECT_TRUE(placed(v)) << v;
    }
    for (const std::vector<std::string>* list : {&day.doorOpen, &day.doorClose, &day.alarmLights})
      for (const std::string& name : *list)
        EXPECT_TRUE(placed(name)) << name;
    EXPECT_TRUE(placed(day.tutorialObject)) << day.tutorialObject;

    // The level manager and the level flow find what the day names.
    log.Clear();
    auto data = prison::MakeLevelData(world, day, level, true);
    // Objectives in the level data keep the order of the day record, so index i is compared with
    // index i. Those without a marker name are skipped.
    for (size_t i = 0; i < day.objectives.size(); ++i)
      if (!day.objectives[i].marker.empty()) {
        EXPECT_TRUE(data.Objectives[i].ObjectiveMarker);
      }
    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    // Made inactive before the component is added, so the manager can be wired and inspected
    // without running.
    holder->SetActive(false);
    auto* m = holder->AddComponent<DadoruZadiviGameManager>();
    prison::WireLevelManager(world, day, level, *m);
    if (!day.cellGate.empty()) {
      EXPECT_TRUE(m->prisonerCellGate);
    }
    EXPECT_TRUE(Clean()) << Lines();

    // Both go at once, so the next day is not built beside objects of this one that may carry the
    // same names.
    world.DestroyImmediate(holder);
    world.DestroyImmediate(level);
  }
}

// Each case drops an inmate at one spot near or in the drain and lets him settle. The zone must
// report exactly when he swims, so standing on the rim or wading on the ramp must not complete the
// objective.
TEST_F(ShippedDaysTest, TheSwimObjectiveIsReachedOnlyBySwimming) {
  struct Case {
    const char* name;
    engine::Vec3 feet;
    bool swims;
  };
  // The drain is the map's flooded drain (x -20..-12, z 16..22 inside its walls, the surface at
  // the yard floor), its ramp along the south wall rising east.
  const Case cases[] = {
      {"on the yard beyond the drain's west end", {-20.9f, 0.02f, 19}, false},
      {"on the drain's west wall", {-20.15f, 0.02f, 19}, false},
      {"on the drain's north wall", {-19, 0.02f, 22.15f}, false},
      {"on the ramp, where it is still shallow", {-15.5f, -0.8f, 16.75f}, false},
      {"swimming at the drain's far end", {-18.6f, -1.35f, 19}, true},
  };
  prison::DayRecord day = prison::LoadDay(8);
  // This points into day, which outlives the loop. The copy made for each case has its own
  // objects, so trimming them leaves the pointer valid.
  const prison::DayObjective* swim = nullptr;
  for (const prison::DayObjective& o : day.objectives)
    if (o.bot.action == "swim") swim = &o;
  ASSERT_NE(swim, nullptr) << "day 8 has its swim";
  ASSERT_NE(prison::BuildPrisonMap(world), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the swim's marker, fresh each time: it reports once.
    prison::DayRecord only = day;
    only.objects = engine::json::Json::array();
    for (const auto& entry : day.objects)
      if (entry.value("name", "") == swim->marker) only.objects.push_back(entry);
    engine::GameObject* level = world.CreateObject("Day8");
    // Exactly one entry must carry the marker's name. With none there would be no zone to test,
    // and with two the search by type below could pick the wrong one.
    ASSERT_EQ(prison::BuildDayObjects(world, only, *level), 1u);
    auto* zone = world.FindObjectOfType<completeObjective>();
    ASSERT_NE(zone, nullptr);

    // The inmate as the game floats him.
    Zerezevo_Zezezo::Player::HumanoidDef def;
    def.position = c.feet;
    auto parts = Zerezevo_Zezezo::Player::BuildHumanoidParts(world, def);
    parts.body->SetTag("Player");
    auto* swimmer = parts.root->AddComponent<Zerezevo_Zezezo::Player::HumanoidSwim>();
    swimmer->floatHeight = 1;
    swimmer->bounceDamp = 0.5f;
    swimmer->buoyancyCentreOffset = {0, 1.35f, 0};
    // Ninety frames at 60 per second give 1.5 s for him to sink, float or come to rest before the
    // result is read.
    world.Step(90, 1.0f / 60);
    EXPECT_EQ(swimmer->isSwimming, c.swims);
    EXPECT_EQ(zone->HasReported(), c.swims);
    // The inmate and the level are removed at once, so the next search by type finds the new zone
    // and not this one, which may have reported already.
    world.DestroyImmediate(parts.root);
    world.DestroyImmediate(level);
  }
}

// The dialogue is built and wired as for play, then its chat is cut short so the button shows
// without waiting for the text to run out.
TEST_F(ShippedDaysTest, ADialoguesOkButtonGoesAwayWhenPressed) {
  prison::DayRecord day = prison::LoadDay(8);
  engine::GameObject* level = world.CreateObject("Day8");
  prison::BuildDayObjects(world, day, *level);
  auto* manager = world.CreateObject("LevelManager")->AddComponent<DadoruZadiviGameManager>();
  prison::WireLevelManager(world, day, level, *manager);
  engine::Transform* okAt = level->transform().FindDeep("DialogueOkButton");
  engine::Transform* talkAt = level->transform().FindDeep("OldTimerTalk");
  ASSERT_TRUE(okAt && talkAt);
  engine::GameObject* ok = &okAt->gameObject();
  engine::GameObject* talk = &talkAt->gameObject();
  // The talk is switched on only after the wiring, and two frames then let it start before its
  // chat is stopped.
  talk->SetActive(true);
  world.Step(2, 1.0f / 60);
  talk->GetComponent<InstructionManager>()->StopChatCoroutine();
  EXPECT_TRUE(ok->activeInHierarchy());
  auto* button = ok->GetComponent<engine::ui::Button>();
  ASSERT_NE(button, nullptr);
  // The click event is raised directly, so the test depends on the button's listeners and not on
  // pointer input or layout.
  button->onClick.Invoke();
  // Checks the button's own flag, so hiding just a parent would not satisfy it.
  EXPECT_FALSE(ok->activeSelf());
}

}  // namespace
