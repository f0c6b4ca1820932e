// The window path for real: the game runs under a virtual X server with software GL, writes a
// screenshot, and the picture is checked for what should be where.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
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
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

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

bool Near(Rgb c, int r, int g, int b, float tolerance = 0.08f) {
  return std::fabs(c.r - r / 255.0f) < tolerance && std::fabs(c.g - g / 255.0f) < tolerance &&
         std::fabs(c.b - b / 255.0f) < tolerance;
}

// A one-bit picture of where text is, cropped to what it covers.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> on;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && on[static_cast<size_t>(y) * width + x];
  }
  template <class F>
  static Mask Cropped(int w, int h, F&& lit) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (lit(x, y))
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    Mask m;
    if (x1 < 0) return m;
    m.width = x1 - x0 + 1;
    m.height = y1 - y0 + 1;
    m.on.resize(static_cast<size_t>(m.width) * m.height);
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x)
        m.on[static_cast<size_t>(y) * m.width + x] = lit(x0 + x, y0 + y) ? 1 : 0;
    return m;
  }
};

/// `text` drawn with the game's font at `pixelHeight` (ascent to descent, as the renderer sizes
/// it), cropped to its ink.
Mask RenderText(const std::string& text, float pixelHeight) {
  std::ifstream in(std::filesystem::path(GAME_TEST_ASSETS_DIR) / "Fonts" / "DejaVuSans.ttf",
                   std::ios::binary);
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  stbtt_fontinfo font;
  if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), 0)) return {};
  const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
  const int w = static_cast<int>(pixelHeight * static_cast<float>(text.size())) + 8;
  const int h = static_cast<int>(pixelHeight * 2) + 8;
  const int baseline = static_cast<int>(pixelHeight * 1.5f);
  std::vector<float> cover(static_cast<size_t>(w) * h, 0);
  float pen = 4;
  for (size_t i = 0; i < text.size(); ++i) {
    int cp = static_cast<unsigned char>(text[i]);
    int gw = 0, gh = 0, ox = 0, oy = 0;
    float shift = pen - std::floor(pen);
    unsigned char* bitmap =
        stbtt_GetCodepointBitmapSubpixel(&font, scale, scale, shift, 0, cp, &gw, &gh, &ox, &oy);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        int px = static_cast<int>(std::floor(pen)) + ox + x, py = baseline + oy + y;
        if (px >= 0 && py >= 0 && px < w && py < h)
          cover[static_cast<size_t>(py) * w + px] += bitmap[y * gw + x] / 255.0f;
      }
    stbtt_FreeBitmap(bitmap, nullptr);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font, cp, &advance, &bearing);
    pen += static_cast<float>(advance) * scale;
    if (i + 1 < text.size())
      pen += static_cast<float>(stbtt_GetCodepointKernAdvance(
                 &font, cp, static_cast<unsigned char>(text[i + 1]))) *
             scale;
  }
  return Mask::Cropped(w, h,
                       [&](int x, int y) { return cover[static_cast<size_t>(y) * w + x] > 0.5f; });
}

