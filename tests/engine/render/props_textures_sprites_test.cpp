// The prison's props, material textures and UI sprite cutting, without and with a GL context.
#include <SDL.h>
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/render/gather.h>
#include <engine/render/mesh.h>
#include <engine/render/texture.h>
#include <engine/render/ui_geometry.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <tuple>

#include "engine/render/render_test_support.h"
#include "support/temp_dir.h"

namespace {

using rendertest::EdgeUses;

using engine::MeshKind;
using engine::Vec2;
using engine::Vec3;
using namespace engine::render;

// ---------------------------------------------------------------- prop meshes

TEST(PropMeshes, EachPropIsClosedLitTexturedAndFillsItsBox) {
  // Several kinds appear at two sizes, since a prop is built for its size and not stretched from
  // one model.
  struct Case {
    MeshKind kind;
    Vec3 size;
  };
  const Case cases[] = {
      {MeshKind::CellBars, {2, 2.5f, 0.1f}},
      {MeshKind::CellBars, {0.3f, 1, 0.02f}},
      {MeshKind::Bed, {0.9f, 0.7f, 2}},
      {MeshKind::Door, {1, 2.1f, 0.12f}},
      {MeshKind::Fence, {12, 3, 0.2f}},
      {MeshKind::Fence, {6, 2.5f, 0.8f}},
      {MeshKind::SecurityCamera, {0.3f, 0.3f, 0.6f}},
      {MeshKind::Keypad, {0.2f, 0.3f, 0.06f}},
      {MeshKind::Table, {2, 0.8f, 1}},
      {MeshKind::Bench, {2, 0.45f, 0.4f}},
      {MeshKind::Helicopter, {10, 3.5f, 12}},
      {MeshKind::Arrow, {0.6f, 0.1f, 1}},
      {MeshKind::Box, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::MeshKindName(c.kind) + std::string(" ") + std::to_string(c.size.x) +
                 " x " + std::to_string(c.size.y) + " x " + std::to_string(c.size.z));
    MeshData m = MakePropMesh(c.kind, c.size);
    // Without this an empty mesh would pass, as the loops below would have nothing to check.
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices)
      ASSERT_LT(i, m.vertices.size());
    Aabb b = BoundsOf(m);
    for (int axis = 0; axis < 3; ++axis) {
      // Reads x, y and z as elements 0, 1 and 2, which counts on Vec3 keeping its floats side by
      // side. The box is centred on the origin: a width of 2 runs from -1 to 1.
      const float half = (&c.size.x)[axis] * 0.5f;
      EXPECT_NEAR((&b.min.x)[axis], -half, 1e-3f) << "axis " << axis;
      EXPECT_NEAR((&b.max.x)[axis], half, 1e-3f) << "axis " << axis;
    }
    for (const Vertex& v : m.vertices) {
      ASSERT_NEAR(v.normal.Length(), 1, 1e-3f);
      ASSERT_GE(v.u, -1e-4f);
      ASSERT_LE(v.u, 1 + 1e-4f);
      ASSERT_GE(v.v, -1e-4f);
      ASSERT_LE(v.v, 1 + 1e-4f);
    }
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vertex& a = m.vertices[m.indices[t]];
      const Vertex& p1 = m.vertices[m.indices[t + 1]];
      const Vertex& p2 = m.vertices[m.indices[t + 2]];
      // The cross product of two edges points to the side given by the triangle's winding. A
      // positive dot product with the stored normal means winding and lighting agree on which side
      // is outside.
      Vec3 face = engine::Cross(p1.position - a.position, p2.position - a.position);
      ASSERT_GT(engine::Dot(face, a.normal), 0) << "triangle " << t / 3 << " faces inward";
    }
    // A union of closed parts uses every edge an even number of times; a hole leaves one odd.
    for (auto& [edge, n] : EdgeUses(m))
      ASSERT_EQ(n % 2, 0) << "an open edge";
  }
}

TEST(PropMeshes, NamesRoundTripAndUnknownNamesAreRefused) {
  // Walks every value below kMeshKindCount, so a kind added without a matching name in both
  // directions fails here.
  for (int k = 0; k < engine::kMeshKindCount; ++k) {
    auto kind = static_cast<MeshKind>(k);
    SCOPED_TRACE(engine::MeshKindName(kind));
    EXPECT_EQ(engine::MeshKindFromName(engine::MeshKindName(kind)), kind);
  }
  // Names are matched with their case: this differs from a known name in nothing but its capitals.
  EXPECT_FALSE(engine::MeshKindFromName("cellbars").has_value());
  EXPECT_FALSE(engine::MeshKindFromName("").has_value());
}

