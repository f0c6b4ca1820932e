/*
 * Drives the end of each frame and the display policy around a Renderer. RenderSystem adds itself
 * to the world, and its late update dresses the scene, fits canvas reference sizes to the screen's
 * orientation and only then renders, so the drawing sees both changes. Quality levels pass from an
 * index through a clamped table into the renderer's settings, at start and again when the change
 * event fires. Window events become focus, pause and quit on the world, with the caller's
 * minimized flag filtering out repeats.
 */
#include <engine/log.h>
#include <engine/render.h>

#include <algorithm>
#include <chrono>
#include <thread>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {

void LineRenderer::SetPosition(size_t index, const Vec3& p) {
  if (index >= points_.size()) {
    LogWarning("LineRenderer on '" + gameObject().name() + "': position " + std::to_string(index) +
               " is out of range (count " + std::to_string(points_.size()) + "); ignored");
    return;
  }
  points_[index] = p;
}

// Growing repeats the last point, so the new segments have no length until SetPosition moves them:
// {A, B} grown to 4 becomes {A, B, B, B}. An empty line is filled with the default Vec3, and a
// negative count empties the line.
void LineRenderer::SetPositionCount(int count) {
  size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  points_.resize(n, points_.empty() ? Vec3{} : points_.back());
}

bool WritePng(const std::filesystem::path& file, const RgbaImage& image) {
  // stb gets only a pointer and the dimensions, so a short buffer must be stopped here or it would
  // be read past its end. A 2x2 image needs exactly 16 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
    LogError("Cannot write '" + file.string() + "': the image is empty or its size is wrong");
    return false;
  }
  if (!stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.pixels.data(),
                      image.width * 4)) {
    LogError("Cannot write '" + file.string() + "': the file could not be created");
    return false;
  }
  return true;
}

GraphicsQuality GraphicsQualityLevel(int level) {
  if (level < 0 || level >= kGraphicsQualityLevels) {
    int nearest = std::clamp(level, 0, kGraphicsQualityLevels - 1);
    LogWarning("Graphics quality " + std::to_string(level) + " does not exist; using " +
               std::to_string(nearest));
    level = nearest;
  }
  // Low drops shadows and draws the scene at three quarters; high adds 4x anti-aliasing.
  static constexpr GraphicsQuality kLevels[kGraphicsQualityLevels] = {
      {false, 1024, 0.75f, 0},
      {true, 1024, 1, 0},
      {true, 2048, 1, 4},
  };
  return kLevels[level];
}

void ApplyGraphicsQuality(RenderSettings& s, const GraphicsQuality& q) {
  s.shadows = q.shadows;
  s.shadowResolution = q.shadowResolution;
  s.renderScale = q.renderScale;
  s.antiAliasing = q.antiAliasing;
}

GraphicsQualityFollower::GraphicsQualityFollower(Renderer& renderer, int startLevel,
                                                 Event<int32_t>& changed, std::optional<int> pinned)
    : renderer_(&renderer), changed_(&changed), pinned_(pinned) {
  // A pinned level beats the start level here, and the handler below then ignores later choices
  // apart from logging them.
  Apply(pinned ? *pinned : startLevel);
  // The handler captures `this`, so the destructor has to unsubscribe it, and the event must
  // outlive the follower.
  subscription_ = changed.Subscribe([this](int32_t level) {
    if (pinned_) {
      LogInfo("Graphics quality " + std::to_string(level) + " chosen; the run keeps level " +
              std::to_string(*pinned_) + " from the command line");
      return;
    }
    Apply(level);
  });
}

GraphicsQualityFollower::~GraphicsQualityFollower() {
  changed_->Unsubscribe(subscription_);
}

// The stored level is clamped, but the lookup gets the raw number so that its warning can name the
// level that was asked for.
void GraphicsQualityFollower::Apply(int level) {
  level_ = std::clamp(level, 0, kGraphicsQualityLevels - 1);
  ApplyGraphicsQuality(renderer_->settings, GraphicsQualityLevel(level));
}

void Renderer::PostClose(World& world) {
  closeRequested_ = true;
  RaiseWindowEvent(world, WindowEvent::Closed, minimized_);
}

// Pause is sent only when the state changes: two Minimized events in a row pause once, and a
// Restored without an earlier Minimized sends nothing.
void RaiseWindowEvent(World& world, WindowEvent event, bool& minimized) {
  switch (event) {
    case WindowEvent::FocusLost:
      world.SendApplicationFocus(false);
      break;
    case WindowEvent::FocusGained:
      world.SendApplicationFocus(true);
      break;
    case WindowEvent::Minimized:
      if (!minimized) world.SendApplicationPause(true);
      minimized = true;
      break;
    case WindowEvent::Restored:
      if (minimized) world.SendApplicationPause(false);
      minimized = false;
      break;
    case WindowEvent::Closed:
      world.quitRequested = true;
      break;
  }
}