/// How well two masks agree, centred on each other: shared ink over all ink (1 is the same).
float Overlap(const Mask& a, const Mask& b) {
  if (a.width == 0 || b.width == 0) return 0;
  int dx = (b.width - a.width) / 2, dy = (b.height - a.height) / 2;
  int both = 0, either = 0;
  for (int y = std::min(0, dy); y < std::max(a.height, b.height + dy); ++y)
    for (int x = std::min(0, dx); x < std::max(a.width, b.width + dx); ++x) {
      bool p = a.at(x, y), q = b.at(x + dx, y + dy);
      both += p && q;
      either += p || q;
    }
  return either ? static_cast<float>(both) / static_cast<float>(either) : 0;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "xvfb-run is not installed; the window path is not checked here";
  }

  /// Runs the game to `seconds` of `scene` and reads the screenshot it writes.
  std::optional<Shot> Take(const std::string& scene, double seconds, const std::string& extra = "",
                           const std::string& keepAs = "") {
    const std::string name = scene + std::to_string(++runs);
    auto png = dir.path() / (name + ".png");
    auto log = dir.path() / (name + ".log");
    std::ostringstream cmd;
    // Mesa and the X client libraries keep allocations to exit; leak checking is for our code.
    cmd << "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 "
           "1280x720x24' '" GAME_BINARY "' --data-dir '"
        << (dir.path() / name).string() << "' --scene " << scene << " --screenshot '"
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
    // GAME_SCREENSHOT_DIR=docs/screenshots keeps the pictures (how the docs' ones are made).
    if (const char* keep = std::getenv("GAME_SCREENSHOT_DIR"); keep && *keep && !keepAs.empty())
      std::filesystem::copy_file(png, std::filesystem::path(keep) / (keepAs + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    return s;
  }

  /// Runs the start-up flow with scripted button presses (`clicks`, JSON timeline entries).
  std::optional<Shot> TakeScripted(const std::string& name, double seconds,
                                   const std::string& clicks) {
    auto script = dir.path() / (name + ".json");
    std::ofstream(script) << "[" << clicks << "]";
    return Take("SplashScreen", seconds, "--input '" + script.string() + "'", name);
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
  auto shot = Take("SplashScreen", 1.0, "", "splash");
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
  // Pale grey: the controls' rings and thumb, lighter than the concrete ground around them.
  auto whiteish = [](Rgb c) { return c.luminance() > 0.62f && std::fabs(c.r - c.b) < 0.12f; };
  // The joystick's ring bottom left, the button cluster bottom right.
  EXPECT_GT(shot->Share(0.0f, 0.75f, 0.15f, 1.0f, whiteish), 0.03f);
  EXPECT_GT(shot->Share(0.75f, 0.7f, 1.0f, 1.0f, whiteish), 0.03f);
}

TEST_F(ScreenshotTest, FirefightShowsShotsAndTheFirstBodyFalls) {
  // Tracers and muzzle flashes are the only pale warm light in the yard.
  auto warm = [](Rgb c) { return c.r > 0.85f && c.g > 0.7f && c.b < 0.8f && c.b < c.r - 0.15f; };
  auto before = Take("Firefight", 0.1);
  auto during = Take("Firefight", 2.0, "", "firefight");
  ASSERT_TRUE(before && during);
  ExpectNotBlank(*during);
  EXPECT_LT(before->Share(0, 0, 1, 1, warm), 0.00002f);
  EXPECT_GT(during->Share(0, 0, 1, 1, warm), 0.0001f);
  EXPECT_GT(during->Share(0, 0, 1, 1, IsOrange), 0.002f);  // the inmates firing

  // Close up, the guard hit first stands at 0.3 s and lies on the ground by 1.5 s.
  auto blue = [](Rgb c) { return c.b > c.r + 0.1f && c.b > c.g && c.b > 0.25f; };
  auto standing = Take("FirefightCloseUp", 0.3);
  auto falling = Take("FirefightCloseUp", 0.7, "", "ragdoll");
  auto down = Take("FirefightCloseUp", 1.5);
  ASSERT_TRUE(standing && falling && down);
  ExpectNotBlank(*falling);
  EXPECT_GT(standing->Share(0.47f, 0.35f, 0.52f, 0.45f, blue), 0.4f);
  EXPECT_LT(down->Share(0.47f, 0.35f, 0.52f, 0.45f, blue), 0.05f);
}

// Fresh data: the daily reward's no-internet notice comes first; the app-open ad closes itself.
constexpr const char* kToMenu = R"({"click": "CloseButton"})";
constexpr const char* kToGamePlay =
    R"({"click": "CloseButton"}, {"time": 0.5, "click": "LevelsButton"},)"
    R"( {"click": "LevelNextButton"}, {"click": "PlayLevel"}, {"click": "BriefOkButton"})";

TEST_F(ScreenshotTest, MainMenuShowsItsButtonsAndTheirLabels) {
  auto shot = TakeScripted("main-menu", 9.0, kToMenu);
  ASSERT_TRUE(shot);
  ExpectNotBlank(*shot);
  auto blue = [](Rgb c) { return Near(c, 0x2D, 0x7F, 0xF9); };
  auto slate = [](Rgb c) { return Near(c, 0x3A, 0x41, 0x52); };
  // The play button in blue in the upper middle; the row of small buttons along the bottom.
  EXPECT_GT(shot->Share(0.38f, 0.34f, 0.62f, 0.42f, blue), 0.6f);
  EXPECT_GT(shot->Share(0.05f, 0.84f, 0.95f, 0.92f, slate), 0.3f);
  EXPECT_LT(shot->Share(0.0f, 0.45f, 1.0f, 0.8f, blue), 0.01f);

  // The play button's label reads "Play": its white ink matches the word drawn with the same
  // font at the canvas's scale (44 units on a 1920x1080 reference, 1280x720 pixels).
  int x0 = static_cast<int>(0.36f * shot->width), y0 = static_cast<int>(0.3f * shot->height);
  int x1 = static_cast<int>(0.64f * shot->width), y1 = static_cast<int>(0.46f * shot->height);
  Mask label = Mask::Cropped(
      x1 - x0, y1 - y0, [&](int x, int y) { return shot->at(x0 + x, y0 + y).luminance() > 0.73f; });
  const float pixels = 44.0f * 720 / 1080;
  Mask play = RenderText("Play", pixels);
  ASSERT_GT(play.width, 0) << "the font could not be read";
  EXPECT_NEAR(label.width, play.width, 3);
  EXPECT_NEAR(label.height, play.height, 3);
  float same = Overlap(label, play);
  EXPECT_GT(same, 0.7f);
  // A word of about the same shape scores clearly lower, so the match means the letters.
  for (const char* other : {"Plug", "Rate", "Exit"}) {
    SCOPED_TRACE(other);
    EXPECT_LT(Overlap(label, RenderText(other, pixels)), same - 0.15f);
  }
}

TEST_F(ScreenshotTest, GamePlayShowsTheInmateInHisCellAfterTheMenus) {
  auto shot = TakeScripted("gameplay", 28.0, kToGamePlay);
  ASSERT_TRUE(shot);
  ExpectNotBlank(*shot);
  auto jumpsuit = [](Rgb c) {
    return c.r > 0.45f && c.g > 0.15f && c.g < 0.5f * c.r && c.b < 0.2f;
  };
  // The follow camera keeps the inmate's orange in the middle, between the cell's concrete
  // walls and over its floor (grey of any shade: the walls are in shadow).
  auto concrete = [](Rgb c) {
    return std::fabs(c.r - c.g) < 0.06f && std::fabs(c.g - c.b) < 0.08f && c.luminance() < 0.6f;
  };
  EXPECT_GT(shot->Share(0.25f, 0.4f, 0.55f, 1.0f, jumpsuit), 0.08f);
  EXPECT_LT(shot->Share(0.0f, 0.0f, 0.15f, 1.0f, jumpsuit), 0.01f);
  EXPECT_GT(shot->Share(0.6f, 0.65f, 0.85f, 0.95f, concrete), 0.3f);
}

// ---------------------------------------------------------------- closing the window

// Runs the game with `args` (under `launcher` when given); the exit code, with everything it
// printed in `output`.
int RunGame(const std::string& launcher, const std::string& args, const std::filesystem::path& log,
            std::string& output) {
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + launcher +
                    " '" GAME_BINARY "' " + args + " > '" + log.string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream in(log);
  output.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return rc;
}

TEST(WindowClose, ClosedMidFadeOrMidLoadExitsCleanlyWithWholeFiles) {
  struct Case {
    const char* name;
    double closeAt;
    const char* expect;  // what the close line says about where the game was
    bool window;
  };
  // Times on the fixed clock of the scripted start-up (the same in every run).
  const Case cases[] = {
      {"fading from the splash to the menu", 3.0, "in scene SplashScreen while the fader", false},
      {"loading the day behind the loading screen", 16.0, "in scene LoadingScreen", false},
      {"fading from the loading screen into the day", 20.0,
       "in scene LoadingScreen while the fader", false},
      {"a real window, loading the day", 16.0, "in scene LoadingScreen", true},
  };
  const bool xvfb = std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
  testsupport::TempDir dir;
  auto script = dir.path() / "to-gameplay.json";
  std::ofstream(script) << "[" << kToGamePlay << "]";
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.window && !xvfb) continue;  // the headless cases still run
    auto data = dir.path() / ("data" + std::to_string(++run));
    std::ostringstream args;
    args << "--data-dir '" << data.string() << "' --input '" << script.string()
         << "' --seconds 40 --close-at " << c.closeAt << (c.window ? "" : " --headless");
    std::string out;
    int rc = RunGame(c.window ? "xvfb-run -a -s '-screen 0 1280x720x24'" : "", args.str(),
                     dir.path() / "close.log", out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    // Nothing half-written is left: no temporary files, and the next start reads both files.
    for (const auto& entry : std::filesystem::directory_iterator(data))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
          << "left over: " << entry.path();
    std::ifstream prefs(data / "prefs.json");
    ASSERT_TRUE(prefs) << "no prefs.json";
    std::string text((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    std::string again;
    EXPECT_EQ(RunGame("", "--headless --frames 3 --data-dir '" + data.string() + "'",
                      dir.path() / "again.log", again),
              0);
    EXPECT_NE(again.find("Game save file successfully loaded"), std::string::npos) << again;
    EXPECT_EQ(again.find("invalid or has been modified"), std::string::npos) << again;
  }
}

}  // namespace
