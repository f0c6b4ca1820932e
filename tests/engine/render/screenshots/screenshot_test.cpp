// The window path for real: the game runs under a virtual X server with software GL, writes a
// screenshot, and the picture is checked for what should be where.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

struct Rgb {
  float r, g, b;
  float luminance() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // RGB rows from the top
  Rgb at(int x, int y) const {
    const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
  /// The share of pixels in a region (fractions of the picture, from the top left) that pass.
  template <class F>
  float Share(float x0, float y0, float x1, float y1, F&& test) const {
    int count = 0, pass = 0;
    for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
      for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x, ++count)
        pass += test(at(x, y)) ? 1 : 0;
    return count ? static_cast<float>(pass) / static_cast<float>(count) : 0;
  }
};

bool IsOrange(Rgb c) {
  return c.r > 0.6f && c.g > 0.2f && c.g < 0.6f && c.b < 0.25f;
}
bool IsNeutralGrey(Rgb c) {
  return std::fabs(c.r - c.g) < 0.08f && std::fabs(c.g - c.b) < 0.08f && c.luminance() > 0.25f &&
         c.luminance() < 0.85f;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "xvfb-run is not installed; the window path is not checked here";
  }

  /// Runs the game to `seconds` of `scene` and reads the screenshot it writes.
  std::optional<Shot> Take(const std::string& scene, double seconds,
                           const std::string& extra = "") {
    const std::string name = scene + std::to_string(++runs);
    auto png = dir.path() / (name + ".png");
    auto log = dir.path() / (name + ".log");
    std::ostringstream cmd;
    // Mesa and the X client libraries keep allocations to exit; leak checking is for our code.
    cmd << "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 "
           "1280x720x24' '" GAME_BINARY "' --data-dir '"
        << (dir.path() / "data").string() << "' --scene " << scene << " --screenshot '"
        << png.string() << "' --at " << seconds << " " << extra << " > '" << log.string()
        << "' 2>&1";
    int rc = std::system(cmd.str().c_str());
    std::ifstream in(log);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rc != 0) {
      ADD_FAILURE() << "the game exited with " << rc << ":\n" << output;
      return std::nullopt;
    }
    Shot s;
    int n = 0;
    unsigned char* px = stbi_load(png.string().c_str(), &s.width, &s.height, &n, 3);
    if (!px) {
      ADD_FAILURE() << "no readable screenshot at " << png << ":\n" << output;
      return std::nullopt;
    }
    s.pixels.assign(px, px + static_cast<size_t>(s.width) * s.height * 3);
    stbi_image_free(px);
    return s;
  }

  static void ExpectNotBlank(const Shot& s) {
    Rgb first = s.at(0, 0);
    float same = s.Share(0, 0, 1, 1, [&](Rgb c) {
      return std::fabs(c.r - first.r) + std::fabs(c.g - first.g) + std::fabs(c.b - first.b) < 0.02f;
    });
    EXPECT_LT(same, 0.97f) << "the picture is (almost) one colour";
  }

  testsupport::TempDir dir;
  int runs = 0;
};

TEST_F(ScreenshotTest, SplashShowsLightUiOnADarkScreen) {
  auto shot = Take("SplashScreen", 1.0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 1280);
  EXPECT_EQ(shot->height, 720);
  ExpectNotBlank(*shot);
  auto dark = [](Rgb c) { return c.luminance() < 0.25f; };
  auto bright = [](Rgb c) { return c.luminance() > 0.8f; };
  // The bottom corners stay background; what the start-up flow shows on top may change.
  for (auto [x, y] : {std::pair{0.0f, 0.93f}, {0.95f, 0.93f}})
    EXPECT_GT(shot->Share(x, y, x + 0.05f, y + 0.07f, dark), 0.95f) << "corner " << x << "," << y;
  // Light text or a logo in the middle of the screen.
  EXPECT_GT(shot->Share(0.3f, 0.25f, 0.7f, 0.9f, bright), 0.01f);
}

TEST_F(ScreenshotTest, TestYardShowsThePlayerOnTheGroundUnderTheSky) {
  struct Case {
    const char* name;
    const char* args;
  };
  // Every quality level draws the same picture, scaled and smoothed differently.
  const Case cases[] = {
      {"default settings", ""},
      {"low: no shadows, scene at three quarters", "--quality 0"},
      {"high: 4x anti-aliasing", "--quality 2"},
  };
  auto sky = [](Rgb c) {
    return std::fabs(c.r - 0.1f) < 0.05f && std::fabs(c.g - 0.12f) < 0.05f &&
           std::fabs(c.b - 0.15f) < 0.05f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shot = Take("HumanoidTestYard", 2.0, c.args);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1280);
    ExpectNotBlank(*shot);
    // The follow camera keeps the inmate in orange in the middle of the picture.
    EXPECT_GT(shot->Share(0.25f, 0.3f, 0.6f, 1.0f, IsOrange), 0.08f);
    EXPECT_LT(shot->Share(0.0f, 0.0f, 0.2f, 1.0f, IsOrange), 0.01f);
    // Grey ground below, the camera's background colour above the far wall.
    EXPECT_GT(shot->Share(0.6f, 0.65f, 1.0f, 1.0f, IsNeutralGrey), 0.4f);
    EXPECT_GT(shot->Share(0.0f, 0.0f, 1.0f, 0.3f, sky), 0.8f);
  }
}

TEST_F(ScreenshotTest, TouchModeDrawsTheJoystickAndButtons) {
  auto shot = Take("HumanoidTestYard", 0.5, "--touch");
  ASSERT_TRUE(shot);
  auto whiteish = [](Rgb c) { return c.luminance() > 0.75f && std::fabs(c.r - c.b) < 0.12f; };
  // The joystick's ring bottom left, the button cluster bottom right.
  EXPECT_GT(shot->Share(0.0f, 0.75f, 0.15f, 1.0f, whiteish), 0.03f);
  EXPECT_GT(shot->Share(0.75f, 0.7f, 1.0f, 1.0f, whiteish), 0.03f);
}

}  // namespace
