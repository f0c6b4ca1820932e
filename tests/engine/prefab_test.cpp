/*
 * Builds game objects from JSON descriptions and checks the hierarchy, poses and component fields
 * that result, the warnings for malformed entries, and a scene loaded from a layout file on disk.
 * The fixture registers Door under the name the JSON uses, so Instantiate can create it and fill
 * its fields through Fields. Every test works on its own World, but the assets path is set outside
 * the world, so the layout test points it at a temporary folder and sets it back at the end.
 */
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace engine;

namespace {

struct Door : Component {
  float OpenAngle = 0;
  std::string Label;
  // Starts at -1 so three outcomes can be told apart: -1 means Awake never ran, 0 that it ran
  // before the fields were read, 75 that it ran after.
  float angleSeenInAwake = -1;
  template <class V>
  void Fields(V& v) {
    v("OpenAngle", OpenAngle);
    v("Label", Label);
  }
  void Awake() override { angleSeenInAwake = OpenAngle; }
};

struct PrefabTest : ::testing::Test {
  PrefabTest() { ComponentTypes::Register<Door>("Door"); }
  World world;
};

TEST_F(PrefabTest, BuildsHierarchyWithFieldsReadBeforeAwake) {
  auto d = json::Json::parse(R"({
    "name": "Gate", "tag": "Item", "layer": 9, "position": [1, 2, 3], "rotation": [0, 90, 0],
    "components": [{"type": "Door", "OpenAngle": 75, "Label": "cell"}],
    "children": [{"name": "Bars", "position": [0, 0, 1]},
                 {"name": "Hidden", "active": false, "components": [{"type": "Door"}]}]})");
  GameObject* g = Instantiate(world, d);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name(), "Gate");
  EXPECT_EQ(g->tag(), "Item");
  EXPECT_EQ(g->layer(), 9);
  auto* door = g->GetComponent<Door>();
  ASSERT_NE(door, nullptr);
  EXPECT_FLOAT_EQ(door->angleSeenInAwake, 75);
  EXPECT_EQ(door->Label, "cell");
  Transform* bars = g->transform().Find("Bars");
  ASSERT_NE(bars, nullptr);
  // Bars sits at local (0, 0, 1); the gate's yaw turns that offset to +x, so x is 1 + 1 = 2.
  EXPECT_NEAR(bars->position().x, 2, 1e-5);  // rotated 90 degrees about y
  Transform* hidden = g->transform().Find("Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->gameObject().activeSelf());
  EXPECT_FLOAT_EQ(hidden->gameObject().GetComponent<Door>()->angleSeenInAwake, -1)
      << "an inactive child is not woken";
}

TEST_F(PrefabTest, BadEntriesAreSkippedWithAWarningNamingThem) {
  struct Case {
    const char* name;
    const char* text;
    const char* warning;
  };
  const Case cases[] = {
      {"unknown type", R"({"name":"A","components":[{"type":"Nope"}]})",
       "unknown component type 'Nope'"},
      {"no type", R"({"name":"A","components":[{"OpenAngle":1}]})", "no type name"},
      {"bad field", R"({"name":"A","components":[{"type":"Door","OpenAngle":"wide"}]})",
       "OpenAngle"},
      {"bad vector", R"({"name":"A","position":[1,2]})", "'position'"},
      {"children not a list", R"({"name":"A","children":{}})", "'children'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so an earlier warning cannot satisfy a later check.
    LogCapture cap;
    GameObject* o = Instantiate(world, json::Json::parse(c.text));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.warning));
  }
  LogCapture cap;
  // A root that is not an object yields nullptr, unlike a bad entry inside one, which still yields
  // the object.
  EXPECT_EQ(Instantiate(world, json::Json::parse("[1]")), nullptr);
}

TEST_F(PrefabTest, LayoutSceneLoadsFromResources) {
  testsupport::TempDir assets;
  SetAssetsPath(assets.path());
  ASSERT_TRUE(WriteFileAtomic(
      assets.path() / "Resources" / "Layouts" / "Yard.json",
      R"({"objects":[{"name":"Wall"},{"name":"Gate","components":[{"type":"Door"}]}]})"));
  RegisterLayoutScene(world, "Yard", "Layouts/Yard");
  ASSERT_TRUE(world.LoadSceneNow("Yard"));
  EXPECT_NE(world.Find("Wall"), nullptr);
  EXPECT_NE(world.FindObjectOfType<Door>(), nullptr);
  EXPECT_EQ(world.GetActiveScene().name, "Yard");
  SetAssetsPath(GAME_TEST_ASSETS_DIR);
}

TEST_F(PrefabTest, InstantiateAtAPose) {
  auto d = json::Json::parse(R"({"name":"Guard","position":[9,9,9]})");
  GameObject* g = Instantiate(world, d, {1, 0, 2}, Quat::Euler(0, 180, 0));
  // The pose passed in replaces the prefab's own: z is 2, not 9.
  EXPECT_NEAR(g->transform().position().z, 2, 1e-5);
  EXPECT_NEAR(g->transform().eulerAngles().y, 180, 1e-3);
}

}  // namespace
