// Physics components and a camera built from scene layouts: the values they carry, the body
// they make, and what bad entries say.
#include <engine/camera.h>
#include <engine/prefab.h>

#include "engine/physics/physics_fixture.h"

namespace physicstest {
namespace {

using engine::GameObject;
using engine::json::Json;

// Loads JSON layouts into the fixture's world, reads the built components back, then steps the
// simulation to see that they work as bodies. The constructor registers the component types before
// any layout is loaded. Build takes a whole layout of objects, while the table test instantiates
// one small object per entry. Both tests start capturing the log before they build, because the
// warnings they look for are raised during loading. The world itself comes from the Scene base,
// which makes it current before this constructor's body runs.
class LayoutTest : public PhysicsTest {
 protected:
  LayoutTest() {
    engine::RegisterPhysicsComponentTypes();
    engine::RegisterCoreComponentTypes();
  }
  // Hands back only the object named Crate; anything else in the layout, such as Rock, has to be
  // fetched with world.Find.
  GameObject* Build(const char* text) {
    engine::BuildLayout(world, Json::parse(text));
    return world.Find("Crate");
  }
};

TEST_F(LayoutTest, ABodyWithTwoCollidersAndACameraFallsAndLands) {
  engine::LogCapture log;
  // The numbers fix where things come to rest. The ground box is 1 high and centred at -0.5, so
  // its top is at y 0. The crate's box is centred 0.5 above the crate's origin and is 1 high, so
  // its bottom face is level with that origin. The trigger capsule lies along X and spans 1.0 to
  // 1.4 above the origin, over the box.
  GameObject* crate = Build(R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Crate", "position": [0, 3, 0], "layer": 9, "components": [
      {"type": "Rigidbody", "mass": 2.5, "drag": 0.1, "angularDrag": 0.2, "useGravity": true,
       "isKinematic": false, "constraints": ["FreezeRotationX", "FreezeRotationZ"]},
      {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 1, 1],
       "material": {"dynamicFriction": 0.3, "staticFriction": 0.35, "bounciness": 0,
                    "frictionCombine": "Minimum", "bounceCombine": "Maximum"}},
      {"type": "CapsuleCollider", "center": [0, 1.2, 0], "radius": 0.2, "height": 1.2,
       "direction": "X", "isTrigger": true}],
     "children": [{"name": "Eye", "tag": "MainCamera", "position": [0, 2, -3], "components": [
       {"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.1, "farClipPlane": 300,
        "depth": 2}]}]},
    {"name": "Rock", "position": [3, 1, 0], "components": [
      {"type": "SphereCollider", "radius": 0.75, "material": {"bounciness": 0.5}},
      {"type": "MeshCollider", "vertices": [[-1, 0, -1], [1, 0, -1], [0, 0, 1]],
       "triangles": [0, 2, 1]}]}]})");
  // Unknown keys and refused values raise warnings, as the table test below shows, so this has to
  // stay empty for a well-formed layout.
  EXPECT_TRUE(log.Texts(engine::LogLevel::Warning).empty());
  ASSERT_NE(crate, nullptr);
  auto* body = crate->GetComponent<engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->mass(), 2.5f);
  EXPECT_FLOAT_EQ(body->drag(), 0.1f);
  EXPECT_FLOAT_EQ(body->angularDrag(), 0.2f);
  EXPECT_TRUE(body->useGravity());
  EXPECT_FALSE(body->isKinematic());
  // The list of names is folded into one bit mask, so both flags must be present and no others.
  EXPECT_EQ(body->constraints(), engine::RigidbodyConstraints::FreezeRotationX |
                                     engine::RigidbodyConstraints::FreezeRotationZ);
  auto* box = crate->GetComponent<engine::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->center(), (Vec3{0, 0.5f, 0}));
  EXPECT_EQ(box->size(), (Vec3{1, 1, 1}));
  EXPECT_FALSE(box->isTrigger());
  // Positional order matters here: dynamic friction comes before static friction, and the friction
  // combine mode before the bounce one. The two frictions differ (0.3 and 0.35) so that a swap
  // would fail.
  const engine::PhysicMaterial material{0.3f, 0.35f, 0, engine::PhysicMaterialCombine::Minimum,
                                        engine::PhysicMaterialCombine::Maximum};
  EXPECT_EQ(box->material(), material);
  auto* capsule = crate->GetComponent<engine::CapsuleCollider>();
  ASSERT_NE(capsule, nullptr);
  // Directions are stored as an axis index. "X" gives 0, which differs from the 1 a capsule keeps
  // when its direction is refused, so this shows that the string was read.
  EXPECT_EQ(capsule->direction(), 0);
  EXPECT_FLOAT_EQ(capsule->radius(), 0.2f);
  EXPECT_FLOAT_EQ(capsule->height(), 1.2f);
  EXPECT_TRUE(capsule->isTrigger());
  GameObject* rock = world.Find("Rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_FLOAT_EQ(rock->GetComponent<engine::SphereCollider>()->radius(), 0.75f);
  EXPECT_FLOAT_EQ(rock->GetComponent<engine::SphereCollider>()->material().bounciness, 0.5f);
  // Counts indices, not triangles: one triangle makes 3.
  EXPECT_EQ(rock->GetComponent<engine::MeshCollider>()->indices().size(), 3u);
  // The only camera sits on a child of Crate, so this also needs nested children to be built with
  // their components.
  engine::Camera* eye = engine::Camera::main();
  ASSERT_NE(eye, nullptr);
  EXPECT_FLOAT_EQ(eye->fieldOfView, 50);
  EXPECT_FLOAT_EQ(eye->nearClipPlane, 0.1f);
  EXPECT_FLOAT_EQ(eye->farClipPlane, 300);
  EXPECT_FLOAT_EQ(eye->depth, 2);

  // The box part lands on the ground (the trigger rides along without holding it up), and the
  // camera below the body comes down with it.
  Steps(150);
  // After 150 steps of 0.02 s, 3 s in all, the origin rests at ground level. Had the box's centre
  // offset been lost, the crate would have stopped at about 0.5.
  EXPECT_NEAR(crate->transform().position().y, 0, 0.03f);
  EXPECT_NEAR(body->velocity().y, 0, 0.05f);
  // The capsule has no body of its own; it shares the one on its object with the box.
  EXPECT_EQ(capsule->attachedRigidbody(), body);
  // The eye keeps its local height of 2 above the crate, so it goes from world y 5 at the start to
  // 2.
  EXPECT_NEAR(eye->transform().position().y, 2, 0.03f);
  engine::RaycastHit hit;
  // Bit 9 is the crate's layer, which leaves the ground out. Triggers must be ignored, or the ray
  // would meet the capsule at about 1.4 before the box's top at 1.
  ASSERT_TRUE(physics().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10, 1u << 9,
                                engine::QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.collider, box);
  EXPECT_NEAR(hit.point.y, 1, 0.03f);
}

