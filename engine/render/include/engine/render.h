#pragma once
// The renderer: scene components (mesh, humanoid, line, light), the Renderer interface with a
// window implementation on SDL2 + OpenGL 3.3 core (shaders kept GLES 3.0-compatible) and a null
// one for headless runs, frame pacing, and DressScene for scenes built without art.
//
// A frame: the app pumps the renderer's events (window, focus, keys, pointers) before
// World::Frame; the RenderSystem draws in PostLateUpdate: the active camera's view of every live
// renderer inside its frustum, with one directional light and its shadow map, fog, then the UI
// model's draw list and the on-screen touch controls on top. An image whose object has a
// VideoPlayer showing a picture draws that picture instead of its sprite.
//
// Sections: scene components · settings and statistics · the renderer · frame pacing · scene
// dressing.
#include <engine/event.h>
#include <engine/render/mesh.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class SdlInputSource;
class Renderer;

// ---------------------------------------------------------------- scene components

namespace detail {
/// Keeps the live components of type T in a list the renderer walks each frame instead of
/// searching every object: added when one becomes live, removed when it stops or goes.
template <class T>
class LiveListed : public Component {
 public:
  ~LiveListed() override { SetListed(false); }
  void OnEnable() override { SetListed(true); }
  void OnDisable() override { SetListed(false); }
  /// Every world's live ones, in the order they became live.
  static const std::vector<LiveListed*>& Live() { return list_; }

 private:
  // Base pointers, so the destructor never casts to a type that is already gone.
  void SetListed(bool on) {
    auto it = std::find(list_.begin(), list_.end(), this);
    if (on && it == list_.end()) list_.push_back(this);
    if (!on && it != list_.end()) list_.erase(it);
  }
  static inline std::vector<LiveListed*> list_;
};
}  // namespace detail

/// A procedural mesh on its object. `size` is in metres before the object's scale: a box's
/// edges; a plane's x and z; the diameter (x, z) and height (y) of a cylinder, capsule or sphere
/// (a capsule keeps round caps, so it takes the larger of x and z as its diameter); the box a
/// prop (CellBars, Bed, ... Arrow) fills, built at that size to the centimetre.
///
/// In a layout: {"type": "MeshRenderer", "mesh": "CellBars", "size": [2, 2.5, 0.1],
/// "center": [0, 1.25, 0], "rotation": [0, 90, 0], "color": [r, g, b, a],
/// "emissive": [r, g, b], "texture": "Generated/Metal", "textureScale": [2, 2],
/// "castShadows": false}; every key is optional.
class MeshRenderer : public detail::LiveListed<MeshRenderer> {
 public:
  MeshKind mesh = MeshKind::Box;
  Vec3 size{1, 1, 1};
  Vec3 center{};         // offset in the object's local space
  Quat localRotation{};  // turn in the object's local space (a capsule lying along x or z)
  ui::Color color{0.7f, 0.7f, 0.7f, 1};  // alpha below 1 draws blended, after opaque things
  Vec3 emissive{};                       // light of its own, added to the lit colour
  bool castShadows = true;
  /// Tints `color`: a PNG resource path ("Prison/Textures/Brick"), or a texture made in code
  /// ("Generated/Concrete", "Generated/Tiles", "Generated/Metal", "Generated/Checker"); empty
  /// for none. One that cannot be read draws as a checker, with one warning naming it.
  std::string texture;
  Vec2 textureScale{1, 1};  // repeats of the texture across each face
};

/// A humanoid body on the animator's skeleton of its object (or, without an animator, on bones
/// found by name below it), one draw per character.
class HumanoidRenderer : public detail::LiveListed<HumanoidRenderer> {
 public:
  ui::Color clothes{0.93f, 0.45f, 0.12f, 1};  // an inmate's jumpsuit
  ui::Color skin{0.86f, 0.66f, 0.52f, 1};
  ui::Color trim{0.18f, 0.14f, 0.12f, 1};  // hair and shoes
  Vec3 emissive{};                         // added light; a HitFlash writes it while it lasts
  bool castShadows = true;
};

/// A ribbon through two or more points, facing the camera (the guidance path line).
class LineRenderer : public detail::LiveListed<LineRenderer> {
 public:
  bool useWorldSpace = true;  // else the points are in the object's local space
  float width = 0.1f;         // metres
  ui::Color color{0.2f, 0.9f, 0.4f, 1};

  void SetPositions(std::span<const Vec3> points) { points_.assign(points.begin(), points.end()); }
  void SetPosition(size_t index, const Vec3& p);  // out of range: a warning, nothing changes
  /// Grows with copies of the last point or shrinks; negative counts are taken as 0.
  void SetPositionCount(int count);
  int positionCount() const { return static_cast<int>(points_.size()); }
  const std::vector<Vec3>& positions() const { return points_; }