TEST(PropMeshes, ArrowPointsForward) {
  // The guidance turns its arrow's object to face the target, so the tip must be at +z.
  MeshData m = MakePropMesh(MeshKind::Arrow, {0.6f, 0.1f, 1});
  // Each starts at a value that fails its check, so if no vertex lies within a centimetre of an
  // end, the test fails instead of passing unnoticed.
  float tipWidth = 1, tailWidth = 0;
  for (const Vertex& v : m.vertices) {
    if (v.position.z > 0.49f) tipWidth = std::min(tipWidth, std::fabs(v.position.x));
    if (v.position.z < -0.49f) tailWidth = std::max(tailWidth, std::fabs(v.position.x));
  }
  EXPECT_LT(tipWidth, 1e-3f);
  EXPECT_GT(tailWidth, 0.05f);
  // The box is 0.6 wide, so 0.3 is the half width that the head reaches.
  EXPECT_LT(tailWidth, 0.3f);  // the shaft is narrower than the head
}

class PropSceneTest : public ::testing::Test {
 protected:
  PropSceneTest() {
    world.MakeCurrent();
    engine::GameObject* eye = world.CreateObject("Camera");
    eye->SetTag("MainCamera");
    eye->AddComponent<engine::Camera>();
    engine::Physics(world);
  }
  // Makes an object with a box collider of the given size and no renderer; choosing and adding one
  // is left to DressScene. A null tag leaves the object's tag as it was created.
  engine::GameObject* Boxed(const char* name, Vec3 size, const char* tag = nullptr) {
    engine::GameObject* o = world.CreateObject(name);
    if (tag) o->SetTag(tag);
    o->AddComponent<engine::BoxCollider>()->SetSize(size);
    return o;
  }
  engine::World world;
};

TEST_F(PropSceneTest, DressSceneGivesNamedObjectsTheirPropAtTheColliderSize) {
  struct Case {
    const char* name;
    Vec3 collider;
    MeshKind mesh;
    // Panels are built with their width along x and their thin side along z. A collider of 0.1 by
    // 2.5 by 2 therefore becomes a prop of 2 by 2.5 by 0.1, given a quarter turn.
    Vec3 size;    // as the prop is built
    bool turned;  // a panel whose thin side lay along x
  };
  const Case cases[] = {
      {"PlayerCellGate", {2, 2.5f, 0.1f}, MeshKind::CellBars, {2, 2.5f, 0.1f}, false},
      {"SideCellGate", {0.1f, 2.5f, 2}, MeshKind::CellBars, {2, 2.5f, 0.1f}, true},
      {"Bed3", {0.9f, 0.6f, 2}, MeshKind::Bed, {0.9f, 0.6f, 2}, false},
      {"OfficeDoor", {1, 2.1f, 0.1f}, MeshKind::Door, {1, 2.1f, 0.1f}, false},
      {"YardWestFence", {0.2f, 3, 30}, MeshKind::Fence, {30, 3, 0.2f}, true},
      {"CorridorCamera", {0.3f, 0.3f, 0.6f}, MeshKind::SecurityCamera, {0.3f, 0.3f, 0.6f}, false},
      {"CanteenTable", {2, 0.8f, 1}, MeshKind::Table, {2, 0.8f, 1}, false},
      {"YardBench", {2, 0.45f, 0.4f}, MeshKind::Bench, {2, 0.45f, 0.4f}, false},
      {"EscapeHelicopter", {10, 3, 12}, MeshKind::Helicopter, {10, 3, 12}, false},
      {"WallBlock", {4, 3, 0.3f}, MeshKind::Box, {4, 3, 0.3f}, false},
  };
  for (const Case& c : cases)
    Boxed(c.name, c.collider);
  // The name says nothing about what this is, so the tag has to choose the mesh.
  engine::GameObject* tagged = Boxed("Thing", {0.2f, 0.3f, 0.05f}, "Keypad");
  engine::DressScene(world);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::GameObject* o = world.Find(c.name);
    ASSERT_NE(o, nullptr);
    auto* r = o->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mesh, c.mesh);
    EXPECT_NEAR(r->size.x, c.size.x, 1e-5f);
    EXPECT_NEAR(r->size.y, c.size.y, 1e-5f);
    EXPECT_NEAR(r->size.z, c.size.z, 1e-5f);
    // Turned or not, the drawn box covers the collider's.
    Vec3 across = r->localRotation * Vec3{r->size.x, 0, r->size.z};
    // For the side gate the vector (2, 0, 0.1) comes out of the quarter turn as 0.1 along x and 2
    // along z, apart from signs, which are the collider's own sides.
    EXPECT_NEAR(std::fabs(across.x), c.collider.x, 1e-4f);
    EXPECT_NEAR(std::fabs(across.z), c.collider.z, 1e-4f);
    // The dot product is 1 for an unturned prop and 0 after a quarter turn, so 0.5 separates the
    // two whichever way it was turned.
    EXPECT_EQ(std::fabs(engine::Dot(r->localRotation * Vec3::Right(), Vec3::Right())) < 0.5f,
              c.turned);
  }
  ASSERT_NE(tagged->GetComponent<engine::MeshRenderer>(), nullptr);
  EXPECT_EQ(tagged->GetComponent<engine::MeshRenderer>()->mesh, MeshKind::Keypad);
}

