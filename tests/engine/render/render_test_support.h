#pragma once
// What the renderer's tests share: an edge count for checking that meshes are closed, and an
// offscreen GL renderer over a world seen straight down, for pixel checks.
#include <engine/camera.h>
#include <engine/render.h>
#include <engine/render/mesh.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace rendertest {

/// How often each undirected edge is used, by its end positions, so seams with split vertices
/// still pair: a closed mesh uses every edge twice.
inline std::map<std::tuple<long, long, long, long, long, long>, int> EdgeUses(
    const engine::render::MeshData& m) {
  auto key = [](engine::Vec3 p) {
    return std::tuple<long, long, long>{std::lround(p.x * 1e4f), std::lround(p.y * 1e4f),
                                        std::lround(p.z * 1e4f)};
  };
  std::map<std::tuple<long, long, long, long, long, long>, int> uses;
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      auto a = key(m.vertices[m.indices[t + e]].position);
      auto b = key(m.vertices[m.indices[t + (e + 1) % 3]].position);
      if (b < a) std::swap(a, b);
      ++uses[std::tuple_cat(a, b)];
    }
  return uses;
}

/// A hidden offscreen GL window of the given size over `world`, with a camera 5 m up looking
/// straight down on a black background, an unlit sun and no fog. Derived fixtures call
/// `StartRenderer` from SetUp and stop there when `renderer` is null (the test is skipped then:
/// the machine has no offscreen OpenGL 3.3).
class OffscreenGlTest : public ::testing::Test {
 protected:
  void StartRenderer(int width, int height, const char* whatIsNotChecked) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's JIT keeps allocations until exit; leak checking is for our code, not the driver's.
    __lsan_disable();
    lsanDisabled_ = true;
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::WindowDef def;
    def.width = width;
    def.height = height;
    def.hidden = true;
    def.vsync = false;
    renderer = engine::CreateGlRenderer(def);
    unsetenv("SDL_VIDEODRIVER");
    if (!renderer) GTEST_SKIP() << "no offscreen OpenGL 3.3 here; " << whatIsNotChecked;
    world.MakeCurrent();
    engine::GameObject* eye = world.CreateObject("Camera");
    eye->SetTag("MainCamera");
    eye->transform().SetPositionAndRotation({0, 5, 0}, engine::Quat::Euler(90, 0, 0));
    eye->AddComponent<engine::Camera>()->backgroundColor = {0, 0, 0};
    auto* sun = world.CreateObject("Sun")->AddComponent<engine::DirectionalLight>();
    sun->intensity = 0;
    sun->shadows = false;
    renderer->settings.fog = false;
  }
  void TearDown() override {
    renderer.reset();
#if defined(__SANITIZE_ADDRESS__)
    if (lsanDisabled_) __lsan_enable();
#endif
  }
  /// The colour at (x, y), each 0..1 across the picture.
  static engine::ui::Color Pixel(const engine::RgbaImage& image, float x, float y) {
    int px = static_cast<int>(x * static_cast<float>(image.width - 1));
    int py = static_cast<int>(y * static_cast<float>(image.height - 1));
    const uint8_t* p = &image.pixels[(static_cast<size_t>(py) * image.width + px) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
  }

  engine::World world;
  std::unique_ptr<engine::Renderer> renderer;

 private:
  bool lsanDisabled_ = false;
};

}  // namespace rendertest
