// Cameras in scene layouts: the fields they read and the values they refuse.
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/world.h>
#include <gtest/gtest.h>

namespace {

using engine::Camera;
using engine::json::Json;

struct CameraLayoutTest : ::testing::Test {
  // The world member is fully built before this body runs. The component types must be registered
  // before Build parses an entry that names one.
  CameraLayoutTest() {
    engine::RegisterCoreComponentTypes();
    world.MakeCurrent();
  }
  // Wraps one component entry in a single-object layout. The world owns the camera; null means the
  // object or its camera could not be made.
  Camera* Build(const std::string& entry) {
    engine::GameObject* o = engine::Instantiate(
        world, Json::parse(R"({"name": "Eye", "components": [)" + entry + "]}"));
    return o ? o->GetComponent<Camera>() : nullptr;
  }
  engine::World world;
};

TEST_F(CameraLayoutTest, ReadsItsFieldsAndRefusesOnesItCannotDrawWith) {
  struct Case {
    const char* name;
    const char* entry;
    const char* warning;  // null: none
    float fieldOfView, nearClipPlane, farClipPlane, depth;
  };
  // A refused value falls back to its default alone: field of view 0 becomes 60 while depth 3 is
  // kept. The far plane is judged against the near plane just read, so near 2 stays and far 1
  // returns to 1000.
  const Case cases[] = {
      {"all set",
       R"({"type": "Camera", "fieldOfView": 45, "nearClipPlane": 0.05, "farClipPlane": 250,
           "depth": -1})",
       nullptr, 45, 0.05f, 250, -1},
      {"defaults", R"({"type": "Camera"})", nullptr, 60, 0.3f, 1000, 0},
      {"field of view too wide", R"({"type": "Camera", "fieldOfView": 200})", "fieldOfView", 60,
       0.3f, 1000, 0},
      {"field of view zero", R"({"type": "Camera", "fieldOfView": 0, "depth": 3})", "fieldOfView",
       60, 0.3f, 1000, 3},
      {"near plane behind the eye", R"({"type": "Camera", "nearClipPlane": -1})", "nearClipPlane",
       60, 0.3f, 1000, 0},
      {"far plane before the near one",
       R"({"type": "Camera", "nearClipPlane": 2, "farClipPlane": 1})", "farClipPlane", 60, 2, 1000,
       0},
      {"wrong type", R"({"type": "Camera", "fieldOfView": "wide"})", "fieldOfView", 60, 0.3f, 1000,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, opened before Build, sees the warnings of this entry and none
    // from earlier ones.
    engine::LogCapture log;
    Camera* camera = Build(c.entry);
    // Even an entry with a refused field still yields a camera.
    ASSERT_NE(camera, nullptr);
    if (c.warning)
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning));
    else
      EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    EXPECT_FLOAT_EQ(camera->fieldOfView, c.fieldOfView);
    EXPECT_FLOAT_EQ(camera->nearClipPlane, c.nearClipPlane);
    EXPECT_FLOAT_EQ(camera->farClipPlane, c.farClipPlane);
    EXPECT_FLOAT_EQ(camera->depth, c.depth);
  }
}

}  // namespace