namespace {

class NullRenderer final : public Renderer {
 public:
  explicit NullRenderer(Vec2 size) : size_(size) {}
  bool isNull() const override { return true; }
  Vec2 screenSize() const override { return size_; }
  void PumpEvents(World&) override {}
  void Render(World&) override { stats_ = {}; }
  bool ReadPixels(RgbaImage&) override { return false; }

 private:
  Vec2 size_;
};

}  // namespace

std::unique_ptr<Renderer> CreateNullRenderer(Vec2 screenPixels) {
  // The negated test also catches NaN, which fails every comparison. One bad side replaces both.
  if (!(screenPixels.x >= 1 && screenPixels.y >= 1)) screenPixels = {1280, 720};
  return std::make_unique<NullRenderer>(screenPixels);
}

RenderSystem::RenderSystem(World& world, Renderer& renderer)
    : world_(&world), renderer_(&renderer) {
  world.AddSystem(this);
}

RenderSystem::~RenderSystem() {
  world_->RemoveSystem(this);
}

// Swaps the sides of root canvas references that disagree with the screen, so 1920x1080 becomes
// 1080x1920 on a portrait screen. Square references and other scale modes stay as they are, and a
// second call with the same screen changes nothing. Returns how many were swapped.
int MatchCanvasOrientation(World& world, Vec2 screen) {
  if (!(screen.x > 0 && screen.y > 0)) return 0;
  const bool portrait = ui::OrientationOf(screen) == ui::UiOrientation::Portrait;
  int changed = 0;
  for (ui::Canvas* c : ui::Canvas::RootCanvases(world)) {
    if (c->scaleMode != ui::ScaleMode::ScaleWithScreenSize) continue;
    Vec2& ref = c->referenceResolution;
    if (ref.x == ref.y || (ref.y > ref.x) == portrait) continue;
    ref = {ref.y, ref.x};
    ++changed;
  }
  return changed;
}

void RenderSystem::PostLateUpdate(World& world) {
  if (autoDress && world.ObjectCount() != dressedCount_) {
    DressScene(world);
    // Counted again after dressing, so that objects added by DressScene do not trigger another
    // pass next frame.
    dressedCount_ = world.ObjectCount();
  }
  // Canvases built since the last look (a new scene's UI) are matched too.
  const Vec2 screen = renderer_->screenSize();
  const ui::UiOrientation now = ui::OrientationOf(screen);
  // On the first frame there is no earlier orientation, so canvases are matched but no turn is
  // announced.
  const bool turned = orientation_ && *orientation_ != now;
  if (turned || !orientation_ || world.ObjectCount() != matchedCount_) {
    MatchCanvasOrientation(world, screen);
    matchedCount_ = world.ObjectCount();
  }
  orientation_ = now;
  if (turned) {
    LogInfo(std::string("Screen turned to ") + ui::OrientationName(now) + " (" +
            std::to_string(static_cast<int>(screen.x)) + "x" +
            std::to_string(static_cast<int>(screen.y)) + ")");
    orientationChanged.Invoke(now);
  }
  renderer_->Render(world);
}

FramePacer::FramePacer(int rate) : targetFrameRate(rate) {}

// Sleeps until one frame interval after the previous call and returns the seconds passed. At a
// rate of 50 the interval is 20 ms, so a call 12 ms after the last one sleeps about 8 ms. A rate
// of 0 or less only measures.
float FramePacer::Wait() {
  using Clock = std::chrono::steady_clock;
  auto nanos = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  };
  int64_t now = nanos();
  // Zero means no call has been made yet; starting from now keeps the clock's whole running time
  // out of the first result.
  if (last_ == 0) last_ = now;
  if (targetFrameRate > 0) {
    int64_t due = last_ + 1'000'000'000LL / targetFrameRate;
    if (now < due) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
      // Read again because a sleep may last longer than asked, and the real time belongs in the
      // result.
      now = nanos();
    }
  }
  float dt = static_cast<float>(static_cast<double>(now - last_) * 1e-9);
  last_ = now;
  // A 2 second stall is reported as 0.25, and the rest is dropped because last_ has already moved
  // to now.
  return std::min(dt, 0.25f);
}

}  // namespace engine