TEST_F(PropSceneTest, PropsGatherAtTheirSizeWithBoundsOfTheirBox) {
  engine::GameObject* gate = world.CreateObject("Gate");
  // In front of the camera, which stands at its default pose, so that the gate is gathered.
  gate->transform().SetPosition({0, 0, 10});
  gate->transform().SetLocalScale({2, 1, 1});
  auto* r = gate->AddComponent<engine::MeshRenderer>();
  r->mesh = MeshKind::CellBars;
  r->size = {1.234f, 2.5f, 0.1f};
  SceneList list;
  GatherScene(world, 16.0f / 9, engine::RenderSettings{}, list);
  ASSERT_EQ(list.meshes.size(), 1u);
  const MeshItem& item = list.meshes[0];
  EXPECT_NEAR(item.propSize.x, 1.23f, 1e-5f);     // to the centimetre, so alike gates share a mesh
  // The rounded width of 1.23 is doubled by the scale to 2.46, so the box reaches 1.23 to each
  // side of x = 0. The height is not scaled, and half of 2.5 is 1.25.
  EXPECT_NEAR(item.bounds.min.x, -1.23f, 1e-4f);  // the object's scale still applies
  EXPECT_NEAR(item.bounds.max.x, 1.23f, 1e-4f);
  EXPECT_NEAR(item.bounds.max.y, 1.25f, 1e-4f);
}

TEST_F(PropSceneTest, LayoutEntriesSetEveryFieldAndBadValuesWarnAndKeepDefaults) {
  // Layout entries name their components as text, so the render types must be registered before
  // the first Instantiate.
  engine::RegisterRenderComponentTypes();
  engine::LogCapture log;
  // Gives null both when no object was made and when the object has no MeshRenderer, so the
  // callers assert on the result before reading it.
  auto build = [&](const char* text) {
    engine::GameObject* o = engine::Instantiate(world, engine::json::Json::parse(text));
    return o ? o->GetComponent<engine::MeshRenderer>() : nullptr;
  };
  engine::MeshRenderer* bars = build(R"({"name": "Gate", "components": [{"type": "MeshRenderer",
      "mesh": "CellBars", "size": [2, 2.5, 0.1], "center": [0, 1.25, 0], "rotation": [0, 90, 0],
      "color": [0.3, 0.3, 0.35], "emissive": [1, 0, 0], "texture": "Generated/Metal",
      "textureScale": [2, 3], "castShadows": false}]})");
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->mesh, MeshKind::CellBars);
  EXPECT_EQ(bars->size, (Vec3{2, 2.5f, 0.1f}));
  EXPECT_EQ(bars->center, (Vec3{0, 1.25f, 0}));
  // The yaw of 90 degrees turns forward from +z to +x.
  EXPECT_NEAR((bars->localRotation * Vec3::Forward()).x, 1, 1e-4f);
  // Three numbers are enough for a colour; alpha is then 1.
  EXPECT_EQ(bars->color, (engine::ui::Color{0.3f, 0.3f, 0.35f, 1}));
  EXPECT_EQ(bars->emissive, (Vec3{1, 0, 0}));
  EXPECT_EQ(bars->texture, "Generated/Metal");
  EXPECT_EQ(bars->textureScale, (Vec2{2, 3}));
  EXPECT_FALSE(bars->castShadows);
  // Checked before the second entry is built, because the same capture collects the warnings for
  // that one too.
  EXPECT_TRUE(log.Lines().empty());

  engine::MeshRenderer* bad = build(R"({"name": "Odd", "components": [{"type": "MeshRenderer",
      "mesh": "Spaceship", "size": [1, "two", 3], "color": [1, 0], "castShadows": "yes"}]})");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->mesh, MeshKind::Box);
  // One bad element refuses the whole vector: the 3 given for z is not kept, and the size stays at
  // its default.
  EXPECT_EQ(bad->size, (Vec3{1, 1, 1}));
  EXPECT_TRUE(bad->castShadows);
  for (const char* what : {"unknown \"mesh\" \"Spaceship\"", "\"size\" wants 3 numbers",
                           "\"color\" wants 3 or 4 numbers", "\"castShadows\" wants true"}) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, what));
  }
  // The warning also names the object, so that the entry can be found in a large layout.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "MeshRenderer on 'Odd'"));
}

