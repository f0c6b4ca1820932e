// Frame time of the humanoid test yard with 30 characters drawn through the window renderer
// (Mesa's software GL when run under Xvfb) at each graphics quality level against the same
// frames with the null renderer, and the draw calls one frame takes. Without a display the GL side
// is skipped with a message.
#include <engine/physics.h>
#include <engine/render.h>
#include <engine/world.h>

#include <cmath>
#include <memory>
#include <string>

#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/TestYard.h"
#include "ratio_reporter.h"

namespace {

using Zerezevo_Zezezo::Player::BuildHumanoidParts;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;

constexpr int kCharacters = 30;
constexpr float kDt = 1.0f / 60.0f;

/// The shipped test scene, its player and 29 idle inmates in rows ahead of the camera, dressed
/// and drawn each frame by `renderer`.
class RenderedYard {
 public:
  explicit RenderedYard(std::unique_ptr<engine::Renderer> renderer)
      : renderer_(std::move(renderer)) {
    world_.MakeCurrent();
    Zerezevo_Zezezo::Player::RegisterHumanoidTestScene(world_);
    world_.LoadSceneNow(Zerezevo_Zezezo::Player::kHumanoidTestYard);
    for (int i = 1; i < kCharacters; ++i) {
      HumanoidDef def;
      def.name = "Npc" + std::to_string(i);
      def.type = HumanoidCore::Type::Npc;
      def.position = {static_cast<float>(i % 6) * 2.0f - 5.0f, 0,
                      4.0f + static_cast<float>(i / 6) * 2.5f};
      def.yawDegrees = 180;
      BuildHumanoidParts(world_, def);
    }
    system_ = std::make_unique<engine::RenderSystem>(world_, *renderer_);
    system_->autoDress = true;
    for (int i = 0; i < 30; ++i)  // settle the bodies and fill the GL caches
      world_.Frame(kDt);
  }
  ~RenderedYard() { system_.reset(); }
  void Frame() { world_.Frame(kDt); }
  const engine::FrameStats& stats() const { return renderer_->stats(); }

 private:
  std::unique_ptr<engine::Renderer> renderer_;
  engine::World world_;
  std::unique_ptr<engine::RenderSystem> system_;
};

void BM_YardFrameNullRenderer(benchmark::State& state) {
  RenderedYard yard(engine::CreateNullRenderer({1280, 720}));
  for (auto _ : state)
    yard.Frame();
}
BENCHMARK(BM_YardFrameNullRenderer)->Unit(benchmark::kMillisecond);

/// range(0): the graphics quality level, 0 low .. 2 high.
void BM_YardFrameGl(benchmark::State& state) {
  engine::WindowDef def;
  def.width = 1280;
  def.height = 720;
  def.hidden = true;
  def.vsync = false;
  auto gl = engine::CreateGlRenderer(def);
  if (!gl) {
    state.SkipWithError("no window renderer (no display or no OpenGL 3.3); run under xvfb-run");
    return;
  }
  engine::ApplyGraphicsQuality(gl->settings,
                               engine::GraphicsQualityLevel(static_cast<int>(state.range(0))));
  RenderedYard yard(std::move(gl));
  for (auto _ : state)
    yard.Frame();
  const engine::FrameStats& s = yard.stats();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["shadow_draws"] = s.shadowDrawCalls;
  state.counters["scene_draws"] = s.sceneDrawCalls;
  state.counters["ui_draws"] = s.uiDrawCalls;
  state.counters["visible"] = s.visible;
  state.counters["culled"] = s.culled;
  state.counters["triangles"] = static_cast<double>(s.triangles);
}
BENCHMARK(BM_YardFrameGl)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"render_yard30_gl_low_vs_null", {"BM_YardFrameGl/0", "BM_YardFrameNullRenderer"}},
       {"render_yard30_gl_medium_vs_null", {"BM_YardFrameGl/1", "BM_YardFrameNullRenderer"}},
       {"render_yard30_gl_high_vs_null", {"BM_YardFrameGl/2", "BM_YardFrameNullRenderer"}}});
}
