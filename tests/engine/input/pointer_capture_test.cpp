// Pointer capture for mouse-look: the game's wish, Escape, focus and the click that takes the
// pointer back, driven through SDL events as the window delivers them.
#include <engine/input.h>
#include <engine/input_sdl.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One step of a case: the game's wish ("want", "release") or an SDL event as the window sends
// it ("escape", "escape up", "click", "click up", "blur", "focus").
void Apply(const std::string& step, engine::InputSystem& input, engine::SdlInputSource& sdl) {
  if (step == "want" || step == "release") {
    input.SetPointerCaptured(step == "want");
    return;
  }
  SDL_Event e{};
  if (step == "escape" || step == "escape up") {
    e.type = step == "escape" ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
  } else if (step == "click" || step == "click up") {
    e.type = step == "click" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
  } else {
    ASSERT_TRUE(step == "blur" || step == "focus") << step;
    e.type = SDL_WINDOWEVENT;
    e.window.event = step == "blur" ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
  }
  sdl.Feed(e);
}

TEST(PointerCapture, FollowsTheWishEscapeFocusAndClicks) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // one frame after each
    bool captured;
  };
  const std::vector<Case> cases = {
      {"nothing asked: free", {}, false},
      {"asked: held", {"want"}, true},
      {"asked, then no longer (a menu opened)", {"want", "release"}, false},
      {"Escape lets it go", {"want", "escape"}, false},
      {"Escape while free does nothing lasting", {"escape", "escape up", "want"}, true},
      {"a click after Escape takes it back", {"want", "escape", "escape up", "click"}, true},
      {"a click while not wanted takes nothing", {"click", "click up"}, false},
      {"losing focus lets it go", {"want", "blur"}, false},
      {"focus back alone does not grab the pointer", {"want", "blur", "focus"}, false},
      {"focus back and a click take it", {"want", "blur", "focus", "click"}, true},
      {"a click while unfocused takes nothing", {"want", "blur", "click"}, false},
      {"a new wish after Escape (unpaused) takes it at once",
       {"want", "escape", "release", "want"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;  // a fresh input per case
    world.MakeCurrent();
    engine::InputSystem input(world);
    auto* sdl = static_cast<engine::SdlInputSource*>(
        input.AddSource(std::make_unique<engine::SdlInputSource>()));
    for (const std::string& step : c.steps) {
      Apply(step, input, *sdl);
      world.Step(1, 1.0f / 60);
    }
    EXPECT_EQ(input.pointerCaptured(), c.captured);
  }
}

}  // namespace