TEST_F(PropSceneTest, GuidancePrefabDrawsAnArrowOnTheTurningChild) {
  engine::RegisterRenderComponentTypes();
  engine::LogCapture log;
  engine::GameObject* arrow = engine::InstantiateResource(world, "Prison/Prefabs/GuidanceArrow");
  ASSERT_NE(arrow, nullptr);
  engine::Transform* mesh = arrow->transform().Find("GuidanceArrowMesh");
  ASSERT_NE(mesh, nullptr);
  // The renderer is looked for on the child, not on the prefab's root.
  auto* r = mesh->gameObject().GetComponent<engine::MeshRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mesh, MeshKind::Arrow);
  EXPECT_GT(r->emissive.Length(), 0);  // readable in the dark cell block
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "MeshRenderer"));
}

// ---------------------------------------------------------------- textures

class AssetsFolder : public ::testing::Test {
 protected:
  // Puts a temporary folder in place of the assets path for one test. The old path is read in the
  // initialiser list, before the body changes it.
  AssetsFolder() : previous_(engine::AssetsPath()) {
    // Made up front, as the tests write their files straight into it.
    std::filesystem::create_directories(dir_.path() / "Resources" / "Tex");
    engine::SetAssetsPath(dir_.path());
  }
  // The destructor's body runs before the members are destroyed, so the path is back in place
  // before dir_ goes.
  ~AssetsFolder() override { engine::SetAssetsPath(previous_); }
  std::filesystem::path File(const char* name) { return dir_.path() / "Resources" / "Tex" / name; }
  testsupport::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(AssetsFolder, TexturesLoadOrFallBackToTheCheckerWithOneWarning) {
  engine::RgbaImage red;
  // Width and height differ so that a loader that swaps them is noticed.
  red.width = 2;
  red.height = 3;
  // Four bytes a pixel, 24 in all. They start at zero, and then the first and last byte of each
  // pixel are set to 255, giving opaque red.
  red.pixels.assign(2 * 3 * 4, 0);
  for (size_t i = 0; i < red.pixels.size(); i += 4)
    red.pixels[i] = red.pixels[i + 3] = 255;
  ASSERT_TRUE(engine::WritePng(File("Red.png"), red));
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything tries to load it.
  std::ofstream(File("Broken.png")) << "not a picture";

  struct Case {
    const char* path;
    bool placeholder;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {"Tex/Red", false, nullptr},
      {"Generated/Concrete", false, nullptr},
      {"Generated/Tiles", false, nullptr},
      {"Generated/Metal", false, nullptr},
      {"Tex/Missing", true, "Texture 'Tex/Missing'"},
      {"Tex/Broken", true, "Texture 'Tex/Broken' cannot be read"},
      {"../outside", true, "is not a resource path"},
      {"Generated/Marble", true, "is not one we generate"},
  };
  const engine::RgbaImage checker = MakeCheckerImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // One capture for each path, so that the count below belongs to this load alone.
    engine::LogCapture log;
    TextureLoad t = LoadTextureImage(c.path);
    EXPECT_EQ(t.placeholder, c.placeholder);
    ASSERT_GT(t.image.width, 0);
    // The cast comes first so that the whole product is worked out in size_t.
    ASSERT_EQ(t.image.pixels.size(), static_cast<size_t>(t.image.width) * t.image.height * 4);
    if (c.placeholder) {
      EXPECT_EQ(t.image.pixels, checker.pixels);
    }
    // Exactly one: a file that exists but cannot be decoded must not also be reported as missing.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning));
    }
  }
  TextureLoad loaded = LoadTextureImage("Tex/Red");
  EXPECT_EQ(loaded.image.width, 2);
  EXPECT_EQ(loaded.image.height, 3);
  // Compared byte for byte, so a flipped picture or swapped channels would show, had they not the
  // same colour throughout; the sizes above cover the rest.
  EXPECT_EQ(loaded.image.pixels, red.pixels);
}