 private:
  std::vector<Vec3> points_;
};

/// The sun: shines along its object's forward (+z). The first live one lights the scene; with
/// none the renderer's default sun does.
class DirectionalLight : public detail::LiveListed<DirectionalLight> {
 public:
  Vec3 color{1, 0.96f, 0.9f};
  float intensity = 1;
  bool shadows = true;
};

/// A light around a point that fades to nothing at `range` (alarm lamps, cell lights). The
/// kPointLightsPerFrame nearest the eye that are live light the frame.
class PointLight : public detail::LiveListed<PointLight> {
 public:
  Vec3 color{1, 0.9f, 0.75f};
  float intensity = 1;
  float range = 8;  // metres, > 0
};
inline constexpr int kPointLightsPerFrame = 4;

/// Makes MeshRenderer, PointLight and (unless already known) LineRenderer available to layouts
/// and prefabs by name. Bad values are warned about, naming the key, and the default is kept.
void RegisterRenderComponentTypes();

// ---------------------------------------------------------------- settings and statistics

struct RenderSettings {
  bool fog = true;
  float fogStart = 25;                      // metres from the eye where fog begins
  float fogEnd = 90;                        // and where it hides everything
  Vec3 ambientSky{0.42f, 0.45f, 0.52f};     // light from above on unlit sides
  Vec3 ambientGround{0.24f, 0.22f, 0.2f};   // and from below
  Vec3 sunDirection{-0.45f, -0.8f, 0.35f};  // the default sun's travel, when no light is live
  bool shadows = true;
  int shadowResolution = 2048;  // texels per side, 256..8192
  float shadowDistance = 40;    // metres around the eye that cast and receive shadows
  float renderScale = 1;  // of the window's pixels the 3-D scene draws at, 0.25..1; UI stays sharp
  int antiAliasing = 0;   // multisamples of the scene: 0 (off), 2, 4, 8 (capped by the GL)
  bool showTouchControls = false;
  bool showFrameTime = false;  // the frame-time overlay (--fps)
};

/// What one graphics quality level sets.
struct GraphicsQuality {
  bool shadows = true;
  int shadowResolution = 2048;
  float renderScale = 1;
  int antiAliasing = 0;
};
inline constexpr int kGraphicsQualityLevels = 3;  // 0 low, 1 medium, 2 high
/// The settings of a level; a level out of range warns and gives the nearest one.
GraphicsQuality GraphicsQualityLevel(int level);
/// Applies a level's settings at once (the next frame draws with them).
void ApplyGraphicsQuality(RenderSettings& settings, const GraphicsQuality& quality);

/// Keeps a renderer at the graphics quality level chosen elsewhere (the settings panel): applies
/// `startLevel` now and each level `changed` raises at once, so the next frame draws with it. A
/// `pinned` level (--quality) wins for the follower's life. `renderer` and `changed` must outlive
/// it; it unsubscribes when destroyed.
class GraphicsQualityFollower {
 public:
  GraphicsQualityFollower(Renderer& renderer, int startLevel, Event<int32_t>& changed,
                          std::optional<int> pinned = std::nullopt);
  ~GraphicsQualityFollower();
  GraphicsQualityFollower(const GraphicsQualityFollower&) = delete;
  GraphicsQualityFollower& operator=(const GraphicsQualityFollower&) = delete;
  /// The level the renderer draws at now.
  int level() const { return level_; }

 private:
  void Apply(int level);
  Renderer* renderer_;
  Event<int32_t>* changed_;
  SubscriptionId subscription_ = 0;
  std::optional<int> pinned_;
  int level_ = 0;
};

struct FrameStats {
  int drawCalls = 0;  // every draw of the frame: shadow, scene and UI
  int shadowDrawCalls = 0;
  int sceneDrawCalls = 0;
  int uiDrawCalls = 0;
  int videoUploads = 0;  // video pictures sent to the GPU (only when a player shows a new one)
  int visible = 0;       // renderers inside the frustum
  int culled = 0;        // renderers left out by the frustum test
  int64_t triangles = 0;
};

/// An image in memory, rows from the top, 4 bytes per pixel.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

/// Writes a PNG; false with a log line naming the file when it cannot.
bool WritePng(const std::filesystem::path& file, const RgbaImage& image);

// ---------------------------------------------------------------- the renderer

