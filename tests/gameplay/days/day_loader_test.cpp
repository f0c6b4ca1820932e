// Reading a day leniently, expanding its entries from prefabs and building it into a world.
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/paths.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/level/LevelRecords.h"
#include "gameplay/days/PrisonDay.h"
#include "gameplay/interaction/CellGateOpen.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/level/PrisonLevelScene.h"
#include "support/prison_day_fixture.h"
#include "support/temp_dir.h"

namespace {

using engine::LogLevel;
using engine::json::Json;

// The day fields every case starts from; a case adds or replaces keys.
Json Day(const char* extra) {
  // Base values differ from the fallbacks, 3 against 4 minutes and 30 against 0 seconds, so a
  // check can tell a kept field from a reset one.
  Json d = Json::parse(R"({"name": "Day 3: Iron", "minutes": 3, "seconds": 30,
    "objectives": [{"instruction": "Find the rod", "marker": "IronRod"},
                   {"instruction": "Back to the cell", "marker": "BackToCell"}]})");
  // Parsing with exceptions off yields a discarded value on bad text. That is not an object, so a
  // typo in a case's JSON leaves the base day unchanged instead of throwing.
  Json more = Json::parse(extra, nullptr, false);
  // The merge is shallow: a key in extra replaces the whole base value, so an "objectives" list
  // there takes the place of the two above rather than adding to them.
  if (more.is_object())
    for (auto it = more.begin(); it != more.end(); ++it)
      d[it.key()] = it.value();
  return d;
}

// Adds log capture to the day fixture. The capture lives as long as the test, so tests that loop
// over cases must clear it between them.
class DayLoaderTest : public testsupport::PrisonDayTest {
 protected:
  engine::LogCapture log;
};