TEST(GeneratedTextures, TileWithoutASeamAndDifferFromEachOther) {
  std::map<std::string, engine::RgbaImage> made;
  for (const char* name : {"Concrete", "Tiles", "Metal"}) {
    SCOPED_TRACE(name);
    auto image = MakeGeneratedTexture(name, 64);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 64);
    // Stepping across the wrap (last column to first, last row to first) changes the picture
    // no more than an ordinary step inside it does.
    auto grey = [&](int x, int y) {
      return static_cast<float>(image->pixels[(static_cast<size_t>(y) * 64 + x) * 4 + 1]);
    };
    float innerX = 0, innerY = 0, wrapX = 0, wrapY = 0;
    for (int a = 0; a < 64; ++a) {
      for (int b = 0; b + 1 < 64; ++b) {
        innerX += std::fabs(grey(b + 1, a) - grey(b, a));
        innerY += std::fabs(grey(a, b + 1) - grey(a, b));
      }
      wrapX += std::fabs(grey(0, a) - grey(63, a));
      wrapY += std::fabs(grey(a, 0) - grey(a, 63));
    }
    // innerX adds up 63 steps in each of 64 rows, wrapX one step in each, so dividing by 63 makes
    // them comparable. The wrap may be half as large again, plus one grey level per row. With
    // innerX at 6300 the limit is 150 + 64 = 214.
    EXPECT_LE(wrapX, 1.5f * innerX / 63 + 64);
    EXPECT_LE(wrapY, 1.5f * innerY / 63 + 64);
    made[name] = *image;
  }
  EXPECT_NE(made["Concrete"].pixels, made["Tiles"].pixels);
  EXPECT_NE(made["Tiles"].pixels, made["Metal"].pixels);
  // The same name and size must give the same pixels each time, so nothing in the pattern may vary
  // from call to call.
  EXPECT_EQ(MakeGeneratedTexture("Concrete", 64)->pixels, made["Concrete"].pixels);
  EXPECT_FALSE(MakeGeneratedTexture("Wood").has_value());
}

// ---------------------------------------------------------------- sprites and 9-slice