struct WindowDef {
  std::string title = "Prison Escape";
  int width = 1280, height = 720;
  bool resizable = true;
  bool hidden = false;  // benchmarks and tests: draw without showing the window
  bool vsync = true;
  bool mouseActsAsTouch = false;  // --touch: the left button is a finger on the touch controls
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  /// True for the null renderer, which draws nothing.
  virtual bool isNull() const = 0;
  /// Drawable size in pixels.
  virtual Vec2 screenSize() const = 0;
  /// Reads window and device events: resizes, focus and minimise changes become the world's
  /// pause / focus notifications, closing the window asks the world to quit, pointers go to the
  /// UI's event system and the rest to `input` (set with SetInputSource) when given.
  virtual void PumpEvents(World& world) = 0;
  /// Draws the world and presents the frame; nothing while the window is minimised.
  virtual void Render(World& world) = 0;
  /// The last rendered frame; false when there is none.
  virtual bool ReadPixels(RgbaImage& out) = 0;
  /// Closes the window as its close button does (scripted runs): a window reads it at the next
  /// PumpEvents; without one the quit is asked for at once.
  virtual void PostClose(World& world);

  /// The source keys, mouse, gamepad and fingers are handed to; owned by the input system and
  /// alive as long as this renderer.
  void SetInputSource(SdlInputSource* source) { input_ = source; }
  bool minimized() const { return minimized_; }
  bool closeRequested() const { return closeRequested_; }
  const FrameStats& stats() const { return stats_; }
  RenderSettings settings;

 protected:
  SdlInputSource* input_ = nullptr;
  bool minimized_ = false;
  bool closeRequested_ = false;
  FrameStats stats_;
};

/// What the window tells the app, as the app's notifications see it.
enum class WindowEvent : uint8_t { FocusLost, FocusGained, Minimized, Restored, Closed };
/// Raises the world's notifications for a window event: focus changes become
/// SendApplicationFocus, minimising and restoring become SendApplicationPause (once each way;
/// `minimized` carries the window's state between calls), closing asks the world to quit.
void RaiseWindowEvent(World& world, WindowEvent event, bool& minimized);

/// Draws nothing; screenSize is what it was given. For --headless and as the fallback.
std::unique_ptr<Renderer> CreateNullRenderer(Vec2 screenPixels = {1280, 720});
/// Opens a window with an OpenGL 3.3 core context. Null, with an error line saying why, when
/// there is no display, no context or too old a GL; the caller then goes headless.
std::unique_ptr<Renderer> CreateGlRenderer(const WindowDef& def);

/// Turns the reference resolution of every live root canvas that scales with the screen to the
/// screen's orientation (1920x1080 becomes 1080x1920 on a portrait screen and back), so a
/// rotated window lays its UI out against a reference of its own shape. Returns how many
/// canvases changed; square references and constant-pixel canvases are left alone.
int MatchCanvasOrientation(World& world, Vec2 screenPixels);

/// Draws through a renderer in PostLateUpdate. Create after the World; destroy first.
class RenderSystem final : public WorldSystem {
 public:
  RenderSystem(World& world, Renderer& renderer);
  ~RenderSystem() override;
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;
  /// Dress the scene (DressScene) whenever objects were added since the last frame.
  bool autoDress = false;
  /// Raised before drawing when the screen turns between landscape and portrait (not for the
  /// first frame); canvases are already matched (MatchCanvasOrientation), so a listener only
  /// needs to swap in UI built for the other orientation.
  Event<ui::UiOrientation> orientationChanged;
  void PostLateUpdate(World& world) override;

 private:
  World* world_;
  Renderer* renderer_;
  size_t dressedCount_ = 0;
  size_t matchedCount_ = 0;
  std::optional<ui::UiOrientation> orientation_;
};

// ---------------------------------------------------------------- frame pacing

/// Keeps frames at most `targetFrameRate` per second by sleeping out the rest of each frame.
class FramePacer {
 public:
  explicit FramePacer(int targetFrameRate = 60);
  int targetFrameRate;  // <= 0: no limit
  /// Sleeps until the next frame is due; returns the real seconds since the previous call
  /// (capped at 0.25 s so a stall does not jolt the simulation).
  float Wait();

 private:
  int64_t last_ = 0;  // steady-clock nanoseconds
};

// ---------------------------------------------------------------- scene dressing

/// Gives every object that has a non-trigger collider and no renderer a MeshRenderer of the
/// collider's shape, and every object with an Animator a HumanoidRenderer coloured by the
/// character's tag (player, guard, inmate), except a gun's (at or below an object tagged
/// "Weapon"). Colliders on a character's bones are left bare.
/// Running it again only dresses what is new.
void DressScene(World& world);

}  // namespace engine