// Each case damages one part of a day, then checks three things: the fault is logged at the right
// level, the damaged part falls back, and the healthy fields around it survive.
TEST_F(DayLoaderTest, BadFieldsLoseOnlyThemselves) {
  struct Case {
    const char* name;
    Json data;
    LogLevel level;
    const char* line;  // a fragment of the line that names the fault
    // A std::function rather than a plain function pointer, because the spawn checks capture the
    // default spawn.
    std::function<void(const prison::DayRecord&)> check;
  };
  // The expected fallback is read from a default record, so changing the default needs no edit
  // here. The spawn checks hold it by reference, so it must outlive the table.
  const std::vector<float> cell = prison::DayRecord{}.spawn;
  const Case cases[] = {
      {"a field of the wrong type", Day(R"({"minutes": "three", "brief": "Tonight"})"),
       LogLevel::Warning, "minutes",
       [](const prison::DayRecord& d) {
         // The unreadable "three" gives the record's default of 4, not the base day's 3, which the
         // merge has already replaced.
         EXPECT_EQ(d.minutes, 4);
         EXPECT_EQ(d.seconds, 30);
         EXPECT_EQ(d.brief, "Tonight");
         EXPECT_EQ(d.name, "Day 3: Iron");
       }},
      {"a reward list of the wrong shape", Day(R"({"coins": [{"from": 0, "to": "all"}]})"),
       LogLevel::Warning, "coins",
       [](const prison::DayRecord& d) {
         // One bad entry empties the whole reward list, unlike objectives, where bad entries are
         // dropped one by one.
         EXPECT_TRUE(d.coins.empty());
         EXPECT_EQ(d.minutes, 3);
       }},
      {"no objectives list", Json::parse(R"({"name": "Day 3: Iron"})"), LogLevel::Error,
       "no 'objectives' list",
       [](const prison::DayRecord& d) {
         EXPECT_TRUE(d.objectives.empty());
         EXPECT_EQ(d.name, "Day 3: Iron");
       }},
      {"objectives not a list", Day(R"({"objectives": {"instruction": "Find the rod"}})"),
       LogLevel::Error, "no 'objectives' list",
       [](const prison::DayRecord& d) { EXPECT_TRUE(d.objectives.empty()); }},
      {"objectives of the wrong shape are skipped",
       Day(R"({"objectives": [{"instruction": "A"}, 7, {"instruction": ["B"]},
                              {"instruction": "C", "bot": "walk"}, {"instruction": "D"}]})"),
       LogLevel::Warning, "objective 1",
       [](const prison::DayRecord& d) {
         // Entries 1 (a number), 2 (instruction is a list) and 3 (bot is text) go; 0 and 4 stay in
         // order. The logged index counts from zero, so "objective 1" is the 7.
         ASSERT_EQ(d.objectives.size(), 2u);
         EXPECT_EQ(d.objectives[0].instruction, "A");
         EXPECT_EQ(d.objectives[1].instruction, "D");
       }},
      {"objectiveCount against the chain", Day(R"({"objectiveCount": 3})"), LogLevel::Warning,
       "'objectiveCount' says 3 but the chain has 2",
       [](const prison::DayRecord& d) { EXPECT_EQ(d.objectives.size(), 2u); }},
      {"a zero time limit", Day(R"({"minutes": 0, "seconds": 0})"), LogLevel::Warning,
       "time limit 0:0",
       [](const prison::DayRecord& d) {
         EXPECT_EQ(d.minutes, 4);
         EXPECT_EQ(d.seconds, 0);
       }},
      {"seconds past a minute", Day(R"({"seconds": 75})"), LogLevel::Warning, "time limit 3:75",
       [](const prison::DayRecord& d) {
         // The extra seconds are not carried over: 3:75 would become 4:15, but the pair is reset
         // together to 4:00. The seconds check is what tells the two apart, since minutes is 4
         // either way.
         EXPECT_EQ(d.minutes, 4);
         EXPECT_EQ(d.seconds, 0);
       }},
      {"a negative time limit", Day(R"({"minutes": -2})"), LogLevel::Warning, "time limit -2:30",
       [](const prison::DayRecord& d) { EXPECT_EQ(d.minutes, 4); }},
      {"a spawn of two numbers", Day(R"({"spawn": [1, 2]})"), LogLevel::Warning,
       "'spawn' needs three numbers",
       [&cell](const prison::DayRecord& d) { EXPECT_EQ(d.spawn, cell); }},
      {"a spawn of text", Day(R"({"spawn": "cell", "spawnYaw": 90})"), LogLevel::Warning, "spawn",
       [&cell](const prison::DayRecord& d) {
         // Position and yaw are read separately, so a spawn that can't be used does not cost the
         // day its yaw.
         EXPECT_EQ(d.spawn, cell);
         EXPECT_EQ(d.spawnYaw, 90);
       }},
      {"a null spawn", Day(R"({"spawn": null})"), LogLevel::Warning, "'spawn' needs three numbers",
       [&cell](const prison::DayRecord& d) { EXPECT_EQ(d.spawn, cell); }},
      {"objects not a list", Day(R"({"objects": {"name": "IronRod"}})"), LogLevel::Warning,
       "'objects' is not a list",
       [](const prison::DayRecord& d) {
         // The wrong-typed value is replaced by an empty array, so code that walks the objects
         // needs no type check of its own.
         EXPECT_TRUE(d.objects.is_array());
         EXPECT_TRUE(d.objects.empty());
         EXPECT_EQ(d.objectives.size(), 2u);
       }},
      {"not an object at all", Json::parse("[1, 2]"), LogLevel::Error, "not a JSON object",
       [](const prison::DayRecord& d) { EXPECT_TRUE(d.objectives.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring cases can expect the same text: both objectives faults log "no 'objectives'
    // list", so without clearing, the second would pass on the first one's line.
    log.Clear();
    prison::DayRecord d = prison::ParseDay(3, c.data);
    EXPECT_TRUE(log.Contains(c.level, c.line));
    // Checks all lines at the case's level, not just the matching one, so that a log with several
    // faulty days can be traced to the right file.
    for (const std::string& t : log.Texts(c.level))
      EXPECT_NE(t.find("Prison/Days/Day3"), std::string::npos) << "names the day: " << t;
    // The number comes from the argument, as no case's data holds one. The name must be filled in
    // even when the data is an array with no name to read.
    EXPECT_EQ(d.day, 3);
    EXPECT_FALSE(d.name.empty());
    c.check(d);
  }
}

// Tries the values just outside both ends of the range. It runs against the real assets folder, so
// it depends on day 1 being there with objectives.
TEST_F(DayLoaderTest, DayOutOfRangeLoadsDayOne) {
  for (int n : {0, -1, prison::kDayCount + 1}) {
    SCOPED_TRACE(n);
    log.Clear();
    prison::DayRecord d = prison::LoadDay(n);
    // The error gives the number that was asked for, while the returned record carries 1.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Prison day " + std::to_string(n)));
    EXPECT_EQ(d.day, 1);
    EXPECT_FALSE(d.objectives.empty()) << "the shipped day 1";
  }
}

// A shipped-assets folder of the test's own, put back afterwards.
class OwnAssetsTest : public DayLoaderTest {
 protected:
  // The assets path is shared by the whole process, so the old one is saved before the body
  // replaces it. The Test folder is created here because writing a file does not create its
  // folders.
  OwnAssetsTest() : saved_(engine::AssetsPath()) {
    std::filesystem::create_directories(dir_.path() / "Resources" / "Test");
    engine::SetAssetsPath(dir_.path());
  }
  // Runs even when a failed ASSERT ends the test early, and before dir_ is destroyed, so later
  // tests get the original path back.
  ~OwnAssetsTest() override { engine::SetAssetsPath(saved_); }

  // Takes a resource path without extension: "Test/Guard" becomes Resources/Test/Guard.json. The
  // folder must already exist, since a failed open is silent here. The temporary stream closes at
  // the end of the statement, so the file is complete before anything loads it.
  void Write(const std::string& resource, const std::string& text) {
    std::ofstream(dir_.path() / "Resources" / (resource + ".json")) << text;
  }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path saved_;
};

// The test's own folder holds no Prison files. A missing file keeps the requested day number,
// unlike an out-of-range number, which turns into day 1.
TEST_F(OwnAssetsTest, MissingDayFileAndMapGiveSafeDefaults) {
  prison::DayRecord d = prison::LoadDay(4);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Prison/Days/Day4: missing or not JSON"));
  EXPECT_EQ(d.day, 4);
  EXPECT_FALSE(d.name.empty());

  log.Clear();
  engine::GameObject* ground = prison::BuildPrisonMap(world);
  ASSERT_NE(ground, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Prison/Map: missing or empty"));
  // Even without a map there is a ground object, and it still carries the source for the nav mesh.
  EXPECT_NE(ground->GetComponent<engine::NavMeshSource>(), nullptr);
}

TEST_F(OwnAssetsTest, DayFileThatIsNotJson) {
  // Needed for the test to mean anything: without the folder the write would fail silently, and
  // the missing file would log the same "missing or not JSON" message.
  std::filesystem::create_directories(engine::AssetsPath() / "Resources" / "Prison" / "Days");
  // Cut off after the comma, so the name is readable to a person but the text as a whole does not
  // parse.
  Write("Prison/Days/Day5", "{\"name\": \"Day 5\", ");
  prison::DayRecord d = prison::LoadDay(5);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Prison/Days/Day5: missing or not JSON"));
  EXPECT_EQ(d.day, 5);
}

// A guard prefab: a root component and one on a nested child.
constexpr const char* kGuardPrefab = R"({
  "name": "Guard", "tag": "Police", "layer": 10, "position": [1, 0, 1],
  "components": [{"type": "Patrol", "speed": 2}],
  "children": [{"name": "Body", "children": [{"name": "Eyes",
    "components": [{"type": "Sight", "range": 8, "angle": 60}]}]}]
})";