TEST(SpriteQuadsTest, AtlasPartsAndSlicedBordersMapToTheRightRects) {
  using engine::ui::Rect;
  // One expected quad: where it lies on screen, and the part of the texture it shows, with v = 0
  // at the texture's top.
  struct Want {
    Rect rect;
    float u0, v0, u1, v1;
  };
  struct Case {
    const char* name;
    Rect rect;
    Vec2 texture;
    // Holds the part of the texture, the borders, the pixels per unit and whether to slice. The
    // part's y counts up from the texture's bottom: with a height of 50, a part at y 10 and 20
    // high starts 50 - 10 - 20 = 20 pixels from the top, so v runs from 0.4 to 0.8.
    SpriteCut cut;
    // Compared by index, so the order counts: rows from the top down, and left to right within
    // each.
    std::vector<Want> want;
  };
  // Borders of 12 and 8 in a rect 10 wide are scaled by 10 / 20 to 6 and 4 on screen. Their
  // texture edges do not shrink with them: 12 / 40 = 0.3 and 1 - 8 / 40 = 0.8. In the nine-slice
  // case, 10 pixels at 2 per unit become 5 on screen and still show a quarter of the texture.
  const Case cases[] = {
      {"plain: the whole texture",
       {10, 20, 100, 50},
       {64, 32},
       {},
       {{{10, 20, 100, 50}, 0, 0, 1, 1}}},
      {"atlas part, measured from the top-left",
       {0, 0, 10, 10},
       {100, 50},
       {{20, 10, 30, 20}, {}, 1, false},
       {{{0, 0, 10, 10}, 0.2f, 0.4f, 0.5f, 0.8f}}},
      {"atlas part reaching outside: the whole texture",
       {0, 0, 10, 10},
       {100, 50},
       {{80, 0, 30, 20}, {}, 1, false},
       {{{0, 0, 10, 10}, 0, 0, 1, 1}}},
      {"nine slices, corners keep border / pixelsPerUnit",
       {0, 0, 100, 60},
       {40, 40},
       {{}, {10, 10, 10, 10}, 2, true},
       {{{0, 0, 5, 5}, 0, 0, 0.25f, 0.25f},
        {{5, 0, 90, 5}, 0.25f, 0, 0.75f, 0.25f},
        {{95, 0, 5, 5}, 0.75f, 0, 1, 0.25f},
        {{0, 5, 5, 50}, 0, 0.25f, 0.25f, 0.75f},
        {{5, 5, 90, 50}, 0.25f, 0.25f, 0.75f, 0.75f},
        {{95, 5, 5, 50}, 0.75f, 0.25f, 1, 0.75f},
        {{0, 55, 5, 5}, 0, 0.75f, 0.25f, 1},
        {{5, 55, 90, 5}, 0.25f, 0.75f, 0.75f, 1},
        {{95, 55, 5, 5}, 0.75f, 0.75f, 1, 1}}},
      {"borders wider than the rect meet in the middle; no middle column is left",
       {0, 0, 10, 40},
       {40, 40},
       {{}, {12, 0, 8, 0}, 1, true},
       {{{0, 0, 6, 40}, 0, 0, 0.3f, 1}, {{6, 0, 4, 40}, 0.8f, 0, 1, 1}}},
      {"sliced atlas part: borders inside the part",
       {0, 0, 30, 30},
       {100, 100},
       {{50, 0, 50, 50}, {10, 0, 10, 0}, 1, true},
       {{{0, 0, 10, 30}, 0.5f, 0.5f, 0.6f, 1},
        {{10, 0, 10, 30}, 0.6f, 0.5f, 0.9f, 1},
        {{20, 0, 10, 30}, 0.9f, 0.5f, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SpriteQuad> got = SpriteQuads(c.rect, c.texture, c.cut);
    // Slices with no width or height are left out and not returned empty, so the count is part of
    // the result. It also keeps the index into want in range.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const SpriteQuad& g = got[i];
      const Want& w = c.want[i];
      EXPECT_NEAR(g.rect.x, w.rect.x, 1e-4f);
      EXPECT_NEAR(g.rect.y, w.rect.y, 1e-4f);
      EXPECT_NEAR(g.rect.width, w.rect.width, 1e-4f);
      EXPECT_NEAR(g.rect.height, w.rect.height, 1e-4f);
      EXPECT_NEAR(g.u0, w.u0, 1e-4f);
      EXPECT_NEAR(g.v0, w.v0, 1e-4f);
      EXPECT_NEAR(g.u1, w.u1, 1e-4f);
      EXPECT_NEAR(g.v1, w.v1, 1e-4f);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- on the GPU

class GlMaterialTest : public rendertest::OffscreenGlTest {
 protected:
  void SetUp() override {
    StartRenderer(200, 200, "the GL path is not checked");
    // No renderer means no settings to write to.
    if (!renderer) return;
    // Full, even ambient light: a surface shows its colour times its texture.
    renderer->settings.ambientSky = renderer->settings.ambientGround = {1, 1, 1};
  }
  engine::ui::Color Pixel(float x, float y) { return OffscreenGlTest::Pixel(shot, x, y); }
  // Pixel reads the picture that the last call here left in shot, so each change to the scene
  // needs another Draw before it is checked. The assertion ends this helper only; the calling test
  // goes on.
  void Draw() {
    world.Step(1);
    renderer->Render(world);
    ASSERT_TRUE(renderer->ReadPixels(shot));
  }
  // A white plane of 4 by 4, so that the colour read back is that of the texture. Tests change the
  // returned renderer between frames.
  engine::MeshRenderer* Tile(const char* texture, Vec3 at = {}) {
    auto* r = world.CreateObject("Tile")->AddComponent<engine::MeshRenderer>();
    r->mesh = MeshKind::Plane;
    r->size = {4, 1, 4};
    r->color = {1, 1, 1, 1};
    r->texture = texture;
    r->transform().SetPosition(at);
    return r;
  }
  engine::RgbaImage shot;
};

TEST_F(GlMaterialTest, MissingTextureDrawsTheCheckerAndWarnsOnce) {
  engine::LogCapture log;
  Tile("Prison/Textures/NoSuchTexture");
  Draw();
  // The second frame asks for the same texture again, and the count below shows that the failed
  // load is remembered.
  Draw();
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "NoSuchTexture"), 1u);
  // The checker's magenta and grey cells both show across the tile.
  bool magenta = false, grey = false;
  // Where the cells fall on screen is not fixed here, so the row is sampled every fiftieth of its
  // width, and each colour needs to turn up just once.
  for (float x = 0.3f; x < 0.7f; x += 0.02f) {
    engine::ui::Color p = Pixel(x, 0.5f);
    magenta |= p.r > 0.8f && p.g < 0.2f && p.b > 0.8f;
    // The lower limit on red keeps a black background from passing as a grey cell.
    grey |= p.r < 0.35f && p.g < 0.35f && std::fabs(p.r - p.g) < 0.05f && p.r > 0.1f;
  }
  EXPECT_TRUE(magenta);
  EXPECT_TRUE(grey);
}

TEST_F(GlMaterialTest, ColourAndAlphaChangesShowOnTheNextFrame) {
  // A white tile behind (lower), a red glass one in front covering half of it.
  auto* back = Tile("");
  back->size = {8, 1, 8};
  // Centred at 1.5 and 3 wide, the glass reaches from x = 0 to 3. The sample at 0.75 of the screen
  // lands on it, the one at 0.2 on the white tile alone.
  auto* glass = Tile("", {1.5f, 1, 0});
  glass->size = {3, 1, 8};
  glass->color = {1, 0, 0, 1};
  Draw();
  engine::ui::Color covered = Pixel(0.75f, 0.5f);
  EXPECT_GT(covered.r, 0.9f);
  EXPECT_LT(covered.g, 0.1f);
  glass->color.a = 0.5f;  // see-through now: drawn after the opaque tile, blended over it
  Draw();
  covered = Pixel(0.75f, 0.5f);
  EXPECT_GT(covered.r, 0.9f);
  // Half of the glass's zero green plus half of the white behind gives 0.5; red stays full, since
  // both surfaces have it.
  EXPECT_NEAR(covered.g, 0.5f, 0.08f);
  // Alpha is back at 1, so the white tile must no longer show through; the low red below proves
  // it.
  glass->color = {0, 0, 1, 1};
  glass->emissive = {0, 1, 0};  // an alarm lamp: its own light on top
  Draw();
  covered = Pixel(0.75f, 0.5f);
  EXPECT_GT(covered.b, 0.9f);
  EXPECT_GT(covered.g, 0.9f);
  EXPECT_LT(covered.r, 0.1f);
  engine::ui::Color open = Pixel(0.2f, 0.5f);
  EXPECT_GT(open.r, 0.9f);  // the white tile beside it is untouched
  EXPECT_GT(open.b, 0.9f);
}

TEST_F(GlMaterialTest, AlikePropsDrawInOneCall) {
  for (int i = 0; i < 12; ++i) {
    auto* r = world.CreateObject("CellGate")->AddComponent<engine::MeshRenderer>();
    r->mesh = MeshKind::CellBars;
    r->size = {1, 1, 0.1f};
    r->texture = "Generated/Metal";
    // A grid of four columns and three rows: i = 7 gives column 3 and row 1, so x = 1.5 and z = 0.
    // The row is an integer division, done before the cast.
    r->transform().SetPosition(
        {static_cast<float>(i % 4) - 1.5f, 0, static_cast<float>(i / 4) - 1});
  }
  Draw();
  // All twelve must be in view, or one draw call would prove nothing about batching.
  EXPECT_EQ(renderer->stats().visible, 12);
  // Mesh, size, texture and colour are the same for all of them, so they can share a single call.
  EXPECT_EQ(renderer->stats().sceneDrawCalls, 1);
}
