/*
 * Checks rendering from generated geometry up to pixels read back from a GL context. The early
 * groups need no graphics: they build a World, let GatherScene fill a SceneList with what a frame
 * would draw, and compare that list or the output of layout functions with hand-worked numbers.
 * The window, quality and orientation groups drive the same engine objects through null or stub
 * renderers. The last group steps the world, renders it and reads the frame back, so objects must
 * be in place before the step, and the step must come before the render. GoogleTest builds a
 * fixture anew for each test, so worlds and lists are not shared between tests, while the text
 * suite shares one loaded font.
 */
#include <SDL.h>
#include <engine/anim.h>
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/render.h>
#include <engine/render/gather.h>
#include <engine/render/mesh.h>
#include <engine/render/text.h>
#include <engine/render/touch_layout.h>
#include <engine/render/ui_geometry.h>
#include <engine/video.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "engine/render/render_test_support.h"
#include "engine/video/test_clip.h"
#include "support/temp_dir.h"

namespace {

using rendertest::EdgeUses;

using engine::Vec3;
using namespace engine::render;

// ---------------------------------------------------------------- meshes

TEST(RenderMesh, ProceduralShapesAreClosedOutwardAndSized) {
  // One shape with its expected extents. The closed flag is false for the plane, which has border
  // edges and no inside, so it skips the outward and edge-sharing checks but still has its winding
  // compared with its normals.
  struct Case {
    const char* name;
    MeshData mesh;
    bool closed;
    Vec3 min, max;
  };
  // The capsule argument is the full height, caps included: 3 gives y from -1.5 to 1.5 at a radius
  // of 0.5. A height of 0.4 is less than the width of 1, so the expected result is a unit sphere
  // and not a squashed shape.
  Case cases[] = {
      {"box", MakeBox(), true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"plane", MakePlane(), false, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
      {"cylinder", MakeCylinder(), true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"sphere", MakeSphere(), true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"capsule", MakeCapsule(3), true, {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}},
      {"capsule shorter than wide",
       MakeCapsule(0.4f),
       true,
       {-0.5f, -0.5f, -0.5f},
       {0.5f, 0.5f, 0.5f}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshData& m = c.mesh;
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // An assertion and not an expectation, because the loops below read vertices through these
    // indices and must not run with one that is out of range.
    for (uint32_t i : m.indices)
      ASSERT_LT(i, m.vertices.size());
    Aabb b = BoundsOf(m);
    EXPECT_NEAR(b.min.x, c.min.x, 1e-3f);
    EXPECT_NEAR(b.min.y, c.min.y, 1e-3f);
    EXPECT_NEAR(b.max.y, c.max.y, 1e-3f);
    EXPECT_NEAR(b.max.z, c.max.z, 1e-3f);
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vec3& p0 = m.vertices[m.indices[t]].position;
      const Vec3& p1 = m.vertices[m.indices[t + 1]].position;
      const Vec3& p2 = m.vertices[m.indices[t + 2]].position;
      // The cross product is left at its raw length because only its sign against another vector
      // matters. Swapping two indices of a triangle would flip it and fail the checks below, so
      // this pins the winding order.
      Vec3 face = engine::Cross(p1 - p0, p2 - p0);
      // Every shape here is convex and centred, so outward means away from the origin.
      Vec3 centroid = (p0 + p1 + p2) / 3.0f;
      if (c.closed) {
        ASSERT_GT(engine::Dot(face, centroid), 0) << "triangle " << t / 3;
      }
      // Compares the winding with the stored normal of the triangle's first vertex. This holds for
      // the open plane as well, where there is no inside to measure against.
      ASSERT_GT(engine::Dot(face, m.vertices[m.indices[t]].normal), 0) << "triangle " << t / 3;
    }
    for (const Vertex& v : m.vertices)
      ASSERT_NEAR(v.normal.Length(), 1, 1e-3f);
    if (c.closed) {
      // EdgeUses maps an edge to the number of triangles using it. A count of 1 would mean a hole
      // or seam in the surface, and 3 or more would mean overlapping faces.
      for (auto& [edge, n] : EdgeUses(m))
        ASSERT_EQ(n, 2) << "an edge of a closed mesh is not shared by exactly two triangles";
    }
  }
}

// Builds the body mesh from the same avatar that supplies the joints, so a change in proportions
// moves both. The height limits are loose because the mesh surrounds the joints and need not end
// exactly at 0 and 1.8.
TEST(RenderMesh, HumanoidPartsFollowTheirBones) {
  auto avatar = engine::Avatar::Humanoid(1.8f);
  MeshData m = MakeHumanoidMesh(*avatar);
  ASSERT_FALSE(m.vertices.empty());
  Aabb b = BoundsOf(m);
  EXPECT_NEAR(b.max.y, 1.8f, 0.08f);  // the top of the head
  EXPECT_NEAR(b.min.y, 0.0f, 0.05f);  // the soles
  for (const Vertex& v : m.vertices) {
    int bone = static_cast<int>(v.bone);
    // The range is asserted before the number is cast to a bone and used to look up a joint, so a
    // bad index ends the test here.
    ASSERT_GE(bone, 0);
    ASSERT_LT(bone, engine::kHumanBoneCount);
    ASSERT_LE(v.slot, static_cast<float>(MaterialSlot::Trim));
    // A part hangs on the bone it moves with: no further from its joint than a limb's length.
    Vec3 joint = avatar->bindModel(static_cast<engine::HumanBodyBones>(bone)).position;
    ASSERT_LT(engine::Distance(v.position, joint), 0.55f)
        << engine::HumanBoneName(static_cast<engine::HumanBodyBones>(bone));
  }
}

// ---------------------------------------------------------------- view and culling

class RenderWorldTest : public ::testing::Test {
 protected:
  // Sets up a world with one tagged camera at the origin looking along +z, which is why positive z
  // means ahead in the tests below. The far plane is set to 100 so that cases can place objects
  // beyond it by a known amount.
  RenderWorldTest() {
    world.MakeCurrent();
    engine::GameObject* eye = world.CreateObject("Camera");
    eye->SetTag("MainCamera");
    camera = eye->AddComponent<engine::Camera>();
    camera->farClipPlane = 100;
  }
  // Adds a mesh object and returns its renderer, so a test can go on to disable it or reach its
  // object. The size is set on the renderer and the transform's scale is left alone.
  engine::MeshRenderer* Mesh(const char* name, Vec3 at, Vec3 size = {1, 1, 1}) {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->size = size;
    return r;
  }
  engine::World world;
  engine::Camera* camera = nullptr;
  // Reused by successive GatherScene calls. Tests read counts straight after a gather, so a gather
  // must replace the earlier contents and not append to them.
  SceneList list;
};

// Regathers after each change without stepping the world, so enabling, activating, destroying and
// creating must show up in the very next gather.
TEST_F(RenderWorldTest, OnlyLiveRenderersOfThisWorldAreGathered) {
  engine::MeshRenderer* crate = Mesh("Crate", {0, 0, 10});
  engine::MeshRenderer* barrel = Mesh("Barrel", {1, 0, 10});
  engine::World other;  // its renderers share the process but are not this world's
  other.CreateObject("Elsewhere")->AddComponent<engine::MeshRenderer>();
  // Makes the fixture's world current again after the second world was built, so that the gathers
  // below run with the right one current.
  world.MakeCurrent();
  engine::RenderSettings settings;
  auto gathered = [&] {
    GatherScene(world, 16.0f / 9, settings, list);
    return list.meshes.size();
  };
  EXPECT_EQ(gathered(), 2u);
  crate->SetEnabled(false);
  EXPECT_EQ(gathered(), 1u);
  crate->SetEnabled(true);
  barrel->gameObject().SetActive(false);
  EXPECT_EQ(gathered(), 1u);
  barrel->gameObject().SetActive(true);
  EXPECT_EQ(gathered(), 2u);
  // Destruction is immediate, so the barrel pointer must not be used after this line. The crate is
  // the one mesh left, and the object added next brings the count back to 2.
  world.DestroyImmediate(&barrel->gameObject());
  EXPECT_EQ(gathered(), 1u);
  Mesh("Late", {0, 1, 10});
  EXPECT_EQ(gathered(), 2u);
}

// Projects the same points through two routes, the camera's own viewport conversion and the matrix
// the renderer will use. If they disagreed, things placed by viewport position would not line up
// with the drawn picture.
TEST_F(RenderWorldTest, ViewProjectionAgreesWithTheCameraViewport) {
  camera->transform().SetPositionAndRotation({1, 2, -3}, engine::Quat::Euler(15, 30, 0));
  camera->aspect = 16.0f / 9.0f;
  // The gather gets the same aspect as the camera. With different values the x coordinates of the
  // two routes would differ even if both were correct.
  GatherScene(world, camera->aspect, {}, list);
  ASSERT_TRUE(list.view.hasCamera);
  for (Vec3 p : {Vec3{1, 2, 5}, Vec3{4, 1, 6}, Vec3{-2, 3, 8}, Vec3{3, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    Vec3 viewport = camera->WorldToViewportPoint(p);
    // A point behind the eye would be mirrored by the perspective divide, so the comparison is
    // meaningful only for points in front.
    ASSERT_GT(viewport.z, 0);
    Vec3 ndc = list.view.viewProjection.TransformPoint(p);
    // Normalized device coordinates run from -1 to 1 and viewport coordinates from 0 to 1, hence
    // the half and the offset: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
    EXPECT_NEAR(ndc.x * 0.5f + 0.5f, viewport.x, 1e-3f);
    EXPECT_NEAR(ndc.y * 0.5f + 0.5f, viewport.y, 1e-3f);
    EXPECT_GT(ndc.z, -1);
    EXPECT_LT(ndc.z, 1);
  }
}

TEST_F(RenderWorldTest, FrustumKeepsWhatTheCameraCanSee) {
  struct Case {
    const char* name;
    Vec3 at, size;
    bool visible;
  };
  // The wide box has its centre at x = 12 and a width of 10, so it spans 7 to 17 at depth 10.
  // Testing the centre alone would drop it. The box around the eye spans -2 to 2 and has corners
  // both ahead of and behind the camera, yet must be kept.
  const Case cases[] = {
      {"ahead", {0, 0, 10}, {1, 1, 1}, true},
      {"behind", {0, 0, -10}, {1, 1, 1}, false},
      {"beyond the far plane", {0, 0, 150}, {1, 1, 1}, false},
      {"far to the side", {60, 0, 10}, {1, 1, 1}, false},
      {"centre to the side, edge inside", {12, 0, 10}, {10, 1, 1}, true},
      {"around the eye", {0, 0, 0}, {4, 4, 4}, true},
  };
  for (const Case& c : cases)
    Mesh(c.name, c.at, c.size);
  // This one and the inactive one stand where the visible box stands, so only their state can
  // explain their absence from the list.
  engine::MeshRenderer* off = Mesh("disabled", {0, 0, 10});
  off->SetEnabled(false);
  Mesh("inactive", {0, 0, 10})->gameObject().SetActive(false);

  GatherScene(world, 16.0f / 9.0f, {}, list);
  ASSERT_EQ(list.meshes.size(), std::size(cases));  // disabled and inactive are not gathered
  // Entry i is compared with case i, so the test relies on meshes being gathered in the order they
  // were created.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(list.meshes[i].visible, cases[i].visible);
  }
  // A gathered mesh is counted once, as visible or as culled, so the two counters add up to the
  // seven cut down to the six live cases in the table.
  EXPECT_EQ(list.visible + list.culled, static_cast<int>(std::size(cases)));
}

TEST_F(RenderWorldTest, HumanoidBehindTheCameraIsCulledAndAheadIsSkinnedToItsBones) {
  auto avatar = engine::Avatar::Humanoid();
  auto body = [&](const char* name, Vec3 at) {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    engine::BuildHumanoidSkeleton(*o, *avatar);
    return o->AddComponent<engine::HumanoidRenderer>();
  };
  body("ahead", {0, -1, 6});
  body("behind", {0, -1, -6});
  GatherScene(world, 1.5f, {}, list);
  ASSERT_EQ(list.humanoids.size(), 2u);
  EXPECT_TRUE(list.humanoids[0].visible);
  EXPECT_FALSE(list.humanoids[1].visible);
  // In the bind pose each bone's skin matrix carries its joint to the joint's world place.
  Vec3 head = avatar->bindModel(engine::HumanBodyBones::Head).position;
  // The object is moved but neither turned nor scaled, so a joint at (x, y, z) in the avatar must
  // land at (x, y - 1, z + 6).
  Vec3 placed =
      list.humanoids[0].skin[engine::BoneIndex(engine::HumanBodyBones::Head)].TransformPoint(head);
  EXPECT_NEAR(engine::Distance(placed, head + Vec3{0, -1, 6}), 0, 1e-4f);
}

TEST_F(RenderWorldTest, ShadowMapLooksAlongTheSun) {
  engine::RenderSettings settings;
  settings.sunDirection = {-0.45f, -0.8f, 0.35f};
  camera->transform().SetPosition({0, 3, -6});
  Mesh("box", {0, 0, 4});
  GatherScene(world, 1.5f, settings, list);
  // The direction in the settings has a length of about 0.98, so it is normalized here before it
  // is compared with the gathered one, which is expected at unit length.
  const Vec3 dir = settings.sunDirection.Normalized();
  EXPECT_NEAR(engine::Dot(list.sun.direction, dir), 1, 1e-5f);
  // Points on one sun ray share a shadow-map texel; the further along, the deeper.
  for (Vec3 p : {Vec3{0, 2, 4}, Vec3{3, 1, 8}, Vec3{-4, 0.5f, 2}}) {
    // The second point lies 2 units further along the light. The rays are parallel, so x and y
    // must stay the same and only the depth may grow.
    Vec3 a = list.sun.viewProjection.TransformPoint(p);
    Vec3 b = list.sun.viewProjection.TransformPoint(p + dir * 2);
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_LT(a.z, b.z);
    // Coordinates inside -1 to 1 mean that the shadow map covers the point. These points lie in
    // front of the camera, where shadows have to be available.
    EXPECT_LT(std::fabs(a.x), 1);
    EXPECT_LT(std::fabs(a.y), 1);
  }
}

// Ranks lamps by distance from the eye minus range, that is by how near their lit edge comes. The
// disabled lamp would score 1 - 5 = -4 and the one without reach 2 - 0 = 2, so both would take a
// place if they were not filtered out first.
TEST_F(RenderWorldTest, NearestLivePointLightsAreChosen) {
  auto lamp = [&](const char* name, Vec3 at, float range = 5) {
    auto* l = world.CreateObject(name)->AddComponent<engine::PointLight>();
    l->transform().SetPosition(at);
    l->range = range;
    return l;
  };
  lamp("far", {0, 0, 60});
  lamp("near", {0, 0, 3});
  lamp("disabled", {0, 0, 1})->SetEnabled(false);
  lamp("no reach", {0, 0, 2}, 0);
  lamp("wide reach far away", {0, 0, 30}, 40);  // its edge is nearer than any other
  lamp("middle", {0, 0, 10});
  lamp("side", {8, 0, 0});
  lamp("fifth", {0, 0, 20});
  GatherScene(world, 1, {}, list);
  ASSERT_EQ(list.pointLights.size(), static_cast<size_t>(engine::kPointLightsPerFrame));
  // The scores are 30 - 40 = -10, 3 - 5 = -2, 8 - 5 = 3 and 10 - 5 = 5; the fifth lamp at 15 and
  // the far one at 55 miss out. The array holds four entries, so it has to grow together with
  // kPointLightsPerFrame.
  const float expectedZ[] = {30, 3, 0, 10};  // wide reach, near, side, middle
  for (size_t i = 0; i < list.pointLights.size(); ++i)
    EXPECT_EQ(list.pointLights[i].position.z, expectedZ[i]) << i;
}

TEST_F(RenderWorldTest, LinesNeedTwoPointsAndFaceTheEye) {
  auto* line = world.CreateObject("Path")->AddComponent<engine::LineRenderer>();
  const Vec3 one[] = {{0, 0, 5}};
  line->SetPositions(one);
  GatherScene(world, 1, {}, list);
  EXPECT_TRUE(list.lines.empty());

  const Vec3 three[] = {{-1, 0, 5}, {0, 0, 6}, {1, 0, 5}};
  line->SetPositions(three);
  line->width = 0.2f;
  GatherScene(world, 1, {}, list);
  ASSERT_EQ(list.lines.size(), 1u);
  ASSERT_EQ(list.lines[0].strip.size(), 6u);
  // The strip holds two vertices per point, so point i owns entries 2i and 2i + 1. The vector
  // between them runs across the line and its length is the line's width.
  for (size_t i = 0; i < 3; ++i) {
    Vec3 side = list.lines[0].strip[2 * i + 1] - list.lines[0].strip[2 * i];
    EXPECT_NEAR(side.Length(), 0.2f, 1e-4f);
    // The eye is at the origin, so a point's own position is also the direction from the eye to
    // it. A dot product near 0 means the ribbon lies across that direction and shows its flat
    // side.
    EXPECT_NEAR(engine::Dot(side.Normalized(), (three[i] - Vec3{}).Normalized()), 0, 0.2f);
  }

  engine::LogCapture log;
  // The line has three points, so index 7 does not exist. The call must report that in the log and
  // return normally.
  line->SetPosition(7, {});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "position 7 is out of range"));
}

TEST_F(RenderWorldTest, DressSceneGivesCollidersAndCharactersStandIns) {
  engine::Physics(world);
  auto* ground = world.CreateObject("Ground");
  ground->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
  auto* ball = world.CreateObject("Ball");
  ball->AddComponent<engine::SphereCollider>()->SetRadius(0.25f);
  auto* zone = world.CreateObject("Zone");
  zone->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
  auto* guard = world.CreateObject("Guard");
  guard->SetTag("Enemy");
  auto* body = world.CreateObject("Body", guard);
  body->AddComponent<engine::CapsuleCollider>();
  body->AddComponent<engine::Animator>();
  auto* hand = world.CreateObject("HandHitBox", body);
  hand->AddComponent<engine::SphereCollider>();

  DressScene(world);
  // Repeating the call shows that dressing is idempotent: the checks below count exactly one
  // renderer on the ground and one on the body.
  DressScene(world);  // a second pass adds nothing
  ASSERT_EQ(ground->GetComponents<engine::MeshRenderer>().size(), 1u);
  EXPECT_EQ(ground->GetComponent<engine::MeshRenderer>()->mesh, engine::MeshKind::Box);
  EXPECT_EQ(ground->GetComponent<engine::MeshRenderer>()->size, (Vec3{40, 1, 40}));
  ASSERT_NE(ball->GetComponent<engine::MeshRenderer>(), nullptr);
  // A radius of 0.25 becomes a size of 0.5, because the unit sphere mesh has a diameter of 1.
  EXPECT_EQ(ball->GetComponent<engine::MeshRenderer>()->size, (Vec3{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(zone->GetComponent<engine::MeshRenderer>(), nullptr);
  EXPECT_EQ(body->GetComponent<engine::MeshRenderer>(), nullptr);
  ASSERT_EQ(body->GetComponents<engine::HumanoidRenderer>().size(), 1u);
  // Body itself carries no tag. The colour has to come from its parent, which holds the Enemy tag.
  auto* look = body->GetComponent<engine::HumanoidRenderer>();
  EXPECT_LT(look->clothes.r, look->clothes.b);  // a guard's navy, not an inmate's orange
  EXPECT_EQ(hand->GetComponent<engine::MeshRenderer>(), nullptr);
}

// ---------------------------------------------------------------- window and renderer

class NotificationLog : public engine::Component {
 public:
  // Points at a string owned by the test. It must be set before the first notification, because
  // both handlers write through it.
  std::string* log = nullptr;
  // The trailing space separates the words, so expected strings end in a space too. A single
  // string records order as well as count.
  void OnApplicationPause(bool paused) override { *log += paused ? "pause " : "resume "; }
  void OnApplicationFocus(bool focused) override { *log += focused ? "focus " : "blur "; }
};

TEST(RenderWindow, WindowEventsRaiseTheAppNotificationsOnce) {
  using E = engine::WindowEvent;
  struct Case {
    const char* name;
    std::vector<E> events;
    std::string expected;
    bool quit;
  };
  const Case cases[] = {
      {"focus lost and back", {E::FocusLost, E::FocusGained}, "blur focus ", false},
      {"minimise and restore",
       {E::FocusLost, E::Minimized, E::Restored, E::FocusGained},
       "blur pause resume focus ",
       false},
      {"repeated minimise pauses once",
       {E::Minimized, E::Minimized, E::Restored, E::Restored},
       "pause resume ",
       false},
      {"restore without minimise is quiet", {E::Restored}, "", false},
      {"close asks to quit", {E::Closed}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    std::string log;
    world.CreateObject("Listener")->AddComponent<NotificationLog>()->log = &log;
    // Steps once so that the listener is up and running before the events arrive.
    world.Step(1);
    // The minimised state lives with the caller and is handed to each call, which lets a repeated
    // event be told from a first one: Minimized, Minimized, Restored, Restored gives just one
    // pause and one resume. It starts afresh for each case.
    bool minimized = false;
    for (E e : c.events)
      engine::RaiseWindowEvent(world, e, minimized);
    EXPECT_EQ(log, c.expected);
    // Closing sets a flag on the world and sends neither notification, so the close case expects
    // an empty log together with a request to quit.
    EXPECT_EQ(world.quitRequested, c.quit);
  }
}

TEST(RenderWindow, NoGlGivesANullRendererAndALogLine) {
  // SDL's dummy video driver has no GL, like a server without a GPU stack.
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string saved = previous ? previous : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  engine::LogCapture log;
  auto renderer = engine::CreateGlRenderer({});
  // The environment belongs to the whole process, so it is restored before the results are checked
  // and later tests see the driver they expect. A variable that was absent is removed, since an
  // empty value is not the same as none.
  if (previous)
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(renderer, nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Renderer:"));

  auto null = engine::CreateNullRenderer({0, -5});  // a bad size falls back to 1280 x 720
  EXPECT_TRUE(null->isNull());
  EXPECT_EQ(null->screenSize(), (engine::Vec2{1280, 720}));
  engine::RgbaImage image;
  EXPECT_FALSE(null->ReadPixels(image));
}

// ---------------------------------------------------------------- text layout

class TextLayoutTest : public ::testing::Test {
 protected:
  static std::shared_ptr<const Font> font;
  // Loads the font once for the suite. The tests share it as a pointer to const, so none of them
  // can change it for the next.
  static void SetUpTestSuite() {
    font = Font::Load(std::filesystem::path(GAME_TEST_ASSETS_DIR) / "Fonts" / "DejaVuSans.ttf");
  }
  // Wraps plain text in a single run, the form LayoutText takes. Fields other than text and size
  // keep their defaults.
  static std::vector<engine::ui::TextRun> Runs(std::string text, float size = 20) {
    engine::ui::TextRun r;
    r.text = std::move(text);
    r.fontSize = size;
    return {r};
  }
};
std::shared_ptr<const Font> TextLayoutTest::font;

TEST_F(TextLayoutTest, WrapsBreaksAndAligns) {
  using A = engine::ui::TextAnchor;
  // Spans x from 10 to 210 and y from 20 to 140, with y growing upwards. The offset from the
  // origin makes a layout that ignores the rect's position fail.
  const engine::ui::Rect rect{10, 20, 200, 120};
  struct Case {
    const char* name;
    std::string text;
    A alignment;
    bool wrap;
    size_t lines;
  };
  // The newline case counts the empty line, giving "one", "two", nothing and "four". The long word
  // has no space to break at, so it must be split inside the word to fit the width of 200.
  const Case cases[] = {
      {"short line", "Start", A::UpperLeft, true, 1},
      {"wraps at spaces", "The guard walks the yard at noon every single day", A::UpperLeft, true,
       3},
      {"no wrap overflows", "The guard walks the yard at noon every single day", A::UpperLeft,
       false, 1},
      {"newlines", "one\ntwo\n\nfour", A::MiddleCenter, true, 4},
      {"word longer than the line", "Supercalifragilisticexpialidocious", A::UpperRight, true, 2},
      {"bottom right", "Coins 11000", A::LowerRight, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutDef def;
    def.rect = rect;
    def.alignment = c.alignment;
    def.wrap = c.wrap;
    TextLayout t = LayoutText(font.get(), Runs(c.text), def);
    ASSERT_EQ(t.lines.size(), c.lines);
    for (const TextLine& line : t.lines) {
      // Without wrapping, a line may run past the rect, so the width limit applies only to the
      // wrapped cases.
      if (c.wrap) {
        EXPECT_LE(line.width, rect.width + 1e-3f);
      }
      // An empty line, such as the third one in the newline case, has no first or last glyph to
      // look up.
      if (line.glyphCount == 0) continue;
      const PlacedGlyph& first = t.glyphs[line.firstGlyph];
      const PlacedGlyph& last = t.glyphs[line.firstGlyph + line.glyphCount - 1];
      // A glyph's x is where it starts, so the right end of the line is the last glyph's start
      // plus its advance.
      float left = first.x, right = last.x + last.advance;
      switch (c.alignment) {
        case A::UpperLeft:
          EXPECT_NEAR(left, rect.x, 0.5f);
          break;
        case A::MiddleCenter:
          EXPECT_NEAR((left + right) * 0.5f, rect.center().x, 1.0f);
          break;
        default:
          EXPECT_NEAR(right, rect.xMax(), 1.0f);
          break;
      }
    }
    // Lines go down the rect in order.
    for (size_t i = 1; i < t.lines.size(); ++i)
      EXPECT_LT(t.lines[i].baseline, t.lines[i - 1].baseline);
    if (c.alignment == A::UpperLeft || c.alignment == A::UpperRight) {
      EXPECT_LT(t.lines[0].baseline, rect.yMax());
    }
    if (c.alignment == A::LowerRight) {
      EXPECT_GT(t.lines.back().baseline, rect.y);  // descenders stay inside
    }
  }
}

TEST_F(TextLayoutTest, BiggerRunsMakeTallerLinesAndBadBytesStillShow) {
  TextLayoutDef def;
  def.rect = {0, 0, 1000, 200};
  auto runs = Runs("small\nBIG");
  // The first run serves as the base style, size 20. Only the tagged part differs from it, at size
  // 40.
  runs = engine::ui::ParseRichText("small\n<size=40>BIG</size>", runs[0]);
  TextLayout t = LayoutText(font.get(), runs, def);
  ASSERT_EQ(t.lines.size(), 2u);
  // With y upwards, the first distance runs from the rect's top down to the first baseline and the
  // second from there to the next baseline. The second must make room for the size 40 text, so it
  // has to be clearly larger.
  float first = def.rect.yMax() - t.lines[0].baseline;
  float second = t.lines[0].baseline - t.lines[1].baseline;
  EXPECT_GT(second, first * 1.5f);

  // The literal is split in two because a hex escape takes in all hex digits that follow, and b is
  // one of them. The byte 0xFF cannot occur in valid UTF-8, so it must come out as the replacement
  // character U+FFFD and not vanish.
  TextLayout bad = LayoutText(font.get(),
                              Runs("a\xff"
                                   "b"),
                              def);
  ASSERT_EQ(bad.glyphs.size(), 3u);
  EXPECT_EQ(bad.glyphs[1].codepoint, 0xFFFDu);
}

TEST_F(TextLayoutTest, MissingFontLogsAndLaysOutPlaceholders) {
  engine::LogCapture log;
  EXPECT_EQ(Font::Load("/nonexistent/NoSuchFont.ttf"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "NoSuchFont.ttf"));
  TextLayoutDef def;
  def.rect = {0, 0, 60, 100};
  // A null font is accepted. The text has 13 characters, two of them spaces, which leaves 11
  // glyphs, and a width of 60 is too narrow for them on one line.
  TextLayout t = LayoutText(nullptr, Runs("Play the game"), def);
  EXPECT_EQ(t.glyphs.size(), 11u);  // spaces are not drawn
  EXPECT_GT(t.lines.size(), 1u);    // placeholders still wrap
}

// ---------------------------------------------------------------- image fills

float FanArea(const std::vector<engine::Vec2>& fan) {
  // Shoelace formula over the outline. For the unit square (0,0), (1,0), (1,1), (0,1) the terms
  // are 0, 1, 1 and 0, and half their sum is 1.
  float area = 0;
  for (size_t i = 0; i < fan.size(); ++i) {
    const engine::Vec2& a = fan[i];
    // The modulo joins the last point back to the first, which closes the outline.
    const engine::Vec2& b = fan[(i + 1) % fan.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // The sum is negative for a clockwise outline. Taking the absolute value lets fans turning
  // either way be compared with one expected area.
  return std::fabs(area) * 0.5f;
}

TEST(ImageFill, RadialFillsStartAtTheirOriginAndTurnTheAskedWay) {
  using M = engine::ui::FillMethod;
  struct Case {
    const char* name;
    M method;
    int origin;
    bool clockwise;
    float amount;
    float area;
    bool (*inside)(engine::Vec2);  // where every point of the fan must lie
  };
  // Points are in a unit square with y upwards. For the full turn, origins 0, 1, 2 and 3 are
  // bottom, right, top and left. A quarter from the top, clockwise, sweeps the top right quadrant,
  // area 0.25. The 90 degree fill at half sweeps 45 degrees from the left side to the diagonal,
  // area 0.5. The bad origin is tried with a full fill, whose area is 1 whichever side it starts
  // from.
  const Case cases[] = {
      {"360 from the top, clockwise: top right", M::Radial360, 2, true, 0.25f, 0.25f,
       [](engine::Vec2 p) { return p.x >= 0.5f - 1e-4f && p.y >= 0.5f - 1e-4f; }},
      {"360 from the top, counter-clockwise: top left", M::Radial360, 2, false, 0.25f, 0.25f,
       [](engine::Vec2 p) { return p.x <= 0.5f + 1e-4f && p.y >= 0.5f - 1e-4f; }},
      {"360 from the bottom, clockwise: bottom left", M::Radial360, 0, true, 0.25f, 0.25f,
       [](engine::Vec2 p) { return p.x <= 0.5f + 1e-4f && p.y <= 0.5f + 1e-4f; }},
      {"360 from the right, clockwise: bottom right", M::Radial360, 1, true, 0.25f, 0.25f,
       [](engine::Vec2 p) { return p.x >= 0.5f - 1e-4f && p.y <= 0.5f + 1e-4f; }},
      {"180 from the bottom, clockwise: left half", M::Radial180, 0, true, 0.5f, 0.5f,
       [](engine::Vec2 p) { return p.x <= 0.5f + 1e-4f; }},
      {"90 from the bottom left, clockwise: upper triangle", M::Radial90, 0, true, 0.5f, 0.5f,
       [](engine::Vec2 p) { return p.y >= p.x - 1e-4f; }},
      {"full circle covers the square", M::Radial360, 3, false, 1, 1,
       [](engine::Vec2) { return true; }},
      {"nothing", M::Radial360, 0, true, 0, 0, [](engine::Vec2) { return true; }},
      {"a bad origin is clamped", M::Radial360, 9, true, 1, 1, [](engine::Vec2) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fan = RadialFillFan(c.method, c.origin, c.clockwise, c.amount);
    // An amount of 0 also returns at least three points, which then enclose no area, so a caller
    // can draw the fan without a special case.
    ASSERT_GE(fan.size(), 3u);
    EXPECT_NEAR(FanArea(fan), c.area, 1e-3f);
    for (const engine::Vec2& p : fan) {
      EXPECT_TRUE(c.inside(p)) << p.x << "," << p.y;
      EXPECT_GE(p.x, -1e-4f);
      EXPECT_LE(p.x, 1 + 1e-4f);
    }
  }
}

// ---------------------------------------------------------------- graphics quality

TEST(GraphicsQuality, LevelsMapToTheirSettingsAndOutOfRangeTakesTheNearest) {
  struct Case {
    const char* name;
    int level;
    bool shadows;
    float renderScale;
    int antiAliasing;
    bool warns;
  };
  // Level -3 behaves as level 0 and level 7 as level 2, the highest, and both leave a warning. The
  // levels in range must stay silent, which the last column checks.
  const Case cases[] = {
      {"low", 0, false, 0.75f, 0, false},       {"medium", 1, true, 1, 0, false},
      {"high", 2, true, 1, 4, false},           {"below the range", -3, false, 0.75f, 0, true},
      {"above the range", 7, true, 1, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps a warning from an earlier level out of this one's result.
    engine::LogCapture log;
    engine::RenderSettings s;
    engine::ApplyGraphicsQuality(s, engine::GraphicsQualityLevel(c.level));
    EXPECT_EQ(s.shadows, c.shadows);
    EXPECT_FLOAT_EQ(s.renderScale, c.renderScale);
    EXPECT_EQ(s.antiAliasing, c.antiAliasing);
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "does not exist"), c.warns);
  }
  // Higher levels never draw coarser shadows than lower ones.
  for (int l = 1; l < engine::kGraphicsQualityLevels; ++l)
    EXPECT_GE(engine::GraphicsQualityLevel(l).shadowResolution,
              engine::GraphicsQualityLevel(l - 1).shadowResolution);
}

TEST(GraphicsQuality, FollowerAppliesTheChosenLevelAtOnceUnlessPinned) {
  auto renderer = engine::CreateNullRenderer();
  engine::Event<int32_t> changed;
  {
    // The constructor applies level 2 itself, so the renderer's settings have changed before the
    // event is raised. The block ends the follower's life, and with it the subscription.
    engine::GraphicsQualityFollower follower(*renderer, 2, changed);
    EXPECT_EQ(renderer->settings.antiAliasing, 4);
    changed.Invoke(0);
    EXPECT_EQ(follower.level(), 0);
    EXPECT_FALSE(renderer->settings.shadows);
    EXPECT_FLOAT_EQ(renderer->settings.renderScale, 0.75f);
    changed.Invoke(1);
    EXPECT_TRUE(renderer->settings.shadows);
    EXPECT_EQ(renderer->settings.antiAliasing, 0);
  }
  EXPECT_FALSE(changed.HasSubscribers());  // gone with the follower
  engine::LogCapture log;
  // The last argument pins level 0 over the chosen level 2. Shadows were left on by level 1 above,
  // so finding them off proves that the pinned level was applied, and the event that follows must
  // not undo it.
  engine::GraphicsQualityFollower pinned(*renderer, 2, changed, 0);
  EXPECT_FALSE(renderer->settings.shadows);
  changed.Invoke(2);
  EXPECT_EQ(pinned.level(), 0);
  EXPECT_FALSE(renderer->settings.shadows);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "command line"));
}

// ---------------------------------------------------------------- orientation

// A renderer whose window size the test sets, as a resize would.
class ResizableRenderer final : public engine::Renderer {
 public:
  bool isNull() const override { return true; }
  engine::Vec2 screenSize() const override { return size; }
  void PumpEvents(engine::World&) override {}
  // Draws nothing and counts the calls, which lets the test see that the render system asked for
  // one frame per step.
  void Render(engine::World&) override { ++frames; }
  bool ReadPixels(engine::RgbaImage&) override { return false; }
  engine::Vec2 size{1280, 720};
  int frames = 0;
};

TEST(Orientation, TurningTheWindowSwapsCanvasReferencesAndTellsTheApp) {
  engine::World world;
  world.MakeCurrent();
  ResizableRenderer renderer;
  // Attaches itself to the world, so the test never calls Render: stepping the world checks the
  // window size, turns the canvases and draws.
  engine::RenderSystem system(world, renderer);
  std::vector<engine::ui::UiOrientation> turns;
  system.orientationChanged.Subscribe([&](engine::ui::UiOrientation o) { turns.push_back(o); });
  // The canvases differ in what a turn may do to them. A reference resolution is swapped when it
  // is scaled to the screen; a square one is unchanged by a swap, and one in constant pixel size
  // must be left alone.
  auto canvas = [&](const char* name, engine::Vec2 reference, engine::ui::ScaleMode mode) {
    engine::GameObject* o = world.CreateObject(name);
    auto* c = o->AddComponent<engine::ui::Canvas>();
    c->referenceResolution = reference;
    c->scaleMode = mode;
    o->AddComponent<engine::ui::RectTransform>();
    return c;
  };
  using engine::ui::ScaleMode;
  auto* menu = canvas("Menu", {1920, 1080}, ScaleMode::ScaleWithScreenSize);
  auto* square = canvas("Square", {800, 800}, ScaleMode::ScaleWithScreenSize);
  auto* pixels = canvas("Pixels", {1920, 1080}, ScaleMode::ConstantPixelSize);
  world.Step(1);
  EXPECT_EQ(menu->referenceResolution, (engine::Vec2{1920, 1080}));
  // The window starts in landscape, like the references, so the first step counts as no turn and
  // raises no event.
  EXPECT_TRUE(turns.empty());

  renderer.size = {720, 1280};
  world.Step(1);
  EXPECT_EQ(menu->referenceResolution, (engine::Vec2{1080, 1920}));
  EXPECT_EQ(square->referenceResolution, (engine::Vec2{800, 800}));
  EXPECT_EQ(pixels->referenceResolution, (engine::Vec2{1920, 1080}));
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0], engine::ui::UiOrientation::Portrait);
  // The portrait reference keeps the UI at the scale it had in landscape.
  EXPECT_NEAR(menu->ScaleFor(renderer.size), 2.0f / 3, 1e-4f);

  // A canvas made while portrait (the next scene's UI, built from a landscape template) follows.
  auto* next = canvas("NextScene", {1920, 1080}, ScaleMode::ScaleWithScreenSize);
  world.Step(1);
  EXPECT_EQ(next->referenceResolution, (engine::Vec2{1080, 1920}));
  // The new canvas was turned, yet the event is not raised again, because it reports a change of
  // the window and not of a canvas.
  EXPECT_EQ(turns.size(), 1u);

  renderer.size = {1280, 720};
  world.Step(1);
  EXPECT_EQ(menu->referenceResolution, (engine::Vec2{1920, 1080}));
  EXPECT_EQ(next->referenceResolution, (engine::Vec2{1920, 1080}));
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[1], engine::ui::UiOrientation::Landscape);
  // One frame for each of the four steps above.
  EXPECT_EQ(renderer.frames, 4);
}

// ---------------------------------------------------------------- touch controls

float Gap(const engine::ui::Rect& a, const engine::ui::Rect& b) {
  // On each axis, takes the distance between the facing edges. With a from 0 to 10 and b from 14
  // to 20 this is max(14 - 10, 0 - 20) = 4, and it is negative where they overlap. For rects apart
  // on both axes the larger value is returned, which never exceeds the true distance between their
  // corners.
  float dx = std::max(b.x - a.xMax(), a.x - b.xMax());
  float dy = std::max(b.y - a.yMax(), a.y - b.yMax());
  return std::max(dx, dy);  // negative when they overlap
}

TEST(TouchLayout, TargetsAreBigAndApartOnEverySupportedScreen) {
  // Every screen as listed and turned a quarter, as a resize or a rotation lays it out.
  std::vector<DisplayProfile> screens;
  for (const DisplayProfile& d : SupportedDisplays()) {
    screens.push_back(d);
    screens.push_back({d.name, d.height, d.width, d.pixelsPerDp});
  }
  for (const DisplayProfile& d : screens) {
    SCOPED_TRACE(std::string(d.name) + (d.width > d.height ? " landscape" : " portrait"));
    // Pixels per dp. Dividing by it puts sizes and gaps into dp, so one limit serves all
    // densities: 96 pixels at 2 per dp are 48 dp.
    const float dp = d.pixelsPerDp;
    auto layout = LayoutTouchControls({d.width, d.height}, dp);
    // Points into layout, which therefore must not change while these are in use. The touch pad is
    // left out, so the size and gap rules apply to the buttons and the joystick.
    std::vector<const TouchControlRect*> targets;
    for (const TouchControlRect& c : layout)
      if (c.kind != TouchControlKind::TouchPad) targets.push_back(&c);
    // One target per button of the kit, plus the joystick. A button added to the kit without a
    // place in the layout fails here.
    ASSERT_EQ(targets.size(), engine::TouchKit::kButtons.size() + 1);
    for (const TouchControlRect* c : targets) {
      SCOPED_TRACE(c->name);
      EXPECT_GE(c->pixels.width / dp, kMinTouchTargetDp - 1e-3f);
      EXPECT_GE(c->pixels.height / dp, kMinTouchTargetDp - 1e-3f);
      EXPECT_GE(c->area.x, 0);
      EXPECT_GE(c->area.y, 0);
      EXPECT_LE(c->area.xMax(), d.width + 1e-3f);
      EXPECT_LE(c->area.yMax(), d.height + 1e-3f);
    }
    // Starting j after i compares a pair once and never a target with itself.
    for (size_t i = 0; i < targets.size(); ++i)
      for (size_t j = i + 1; j < targets.size(); ++j)
        EXPECT_GE(Gap(targets[i]->area, targets[j]->area) / dp, kMinTouchGapDp - 1e-3f)
            << targets[i]->name << " and " << targets[j]->name;
  }
}

TEST(TouchLayout, AppliedLayoutIsWhatTheKitHits) {
  const engine::Vec2 screen{1280, 720};
  auto layout = LayoutTouchControls(screen, 2);
  engine::TouchKit kit;
  // The kit gets the same screen size the layout was made for. Below, positions are divided by
  // that size because the kit takes pointers as fractions of the screen.
  ApplyTouchLayout(kit, layout, screen);
  int id = 0;
  for (const TouchControlRect& c : layout) {
    if (c.kind != TouchControlKind::Button) continue;
    SCOPED_TRACE(c.name);
    engine::Vec2 at{c.pixels.center().x / screen.x, c.pixels.center().y / screen.y};
    kit.Pointer(id, engine::PointerPhase::Down, at);
    // Button state is read only after an update. The press and the release get one update each, so
    // that the down and the click are seen as separate steps.
    kit.Update(screen);
    EXPECT_TRUE(kit.GetButtonDown(c.name));
    kit.Pointer(id, engine::PointerPhase::Up, at);
    kit.Update(screen);
    EXPECT_TRUE(kit.GetButtonClick(c.name));
    // A new pointer id for the next button keeps its press apart from the one just released. The
    // joystick drag uses 99 to stay clear of these.
    ++id;
  }
  // A drag from the joystick's centre towards the right reads as a push to the right.
  const TouchControlRect& stick = layout[1];
  ASSERT_EQ(stick.kind, TouchControlKind::Joystick);
  engine::Vec2 c = stick.pixels.center();
  kit.Pointer(99, engine::PointerPhase::Down, {c.x / screen.x, c.y / screen.y});
  kit.Update(screen);
  // Moves by the stick's whole width, which is twice the distance from its centre to its edge, so
  // the push should read as close to full.
  kit.Pointer(99, engine::PointerPhase::Move,
              {(c.x + stick.pixels.width) / screen.x, c.y / screen.y});
  kit.Update(screen);
  EXPECT_GT(kit.GetAxis("Joystick").x, 0.9f);
}

}  // namespace

// ---------------------------------------------------------------- the GL renderer

// SDL's offscreen driver gives a GL context without any display server.
class GlRendererTest : public rendertest::OffscreenGlTest {
 protected:
  void SetUp() override {
    StartRenderer(320, 180, "the window path is not checked");
    // The renderer can be null after StartRenderer. The setup stops in that case because the
    // settings below are written through it.
    if (!renderer) return;
    auto* floor = world.CreateObject("Floor")->AddComponent<engine::MeshRenderer>();
    // A wide, thin slab with its top at y = 0.05. Its white colour lets the colour of a light show
    // unaltered.
    floor->size = {40, 0.1f, 40};
    floor->color = {1, 1, 1, 1};
    // Only the lights a test adds light the floor.
    renderer->settings.ambientSky = renderer->settings.ambientGround = {0, 0, 0};
  }
};

TEST_F(GlRendererTest, PointLightLightsTheFloorWithinItsRange) {
  auto* lamp = world.CreateObject("Alarm")->AddComponent<engine::PointLight>();
  lamp->transform().SetPosition({0, 1, 0});
  lamp->color = {1, 0, 0};
  lamp->intensity = 2;
  lamp->range = 3;
  world.Step(1);
  renderer->Render(world);
  engine::RgbaImage image;
  ASSERT_TRUE(renderer->ReadPixels(image));
  ASSERT_EQ(image.width, 320);
  // Pixel takes fractions of the picture. The centre looks at the floor under the lamp, while the
  // corner lies outside its range of 3.
  engine::ui::Color centre = Pixel(image, 0.5f, 0.5f), corner = Pixel(image, 0.02f, 0.03f);
  EXPECT_GT(centre.r, 0.5f);
  EXPECT_LT(centre.g, 0.05f);
  EXPECT_LT(corner.r, 0.05f);  // beyond the lamp's reach the floor stays dark
  // The floor is the scene's only mesh; the lamp itself is not counted as one.
  EXPECT_EQ(renderer->stats().visible, 1);
  EXPECT_GT(renderer->stats().sceneDrawCalls, 0);
}

TEST_F(GlRendererTest, MinimisedWindowPausesTheAppAndDrawsNothing) {
  std::string log;
  world.CreateObject("Listener")->AddComponent<NotificationLog>()->log = &log;
  world.Step(1);
  // Goes through SDL's own queue, so the renderer's translation of window events is tested too and
  // not just what the app does with them.
  auto send = [&](Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
    renderer->PumpEvents(world);
  };
  send(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_TRUE(renderer->minimized());
  // Rendering while minimised is allowed and must cost nothing, so the main loop need not check
  // for it.
  renderer->Render(world);
  EXPECT_EQ(renderer->stats().drawCalls, 0);
  send(SDL_WINDOWEVENT_RESTORED);
  EXPECT_FALSE(renderer->minimized());
  renderer->Render(world);
  EXPECT_GT(renderer->stats().drawCalls, 0);
  send(SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(world.quitRequested);
  EXPECT_EQ(log, "pause resume ");
}

TEST_F(GlRendererTest, VideoPlayerPicturesReplaceTheImageAndUploadOnlyWhenNew) {
  testsupport::TempDir dir;
  const auto clip = dir.path() / "promo.mp4";
  videotest::ClipDef def;
  // At 10 pictures a second, one picture lasts 0.1 s, which the playing step below counts on.
  def.fps = 10;
  ASSERT_EQ(videotest::WriteClip(clip, def), "");
  engine::VideoSystem videos(world);
  engine::GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::ui::Canvas>();
  canvas->AddComponent<engine::ui::RectTransform>();
  engine::GameObject* promo = world.CreateObject("Promo");
  promo->transform().SetParent(&canvas->transform());
  // Stretches over the whole canvas, so the sample points used below fall on the image.
  promo->AddComponent<engine::ui::RectTransform>()->Stretch();
  auto* image = promo->AddComponent<engine::ui::Image>();
  // White leaves the video's colours untinted and is also what shows when there is no picture.
  image->color = {1, 1, 1, 1};
  auto* player = promo->AddComponent<engine::VideoPlayer>();
  // Scales the 0 to 1 colour to 0 to 255 and allows a difference below 40 per channel, since a
  // picture that went through a video file comes back close but not exact.
  auto near = [](engine::ui::Color c, videotest::Rgb want) {
    return std::fabs(c.r * 255 - want.r) < 40 && std::fabs(c.g * 255 - want.g) < 40 &&
           std::fabs(c.b * 255 - want.b) < 40;
  };
  engine::RgbaImage shot;
  auto render = [&] {
    renderer->Render(world);
    return renderer->ReadPixels(shot);
  };

  // No picture yet: the image itself shows.
  world.Step(1);
  ASSERT_TRUE(render());
  EXPECT_TRUE(near(Pixel(shot, 0.5f, 0.25f), {255, 255, 255}));
  EXPECT_EQ(renderer->stats().videoUploads, 0);

  // Open shows the first picture, top half at the top of the screen.
  ASSERT_TRUE(player->Open(clip));
  world.Step(1);
  ASSERT_TRUE(render());
  EXPECT_TRUE(near(Pixel(shot, 0.5f, 0.25f), videotest::PictureColour(0)));
  // The lower half is the inverse of the upper one, so a picture drawn upside down would fail both
  // checks.
  EXPECT_TRUE(near(Pixel(shot, 0.5f, 0.75f), videotest::Inverse(videotest::PictureColour(0))));
  // The counter covers the latest render only: 1 when the new picture is sent, then 0 when the
  // same picture is drawn again.
  EXPECT_EQ(renderer->stats().videoUploads, 1);
  ASSERT_TRUE(render());  // the same picture again: nothing sent
  EXPECT_EQ(renderer->stats().videoUploads, 0);

  // Playing on brings the next picture.
  player->Play();
  // Nine steps of 1/60 s make 0.15 s, halfway through the second picture, which runs from 0.1 to
  // 0.2. Small timing differences therefore cannot move the result to a neighbouring picture.
  world.Step(9, 1.0f / 60);
  ASSERT_NEAR(player->CurrentFrame().time, 0.1, 1e-6);
  ASSERT_TRUE(render());
  EXPECT_TRUE(near(Pixel(shot, 0.5f, 0.25f), videotest::PictureColour(1)));
  EXPECT_EQ(renderer->stats().videoUploads, 1);

  // Closed: back to the image.
  player->Close();
  world.Step(1);
  ASSERT_TRUE(render());
  EXPECT_TRUE(near(Pixel(shot, 0.5f, 0.25f), {255, 255, 255}));
}

TEST_F(GlRendererTest, QualityChangeTakesEffectOnTheNextFrame) {
  // Turns shadows on for the suns already in the world, so that the quality level alone decides
  // whether they are drawn.
  for (engine::DirectionalLight* sun : world.FindObjectsOfType<engine::DirectionalLight>())
    sun->shadows = true;
  auto* crate = world.CreateObject("Crate")->AddComponent<engine::MeshRenderer>();
  crate->transform().SetPosition({0, 1, 0});
  engine::Event<int32_t> changed;
  engine::GraphicsQualityFollower quality(*renderer, 2, changed);
  world.Step(1);
  renderer->Render(world);
  EXPECT_GT(renderer->stats().shadowDrawCalls, 0);
  changed.Invoke(0);
  // There is no step between the change and the render, so the new settings must be read when the
  // frame is drawn.
  renderer->Render(world);
  EXPECT_EQ(renderer->stats().shadowDrawCalls, 0);
  changed.Invoke(2);
  renderer->Render(world);
  EXPECT_GT(renderer->stats().shadowDrawCalls, 0);
}

TEST_F(GlRendererTest, SameMeshesDrawInOneCallEachWithTheirOwnColours) {
  // Colours the props through emission, because the fixture turns ambient light off and they
  // should show their own colour without a lamp.
  auto add = [&](engine::MeshKind kind, Vec3 at, Vec3 glow) {
    auto* m = world.CreateObject("Prop")->AddComponent<engine::MeshRenderer>();
    m->mesh = kind;
    m->transform().SetPosition(at);
    m->emissive = glow;
    return m;
  };
  // The sphere is created between the two boxes, so drawing in two calls requires sorting by mesh
  // and not just merging neighbours. The three colours differ, so data taken from the wrong
  // instance would show.
  add(engine::MeshKind::Box, {-3, 0.5f, 0}, {1, 0, 0});
  add(engine::MeshKind::Sphere, {0, 0.5f, 0}, {0, 0, 1});
  add(engine::MeshKind::Box, {3, 0.5f, 0}, {0, 1, 0});
  for (int i = 0; i < 40; ++i)  // under the floor: inside the frustum, hidden by the floor
    add(i % 2 ? engine::MeshKind::Box : engine::MeshKind::Sphere,
        {static_cast<float>(i % 8) - 4, -2, static_cast<float>(i / 8) - 2}, {1, 1, 1});
  world.Step(1);
  renderer->Render(world);
  engine::RgbaImage shot;
  ASSERT_TRUE(renderer->ReadPixels(shot));
  // Three coloured props, 40 hidden ones and the floor make 44. The hidden ones count as visible
  // because culling looks at the frustum and not at what covers what.
  EXPECT_EQ(renderer->stats().visible, 44);
  // The floor, two coloured boxes and 20 hidden ones share one call; the blue sphere and 20 hidden
  // ones share the other.
  EXPECT_EQ(renderer->stats().sceneDrawCalls, 2);  // every box, then every sphere
  struct Case {
    const char* name;
    float x;
    videotest::Rgb want;
  };
  const Case cases[] = {
      {"red box on the left", 0.2f, {255, 0, 0}},
      {"blue sphere in the middle (second batch)", 0.5f, {0, 0, 255}},
      {"green box on the right", 0.8f, {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ui::Color p = Pixel(shot, c.x, 0.5f);
    EXPECT_NEAR(p.r * 255, c.want.r, 30);
    EXPECT_NEAR(p.g * 255, c.want.g, 30);
    EXPECT_NEAR(p.b * 255, c.want.b, 30);
  }
}

TEST_F(GlRendererTest, ResizedToPortraitTheUiFollows) {
  // The window is taken from SDL's current GL context, because the test needs the real window to
  // resize.
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  engine::RenderSystem system(world, *renderer);
  auto* canvas = world.CreateObject("Menu")->AddComponent<engine::ui::Canvas>();
  canvas->gameObject().AddComponent<engine::ui::RectTransform>();
  // The size event is queued by hand after the window is resized. It has to be pumped before the
  // step, because during the step the render system reads the new size, turns the canvases and
  // draws.
  auto resize = [&](int w, int h) {
    SDL_SetWindowSize(window, w, h);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&e);
    renderer->PumpEvents(world);
    world.Step(1);
  };
  resize(180, 320);
  EXPECT_EQ(renderer->screenSize(), (engine::Vec2{180, 320}));
  EXPECT_EQ(canvas->referenceResolution, (engine::Vec2{1080, 1920}));
  engine::RgbaImage shot;
  // No render call is needed here: the step inside resize has already drawn a frame at the new
  // size.
  ASSERT_TRUE(renderer->ReadPixels(shot));
  EXPECT_EQ(shot.width, 180);
  EXPECT_EQ(shot.height, 320);
  resize(320, 180);
  EXPECT_EQ(canvas->referenceResolution, (engine::Vec2{1920, 1080}));
}