// Searches direct children only and returns the first match, or null. The pointer refers into d,
// so d must outlive it and stay unchanged. The contains check comes first because indexing a const
// object with an absent key is not allowed.
const Json* Child(const Json& d, const std::string& name) {
  if (!d.contains("children")) return nullptr;
  for (const Json& c : d["children"])
    if (c.value("name", "") == name) return &c;
  return nullptr;
}

// Covers entries that still expand, including those with a faulty part: the fault costs a warning
// and that part, while the rest of the entry is applied.
TEST_F(OwnAssetsTest, ExpandEntryFromPrefab) {
  Write("Test/Guard", kGuardPrefab);
  Write("Test/Broken", R"({"name": "Broken", "children": 3})");
  struct Case {
    const char* name;
    const char* entry;
    const char* warning;  // null: no warning
    std::function<void(const Json&)> check;
  };
  const Case cases[] = {
      {"placement replaces the prefab's",
       R"({"prefab": "Test/Guard", "name": "HallGuard", "position": [4, 0, -6],
           "rotation": [0, 90, 0], "active": false})",
       nullptr,
       [](const Json& e) {
         EXPECT_EQ(e["name"], "HallGuard");
         // The position is replaced, not added to the prefab's: [1, 0, 1] and [4, 0, -6] give [4,
         // 0, -6], not [5, 0, -5].
         EXPECT_EQ(e["position"], Json::parse("[4, 0, -6]"));
         EXPECT_EQ(e["rotation"], Json::parse("[0, 90, 0]"));
         EXPECT_EQ(e["active"], false);
         EXPECT_EQ(e["tag"], "Police") << "what the entry leaves stays the prefab's";
         EXPECT_EQ(e["layer"], 10);
         // The reference is used up by the expansion, so the result reads like an entry written
         // out in full.
         EXPECT_FALSE(e.contains("prefab"));
       }},
      {"set on a nested child's component",
       R"({"prefab": "Test/Guard", "set": {"Sight": {"range": 20}, "Patrol": {"speed": 3}}})",
       nullptr,
       [](const Json& e) {
         // "set" addresses a component by type alone, with no path, and must reach Eyes two levels
         // below the root.
         const Json* eyes = Child(*Child(e, "Body"), "Eyes");
         ASSERT_NE(eyes, nullptr);
         EXPECT_EQ((*eyes)["components"][0]["range"], 20);
         // Values merge key by key: range goes from 8 to 20 while angle, which the entry doesn't
         // mention, stays 60.
         EXPECT_EQ((*eyes)["components"][0]["angle"], 60);
         EXPECT_EQ(e["components"][0]["speed"], 3);
       }},
      {"set naming a component the prefab lacks",
       R"({"prefab": "Test/Guard", "set": {"Radio": {"channel": 2}, "Patrol": {"speed": 5}}})",
       "'set' names Radio, which prefab 'Test/Guard' does not have",
       [](const Json& e) {
         // An unknown type in "set" is reported but not added, and the Patrol change beside it
         // still applies. Adding a component takes the "components" list, as in the next case.
         EXPECT_EQ(e["components"].size(), 1u);
         EXPECT_EQ(e["components"][0]["speed"], 5);
       }},
      {"added components and children",
       R"({"prefab": "Test/Guard", "components": [{"type": "Radio"}],
           "children": [{"name": "Torch"}]})",
       nullptr,
       [](const Json& e) {
         // Added components go after the prefab's own, so existing indices keep their meaning.
         ASSERT_EQ(e["components"].size(), 2u);
         EXPECT_EQ(e["components"][0]["type"], "Patrol");
         EXPECT_EQ(e["components"][1]["type"], "Radio");
         EXPECT_NE(Child(e, "Body"), nullptr);
         EXPECT_NE(Child(e, "Torch"), nullptr);
       }},
      {"children expanded at every depth",
       R"({"name": "Block", "children": [{"name": "Wing", "children": [
           {"prefab": "Test/Guard", "name": "WingGuard"},
           {"prefab": "Test/Nothing", "name": "Lost"},
           {"name": "Bench"}]}]})",
       "no prefab at 'Test/Nothing'",
       [](const Json& e) {
         const Json* wing = Child(e, "Wing");
         ASSERT_NE(wing, nullptr);
         const Json* guard = Child(*wing, "WingGuard");
         ASSERT_NE(guard, nullptr);
         EXPECT_EQ((*guard)["tag"], "Police");
         // A child whose prefab is missing is dropped on its own; its siblings before and after it
         // remain.
         EXPECT_EQ(Child(*wing, "Lost"), nullptr);
         EXPECT_NE(Child(*wing, "Bench"), nullptr);
       }},
      {"a prefab's added child from a prefab",
       R"({"prefab": "Test/Guard", "children": [{"prefab": "Test/Guard", "name": "Partner"}]})",
       nullptr,
       [](const Json& e) {
         const Json* partner = Child(e, "Partner");
         ASSERT_NE(partner, nullptr);
         // Body exists only in the prefab, so finding it proves that the added child was itself
         // expanded.
         EXPECT_NE(Child(*partner, "Body"), nullptr);
       }},
      {"children that are not a list", R"({"name": "Block", "children": 5})",
       "'children' is not a list",
       [](const Json& e) { EXPECT_FALSE(e.contains("children") && !e["children"].is_array()); }},
      {"set that is not an object", R"({"prefab": "Test/Guard", "set": ["Patrol"]})",
       "'set' is not an object", [](const Json& e) { EXPECT_EQ(e["components"][0]["speed"], 2); }},
      {"added components that are not a list",
       R"({"prefab": "Test/Guard", "components": {"type": "Radio"}})", "'components' is not a list",
       [](const Json& e) { EXPECT_EQ(e["components"].size(), 1u); }},
      {"children added to a prefab whose own are broken",
       R"({"prefab": "Test/Broken", "children": [{"name": "Torch"}]})",
       "prefab 'Test/Broken': 'children' is not a list",
       [](const Json& e) {
         // The prefab's broken value of 3 gives way to a real list, so the entry's own child still
         // has a place to go.
         ASSERT_TRUE(e["children"].is_array());
         EXPECT_NE(Child(e, "Torch"), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // Declared outside the macro because the assignment happens inside the macro's own block and
    // the result is needed after it.
    std::optional<Json> e;
    // The second argument is only a label that leads the warnings; no day 9 is loaded.
    ASSERT_NO_THROW(e = prison::ExpandEntry(Json::parse(c.entry), "Day9: objects[2]"));
    ASSERT_TRUE(e.has_value());
    if (c.warning) {
      EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
    } else {
      // The message is evaluated only when the check fails, so front() is never called on an empty
      // list.
      EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << log.Texts(LogLevel::Warning).front();
    }
    c.check(*e);
  }
}

// Here nothing usable is left, so the result is empty rather than a partial entry. The first case
// matches the label, reason and outcome together, to pin the whole line.
TEST_F(OwnAssetsTest, EntriesThatCannotExpandAreSkipped) {
  struct Case {
    const char* name;
    const char* entry;
    const char* warning;
  };
  const Case cases[] = {
      {"missing prefab", R"({"prefab": "Test/Nothing", "name": "Lost"})",
       "Day9: objects[2]: no prefab at 'Test/Nothing'; skipped"},
      {"prefab that is not a path", R"({"prefab": 12})", "'prefab' is not a resource path"},
      {"not an object", R"("Guard")", "not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    EXPECT_FALSE(prison::ExpandEntry(Json::parse(c.entry), "Day9: objects[2]").has_value());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
  }
}

TEST_F(DayLoaderTest, DayObjectsBuildPastBrokenReferences) {
  // The day's data names PanelInteract as text, so the types must be registered before the objects
  // are built.
  RegisterPrisonComponentTypes();
  prison::DayRecord day = prison::ParseDay(5, Day(R"({"objects": [
      {"name": "GuardRoomKeypad", "components": [{"type": "PanelInteract", "panel": "NoPanel"}]},
      {"prefab": "Prison/Prefabs/NoSuchPrefab", "name": "Lost"},
      {"name": "LockerSpot", "position": [3, 0, 2]}]})"));
  engine::GameObject* level = world.CreateObject("Day5");
  // The count covers objects built: the keypad counts despite its unknown panel, while the entry
  // with no prefab does not, giving 2 of 3.
  EXPECT_EQ(prison::BuildDayObjects(world, day, *level), 2u);
  // Runs the built objects for a few ticks, so the broken panel reference has to be survived in
  // play and not just during the build.
  world.Step(3, 0.02f);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "NoPanel"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "objects[1]: no prefab"));
  EXPECT_NE(level->transform().FindDeep("GuardRoomKeypad"), nullptr);
  EXPECT_NE(level->transform().FindDeep("LockerSpot"), nullptr);
  EXPECT_EQ(level->transform().FindDeep("Lost"), nullptr);
}