TEST_F(LayoutTest, BadEntriesWarnNamingWhatWasWrongAndKeepSafeValues) {
  struct Case {
    const char* name;
    const char* component;  // one entry
    const char* warning;
    // Most of these lambdas capture the helpers below by reference, which a plain function pointer
    // could not hold.
    std::function<bool(GameObject&)> kept;  // the value that stayed
  };
  auto sphere = [](GameObject& o) { return o.GetComponent<engine::SphereCollider>(); };
  auto rigidbody = [](GameObject& o) { return o.GetComponent<engine::Rigidbody>(); };
  auto capsule = [](GameObject& o) { return o.GetComponent<engine::CapsuleCollider>(); };
  // Each entry has one fault, and the expected value is what the component holds once that part is
  // refused. Sound keys beside a bad one still apply: the zero mass stays at 1 while drag becomes
  // 2, and "radious" is skipped while radius becomes 1.
  const Case cases[] = {
      {"radius of the wrong type", R"({"type": "SphereCollider", "radius": "big"})",
       "key 'radius' holds string, expected a number",
       [&](GameObject& o) { return sphere(o)->radius() == 0.5f; }},
      {"negative radius", R"({"type": "SphereCollider", "radius": -1})", "radius",
       [&](GameObject& o) { return sphere(o)->radius() == 0.5f; }},
      {"misspelt key", R"({"type": "SphereCollider", "radious": 2, "radius": 1})",
       "key 'radious' is not a SphereCollider field",
       [&](GameObject& o) { return sphere(o)->radius() == 1; }},
      {"short size", R"({"type": "BoxCollider", "size": [1, 2]})", "key 'size' is not a list",
       [](GameObject& o) {
         // A list of two is refused whole; its 1 and 2 are not copied into the first two axes.
         return o.GetComponent<engine::BoxCollider>()->size() == Vec3{1, 1, 1};
       }},
      {"zero mass", R"({"type": "Rigidbody", "mass": 0, "drag": 2})", "mass must be",
       [&](GameObject& o) { return rigidbody(o)->mass() == 1 && rigidbody(o)->drag() == 2; }},
      {"unknown constraint", R"({"type": "Rigidbody", "constraints": ["FreezeSideways"]})",
       "'FreezeSideways', which is not a constraint",
       [&](GameObject& o) {
         return rigidbody(o)->constraints() == engine::RigidbodyConstraints::None;
       }},
      {"constraint bits out of range", R"({"type": "Rigidbody", "constraints": 1})",
       "not constraints",
       [&](GameObject& o) {
         return rigidbody(o)->constraints() == engine::RigidbodyConstraints::None;
       }},
      {"unknown direction", R"({"type": "CapsuleCollider", "direction": "W"})",
       "'W', which is not one of X, Y, Z",
       [&](GameObject& o) { return capsule(o)->direction() == 1; }},
      {"direction out of range", R"({"type": "CapsuleCollider", "direction": 3})",
       "key 'direction' is not one of",
       [&](GameObject& o) { return capsule(o)->direction() == 1; }},
      {"bounciness above 1", R"({"type": "SphereCollider", "material": {"bounciness": 2}})",
       "refused a material",
       [&](GameObject& o) { return sphere(o)->material() == engine::PhysicMaterial{}; }},
      {"unknown combine mode",
       R"({"type": "SphereCollider", "material": {"frictionCombine": "Sum", "bounciness": 0.5}})",
       "'Sum', which is not one of Average",
       [&](GameObject& o) { return sphere(o)->material().bounciness == 0.5f; }},
      {"material not an object", R"({"type": "SphereCollider", "material": 0.5})",
       "key 'material' is not an object",
       [&](GameObject& o) { return sphere(o)->material() == engine::PhysicMaterial{}; }},
      {"mesh index out of range",
       R"({"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]],
           "triangles": [0, 1, 7]})",
       "out of range",
       [](GameObject& o) { return o.GetComponent<engine::MeshCollider>()->indices().empty(); }},
      {"mesh without vertices", R"({"type": "MeshCollider", "triangles": [0, 1, 2]})",
       "key 'vertices'",
       [](GameObject& o) { return o.GetComponent<engine::MeshCollider>()->indices().empty(); }},
      {"mesh as a trigger", R"({"type": "MeshCollider", "isTrigger": true})", "cannot be a trigger",
       [](GameObject& o) { return !o.GetComponent<engine::MeshCollider>()->isTrigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so a warning from an earlier entry cannot satisfy a later one.
    engine::LogCapture log;
    const std::string text =
        std::string(R"({"name": "Crate", "components": [)") + c.component + "]}";
    GameObject* o = engine::Instantiate(world, Json::parse(text));
    ASSERT_NE(o, nullptr);
    // On a mismatch the first warning is printed, after an emptiness check that keeps the [0] in
    // range.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning))
        << (log.Texts(engine::LogLevel::Warning).empty() ? "no warning"
                                                         : log.Texts(engine::LogLevel::Warning)[0]);
    EXPECT_TRUE(c.kept(*o));
    Steps(1);  // and the simulation takes what was built
    // The world is shared by all cases, so each Crate is removed before the next one is built.
    world.DestroyImmediate(o);
  }
}

}  // namespace
}  // namespace physicstest