TEST_F(DayLoaderTest, MarkerNamingNoObjectIsNoMarker) {
  prison::DayRecord day = prison::ParseDay(2, Day(R"({"objectives": [
      {"instruction": "Meet", "marker": "MeetingSpot"},
      {"instruction": "Key", "marker": "SpareKey"},
      {"instruction": "Wait"}]})"));
  engine::GameObject* level = world.CreateObject("Day2");
  engine::GameObject* spot = world.CreateObject("MeetingSpot", level);
  spot->SetActive(false);  // markers start hidden until their objective comes up

  auto d = prison::MakeLevelData(world, day, level, true);
  ASSERT_EQ(d.Objectives.size(), 3u);
  // The spot is inactive, so the marker lookup has to find hidden objects too.
  EXPECT_EQ(d.Objectives[0].ObjectiveMarker.Get(), spot);
  EXPECT_EQ(d.Objectives[1].ObjectiveMarker.Get(), nullptr);
  EXPECT_EQ(d.Objectives[2].ObjectiveMarker.Get(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no object 'SpareKey' for its marker"));
  // The one warning belongs to SpareKey. "Wait" names no marker at all, which is not a fault and
  // must stay silent.
  EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << "an objective without a marker is fine";

  log.Clear();
  // The same day with the last argument false: SpareKey is still missing, but the absent warning
  // shows that the lookup was skipped.
  prison::MakeLevelData(world, day, level, false);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "nothing is looked up for a day not played";
}

// A gate is wired when the name matches an object that also carries CellGateOpen. The second case
// fails on the name, the third on the component.
TEST_F(DayLoaderTest, CellGateMustNameAGate) {
  struct Case {
    const char* name;
    const char* cellGate;
    bool gateCarriesComponent;
    bool wired;
  };
  const Case cases[] = {
      {"the gate", "PlayerCellGate", true, true},
      {"no such object", "CellGate9", true, false},
      {"an object that is no gate", "PlayerCellGate", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    engine::GameObject* level = world.CreateObject("Day1");
    engine::GameObject* gate = world.CreateObject("PlayerCellGate", level);
    // Hidden on purpose for the lookup: the first case passes only if inactive objects are
    // searched.
    gate->SetActive(false);
    if (c.gateCarriesComponent) gate->AddComponent<CellGateOpen>();
    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    holder->SetActive(false);
    auto* m = holder->AddComponent<DadoruZadiviGameManager>();

    prison::DayRecord day = prison::ParseDay(1, Day("{}"));
    // Set on the record directly, so the result depends on the wiring and not on how the field is
    // parsed.
    day.cellGate = c.cellGate;
    prison::WireLevelManager(world, day, level, *m);
    EXPECT_EQ(m->prisonerCellGate.Get() != nullptr, c.wired);
    // Checked in both directions: the warning must appear when no gate is wired and must be absent
    // when one is.
    EXPECT_EQ(log.Contains(LogLevel::Warning,
                           std::string("no cell gate '") + c.cellGate + "' for the level manager"),
              !c.wired);
    // Each case reuses the same object names, so leftovers must be gone at once. A gate from the
    // first case, still carrying its component, could otherwise be found by a later one.
    world.DestroyImmediate(holder);
    world.DestroyImmediate(level);
  }
}

}  // namespace
