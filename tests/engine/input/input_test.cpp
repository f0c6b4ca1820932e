// Input: key and button edges per frame, key names, axis smoothing, mouse and gamepad axes from
// SDL events (dead zone included), the touch kit driven by pointers, warnings for unknown
// names, and scripted timelines (timing and errors).
#include <engine/input.h>
#include <engine/input_sdl.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/temp_dir.h"

namespace {

using engine::Input;
using engine::InputSystem;
using engine::KeyCode;
using engine::LogCapture;
using engine::LogLevel;
using engine::PointerPhase;
using engine::TouchControls;
using engine::Vec2;

// The ramp of 0.05 per frame and the timeline's 0.5 s landing on frame 30 both rest on this rate.
constexpr float kDt = 1.0f / 60.0f;

// Tests feed SDL events to the source, run a frame so that the input system takes them in, then
// read the result through the static Input and TouchControls calls. Anything fed between two Frame
// calls counts as one frame's input.
class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    // The static Input functions take no world argument and find the input system through the
    // current world.
    world.MakeCurrent();
    // The input system owns the source; sdl is only a borrowed pointer for feeding it. The cast
    // holds because AddSource hands back the object just passed in.
    sdl = static_cast<engine::SdlInputSource*>(
        input.AddSource(std::make_unique<engine::SdlInputSource>()));
  }
  void Frame(int n = 1) { world.Step(n, kDt); }

  // A repeat is a further SDL_KEYDOWN for a key already held, marked by the repeat flag.
  void Key(SDL_Keycode k, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    sdl->Feed(e);
  }
  // Takes SDL's raw signed 16-bit range, -32768 to 32767, so the scaling is left to the source.
  void PadAxis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<uint8_t>(axis);
    e.caxis.value = value;
    sdl->Feed(e);
  }

  // Must stay declared before input, which is built from it and has to be destroyed first.
  engine::World world;
  InputSystem input{world};
  engine::SdlInputSource* sdl = nullptr;
};

TEST(InputKeys, EveryKeyNameReadsBack) {
  // Runs over the numeric values from 1 up to Count, so a key added without a name, or with one
  // that reads back as another key, fails here.
  for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i) {
    auto k = static_cast<KeyCode>(i);
    ASSERT_EQ(engine::KeyFromName(engine::KeyName(k)), k) << engine::KeyName(k);
  }
  struct Case {
    const char* name;
    KeyCode key;
  };
  // Case and spaces do not matter, and a bare "shift" means the left one. A plain digit is the
  // number row; the keypad needs brackets or its prefix.
  const Case cases[] = {
      {"Left Shift", KeyCode::LeftShift},
      {"left shift", KeyCode::LeftShift},
      {"LeftShift", KeyCode::LeftShift},
      {"shift", KeyCode::LeftShift},
      {"Mouse0", KeyCode::Mouse0},
      {"mouse 1", KeyCode::Mouse1},
      {"1", KeyCode::Alpha1},
      {"Alpha9", KeyCode::Alpha9},
      {"[0]", KeyCode::Keypad0},
      {"Keypad1", KeyCode::Keypad1},
      {"Tab", KeyCode::Tab},
      {"esc", KeyCode::Escape},
      {"up", KeyCode::UpArrow},
      {"t", KeyCode::T},
      {"[-]", KeyCode::KeypadMinus},
      {"joystick button 3", KeyCode::JoystickButton3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::KeyFromName(c.name), c.key);
  }
  // Besides misspellings, this covers known prefixes with a number out of range, which must give
  // no key rather than a neighbouring one.
  for (const char* bad : {"", "Shfit", "Mouse 9", "Keypad10", "[x]"})
    EXPECT_FALSE(engine::KeyFromName(bad).has_value()) << bad;
}

TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
  Key(SDLK_e, true);
  EXPECT_FALSE(Input::GetKey(KeyCode::E));  // nothing changes until the frame's update
  Frame();
  EXPECT_TRUE(Input::GetKey(KeyCode::E));
  EXPECT_TRUE(Input::GetKeyDown("E"));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::E));
  // An auto-repeated press keeps the key held but must not raise a second down edge.
  Key(SDLK_e, true, /*repeat=*/true);
  Frame();
  EXPECT_TRUE(Input::GetKey("e"));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::E));
  Key(SDLK_e, false);
  Frame();
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::E));
  Frame();
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::E));

  // Pressed and released between two frames: down and up in the same frame, never held.
  Key(SDLK_t, true);
  // Both events arrive before the frame runs. The edges are kept apart from the held state, so a
  // quick tap still reports down and up although the key ends up released.
  Key(SDLK_t, false);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::T));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::T));
  EXPECT_FALSE(Input::GetKey(KeyCode::T));
}

TEST_F(InputTest, SdlKeysMouseAndWindowEvents) {
  struct Case {
    SDL_Keycode sdl;
    KeyCode key;
  };
  const Case keys[] = {{SDLK_LSHIFT, KeyCode::LeftShift},
                       {SDLK_TAB, KeyCode::Tab},
                       {SDLK_ESCAPE, KeyCode::Escape},
                       {SDLK_9, KeyCode::Alpha9},
                       {SDLK_KP_0, KeyCode::Keypad0},
                       {SDLK_KP_1, KeyCode::Keypad1},
                       {SDLK_r, KeyCode::R},
                       {SDLK_SPACE, KeyCode::Space},
                       {SDLK_UP, KeyCode::UpArrow},
                       {SDLK_F12, KeyCode::F12}};
  for (const Case& c : keys) {
    SCOPED_TRACE(engine::KeyName(c.key));
    EXPECT_EQ(engine::SdlInputSource::FromSdlKey(c.sdl), c.key);
  }

  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  // Sets a 1000 x 500 window, which the mouse position below depends on.
  e.window.data1 = 1000;
  e.window.data2 = 500;
  sdl->Feed(e);
  // SDL_Event is a union, so it is cleared before each new type to keep fields of the previous
  // event from being read as part of this one.
  e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 100;
  e.motion.y = 50;
  e.motion.xrel = 20;
  e.motion.yrel = 5;  // down the window: "Mouse Y" goes negative
  sdl->Feed(e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers the right button 3, while the engine's mouse buttons count from 0 with the right
  // one as 1.
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 100;
  e.button.y = 50;
  sdl->Feed(e);
  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  sdl->Feed(e);
  Frame();
  EXPECT_EQ(input.screenWidth(), 1000);
  // SDL measures y from the top and the engine from the bottom: 500 - 50 = 450.
  EXPECT_EQ(Input::mousePosition(), Vec2(100, 450));
  // Motion and wheel are scaled by 0.1: 20 pixels give 2.0, 5 downwards give -0.5, and 2 wheel
  // notches give 0.2.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.0f);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse Y"), -0.5f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetButtonDown("Fire2"));
  Frame();
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0);  // deltas last one frame
  // The press edge is over, but the button stays held because no release was fed.
  EXPECT_TRUE(Input::GetMouseButton(1));

  // W joins the right mouse button, still down from above, so that the focus loss has both a key
  // and a button to let go.
  Key(SDLK_w, true);
  Frame();
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  sdl->Feed(e);
  Frame();
  // No key-up was fed for W: losing focus must itself release what is held, since the window may
  // never see the real release.
  EXPECT_FALSE(Input::GetKey(KeyCode::W));  // nothing sticks down after the window lost focus
  EXPECT_FALSE(Input::GetMouseButton(1));
  e = {};
  e.type = SDL_QUIT;
  EXPECT_TRUE(sdl->Feed(e));
  // The request is also remembered by the source, so it can be asked for later and not only from
  // Feed's result.
  EXPECT_TRUE(sdl->quitRequested());
}

TEST_F(InputTest, SdlFingersAndTheMouseWorkTheTouchKit) {
  // SDL's touch and window coordinates run from the top left.
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 7;
  // Finger positions are fractions of the window: 0.85 from the top is 0.15 from the bottom, which
  // puts the finger on the "Punch" button.
  e.tfinger.x = 0.79f;
  e.tfinger.y = 0.85f;
  sdl->Feed(e);
  // SDL's mouse copy of the same touch is not a second pointer.
  SDL_Event copy{};
  copy.type = SDL_MOUSEBUTTONDOWN;
  // SDL marks mouse events it makes from touches with this id, and that is what tells the copy
  // from a real mouse.
  copy.button.which = SDL_TOUCH_MOUSEID;
  copy.button.button = SDL_BUTTON_LEFT;
  // The finger's spot in pixels: 0.79 * 1280 is 1011 and 0.85 * 720 is 612. If the copy counted,
  // it would press the same button as a second pointer.
  copy.button.x = 1011;
  copy.button.y = 612;
  sdl->Feed(copy);
  Frame();
  EXPECT_TRUE(TouchControls::GetButtonDown("Punch"));
  // Only the type changes; the finger id and position stay, so the release matches the press and
  // lands on the button, which makes it a click.
  e.type = SDL_FINGERUP;
  sdl->Feed(e);
  copy.type = SDL_MOUSEBUTTONUP;
  sdl->Feed(copy);
  Frame();
  EXPECT_TRUE(TouchControls::GetButtonClick("Punch"));
  EXPECT_FALSE(TouchControls::GetButton("Punch"));

  // A real mouse drives the stick as pointer -1.
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_LEFT;
  m.button.x = 192;  // the stick's centre: (0.15, 0.25) of 1280 x 720
  m.button.y = 540;
  sdl->Feed(m);
  m = {};
  m.type = SDL_MOUSEMOTION;
  // The motion event carries the held buttons in its state, here the left one, as SDL sends it
  // during a drag.
  m.motion.state = SDL_BUTTON_LMASK;
  m.motion.x = 192;
  // 140 pixels above the centre, past the stick's radius of 0.12 * 720 = 86.4 pixels, so the axis
  // reads close to its full 1.
  m.motion.y = 400;
  sdl->Feed(m);
  Frame();
  EXPECT_GT(TouchControls::GetAxis("Joystick").y, 0.9f);
  // Driving the stick does not use up the press; the mouse button still reads as held.
  EXPECT_TRUE(Input::GetMouseButton(0));
}

TEST_F(InputTest, ButtonsFollowTheirKeys) {
  Key(SDLK_SPACE, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetButton("Jump"));
  Frame();
  EXPECT_FALSE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetButton("Jump"));
  Key(SDLK_SPACE, false);
  Frame();
  EXPECT_TRUE(Input::GetButtonUp("Jump"));
  EXPECT_FALSE(Input::GetButton("Jump"));
  // Two keys of one button: letting go of one keeps it held.
  Key(SDLK_LCTRL, true);
  // Goes straight to the input system without an SDL event; "Fire1" is bound to this key as well
  // as to left control.
  input.SetKey(KeyCode::Mouse0, true);
  Frame();
  Key(SDLK_LCTRL, false);
  Frame();
  EXPECT_TRUE(Input::GetButton("Fire1"));
  // The up edge belongs to the button as a whole, so it has to wait for the last of its keys.
  EXPECT_FALSE(Input::GetButtonUp("Fire1"));
}

TEST_F(InputTest, KeyboardAxesRampTowardTheirTarget) {
  // Sensitivity and gravity are 3 per second: a twentieth of the way per frame at 60 Hz.
  struct Step {
    const char* what;
    std::function<void()> act;
    int frames;
    float value, raw;
  };
  // The steps build on one another, so their order matters. With 0.05 per frame, 1 + 9 frames
  // reach 0.5 and 15 more would reach 1.25 but stop at 1. Four frames of release leave 0.8.
  // Pressing A drops that to 0 before moving to -0.05, and with Right also down the target is 0
  // again, one frame away.
  const Step steps[] = {
      {"press D", [&] { Key(SDLK_d, true); }, 1, 0.05f, 1},
      {"hold D", [] {}, 9, 0.5f, 1},
      {"hold D to the end", [] {}, 15, 1, 1},
      {"release D", [&] { Key(SDLK_d, false); }, 4, 0.8f, 0},
      {"press A: snaps through rest", [&] { Key(SDLK_a, true); }, 1, -0.05f, -1},
      {"press Right too: they cancel", [&] { Key(SDLK_RIGHT, true); }, 1, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Frame(s.frames);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), s.value, 1e-4f);
    // The raw value skips the ramp and shows the target itself: 1, -1, or 0 when the keys cancel.
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), s.raw);
  }
  // A scripted value ramps like the keys; the raw value follows at once.
  Key(SDLK_a, false);
  Key(SDLK_RIGHT, false);
  input.SetAxisOverride("Vertical", 1.0f);
  // "Vertical" has not moved yet, so two frames take it from 0 to 2 * 0.05 = 0.1.
  Frame(2);
  EXPECT_NEAR(Input::GetAxis("Vertical"), 0.1f, 1e-4f);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1);
}

TEST_F(InputTest, GamepadSticksHaveADeadZone) {
  struct Case {
    int16_t value;
    float expected;
  };
  // Dead zone 0.19; beyond it the travel is rescaled to 0..1.
  const Case cases[] = {{0, 0},     {3000, 0},    {6200, 0},      {19496, 0.5f},
                        {32767, 1}, {-32768, -1}, {-19496, -0.5f}};
  // 19496 / 32767 is 0.595, and (0.595 - 0.19) / (1 - 0.19) gives 0.5. 6200 comes to 0.189, just
  // inside the dead zone, and reads 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PadAxis(SDL_CONTROLLER_AXIS_LEFTX, c.value);
    PadAxis(SDL_CONTROLLER_AXIS_LEFTY, c.value);  // SDL's y points down
    PadAxis(SDL_CONTROLLER_AXIS_RIGHTX, c.value);
    Frame();
    // One frame is enough even for the smoothed GetAxis: stick values are taken as they are and do
    // not ramp like keys.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), c.expected, 2e-3f);
    EXPECT_NEAR(Input::GetAxisRaw("Vertical"), -c.expected, 2e-3f);
    EXPECT_NEAR(Input::GetAxis("Mouse X"), c.expected, 2e-3f);
  }
  // Keys and the stick share "Horizontal": the one pushed further wins.
  PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 19496);
  Key(SDLK_LEFT, true);
  Frame();
  // The key's -1 beats the stick's 0.5. Adding the two would have given -0.5.
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1);
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  sdl->Feed(e);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::JoystickButton0));
  // The pad's button arrives as a key, and "Submit" follows that key like any other button
  // binding.
  EXPECT_TRUE(Input::GetButtonDown("Submit"));
}

// ---------------------------------------------------------------- touch kit

TEST_F(InputTest, TouchJoystickFollowsTheDragAndRecentres) {
  // Default stick: centre (0.15, 0.25), radius 0.12 of the screen height, dead zone 0.1.
  const float aspect = 1280.0f / 720.0f;
  struct Step {
    const char* what;
    PointerPhase phase;
    Vec2 at;
    Vec2 expected;
  };
  // One pointer runs through all the steps. 0.01 / 0.12 is 0.083, inside the dead zone of 0.1;
  // half way is 0.5, rescaled to (0.5 - 0.1) / 0.9 = 0.44; 0.3 / 0.12 is 2.5 and is limited to 1.
  // Once pressed, the stick keeps following the pointer even outside its area.
  const Step steps[] = {
      {"press at the centre", PointerPhase::Down, {0.15f, 0.25f}, {0, 0}},
      {"inside the dead zone", PointerPhase::Move, {0.15f, 0.26f}, {0, 0}},
      {"half way up", PointerPhase::Move, {0.15f, 0.31f}, {0, 0.4f / 0.9f}},
      {"full right", PointerPhase::Move, {0.15f + 0.12f / aspect, 0.25f}, {1, 0}},
      {"beyond the rim", PointerPhase::Move, {0.15f, 0.55f}, {0, 1}},
      {"dragged out of its area", PointerPhase::Move, {0.9f, 0.25f}, {1, 0}},
      {"released", PointerPhase::Up, {0.15f, 0.55f}, {0, 0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    input.Pointer(3, s.phase, s.at);
    Frame();
    Vec2 v = TouchControls::GetAxis("Joystick");
    EXPECT_NEAR(v.x, s.expected.x, 1e-3f);
    EXPECT_NEAR(v.y, s.expected.y, 1e-3f);
  }
}

TEST_F(InputTest, TouchPadGivesTheDragOfEachFrame) {
  input.Pointer(1, PointerPhase::Down, {0.5f, 0.5f});
  Frame();
  // A press sets the starting point and is no drag by itself.
  EXPECT_EQ(TouchControls::GetAxis("Touchpad"), Vec2(0, 0));
  input.Pointer(1, PointerPhase::Move, {0.51f, 0.52f});
  // Two moves before one frame add up, so the expected drag runs from the press at (0.5, 0.5) to
  // the last position.
  input.Pointer(1, PointerPhase::Move, {0.52f, 0.54f});
  Frame();
  Vec2 v = TouchControls::GetAxis("Touchpad");
  EXPECT_NEAR(v.x, 0.02f * 1280 * 0.1f, 1e-3f);  // pixels times 0.1, both moves of the frame
  EXPECT_NEAR(v.y, 0.04f * 720 * 0.1f, 1e-3f);
  Frame();
  // The finger is still down but did not move, so the pad reads zero instead of repeating the last
  // drag.
  EXPECT_EQ(TouchControls::GetAxis("Touchpad"), Vec2(0, 0));
  // Meanwhile a second finger works the stick.
  input.Pointer(2, PointerPhase::Down, {0.15f, 0.25f});
  // Each pointer stays with the control it was pressed on: pointer 1 still holds the pad, so this
  // move of pointer 2 reaches the stick alone.
  input.Pointer(2, PointerPhase::Move, {0.15f, 0.4f});
  Frame();
  EXPECT_GT(TouchControls::GetAxis("Joystick").y, 0.9f);
  EXPECT_EQ(TouchControls::GetAxis("Touchpad"), Vec2(0, 0));
}

TEST_F(InputTest, TouchButtonsReportDownHeldUpAndClick) {
  // In the kit's coordinates, which start at the bottom left; away lies outside the button.
  const Vec2 punch{0.79f, 0.15f}, away{0.3f, 0.9f};
  struct Step {
    const char* what;
    std::function<void()> act;
    bool down, held, up, click;
  };
  // State carries over from step to step, so a new step must start from what the previous one left
  // pressed.
  const Step steps[] = {
      {"press", [&] { input.Pointer(0, PointerPhase::Down, punch); }, true, true, false, false},
      {"hold", [] {}, false, true, false, false},
      {"release over it", [&] { input.Pointer(0, PointerPhase::Up, punch); }, false, false, true,
       true},
      {"idle", [] {}, false, false, false, false},
      {"press again", [&] { input.Pointer(0, PointerPhase::Down, punch); }, true, true, false,
       false},
      {"slide off and release",
       [&] {
         // The button keeps its pointer after it slides off, so the release still gives the up
         // edge. A click also needs the release to happen over the button.
         input.Pointer(0, PointerPhase::Move, away);
         input.Pointer(0, PointerPhase::Up, away);
       },
       false, false, true, false},
      {"tap within a frame",
       [&] {
         // Down, up and click all come in the same frame, while held reads false because the
         // button is already released when the frame is evaluated.
         input.Pointer(4, PointerPhase::Down, punch);
         input.Pointer(4, PointerPhase::Up, punch);
       },
       true, false, true, true},
      {"two fingers, one lifts",
       [&] {
         // The button stays held while at least one pointer is on it, so the first finger to lift
         // gives neither an up edge nor a click.
         input.Pointer(5, PointerPhase::Down, punch);
         input.Pointer(6, PointerPhase::Down, punch);
         input.Pointer(5, PointerPhase::Up, punch);
       },
       true, true, false, false},
      {"the other lifts", [&] { input.Pointer(6, PointerPhase::Up, punch); }, false, false, true,
       true},
      {"scripted press", [&] { input.touch().PressButton("Punch", true); }, true, true, false,
       false},
      {"scripted release", [&] { input.touch().PressButton("Punch", false); }, false, false, true,
       true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Frame();
    EXPECT_EQ(TouchControls::GetButtonDown("Punch"), s.down);
    EXPECT_EQ(TouchControls::GetButton("Punch"), s.held);
    EXPECT_EQ(TouchControls::GetButtonUp("Punch"), s.up);
    EXPECT_EQ(TouchControls::GetButtonClick("Punch"), s.click);
    // The button sits on the touch pad, which never sees these presses.
    EXPECT_EQ(TouchControls::GetAxis("Touchpad"), Vec2(0, 0));
  }
  // Guards the kit's name list: a name in it without a button behind it fails here.
  for (const char* name : engine::TouchKit::kButtons)
    EXPECT_TRUE(input.touch().HasButton(name)) << name;
}

TEST_F(InputTest, UnknownNamesWarnOnceAndReadNothing) {
  struct Case {
    const char* what;
    std::function<bool()> read;  // true when it read something
    const char* warning;
  };
  const Case cases[] = {
      {"axis", [] { return Input::GetAxis("Horizonal") != 0; }, "no axis named 'Horizonal'"},
      {"raw axis", [] { return Input::GetAxisRaw("Horizonal") != 0; }, "'Horizonal'"},
      {"button", [] { return Input::GetButtonDown("Fire9"); }, "no button named 'Fire9'"},
      {"key", [] { return Input::GetKey("Shfit"); }, "no key named 'Shfit'"},
      {"kit axis", [] { return TouchControls::GetAxis("Stick").x != 0; }, "'Stick'"},
      {"kit button", [] { return TouchControls::GetButtonClick("Kick"); }, "'Kick'"},
  };
  // Shared by all the cases, so the counts below run over everything logged so far.
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(c.read());
      // Frames between the reads show that "once" means once in total and not once per frame.
      Frame();
    }
    // The raw axis case finds only the warning left by the axis case before it: a warning is tied
    // to the unknown name, not to the function that asked.
    EXPECT_EQ(log.Count(LogLevel::Warning, c.warning), 1u);
  }
}

TEST(InputNoSystem, ReadsNothingWithOneWarning) {
  // No InputSystem is attached to this world, so the static calls have nothing to read from.
  engine::World world;
  world.MakeCurrent();
  LogCapture log;
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::E));
  EXPECT_FALSE(TouchControls::GetButtonDown("Punch"));
  // Three different calls share one warning, so game code polling every frame does not flood the
  // log.
  EXPECT_EQ(log.Count(LogLevel::Warning, "no input system"), 1u);
}

// ---------------------------------------------------------------- scripted timeline

TEST_F(InputTest, TimelinePlaysEachEntryOnItsFrame) {
  const char* text = R"([
    {"frame": 2, "button": "Punch", "down": true},
    {"frame": 3, "key": "E", "down": true},
    {"frame": 4, "key": "E", "down": false},
    {"frame": 4, "button": "Punch", "down": false},
    {"frame": 5, "axis": "Horizontal", "value": 1},
    {"time": 0.5, "key": "Left Shift", "down": true},
    {"frame": 10, "axis": "Horizontal", "value": null},
    {"frame": 11, "axis": "Joystick", "value": [0, 1]},
    {"frame": 12, "touch": "down", "id": 1, "x": 0.5, "y": 0.5},
    {"frame": 13, "touch": "move", "id": 1, "x": 0.6, "y": 0.5},
    {"frame": 14, "touch": "up", "id": 1, "x": 0.6, "y": 0.5},
    {"frame": 15, "button": "Fire1", "down": true},
    {"frame": 15, "mouse": [0.25, 0.5]}
  ])";
  // Entries need not be in playing order: the one at 0.5 s stands before frame 10 but is due at
  // 0.5 * 60 = frame 30.
  engine::InputTimeline t = engine::ParseInputTimeline(text, "test", &input);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  ASSERT_TRUE(t.ok()) << t.errors.front();
  ASSERT_EQ(t.entries.size(), 13u);
  EXPECT_EQ(t.entries[1].line, 3);
  auto* script = static_cast<engine::ScriptedInputSource*>(
      input.AddSource(std::make_unique<engine::ScriptedInputSource>(t.entries)));

  // The first Frame after adding the source is the timeline's frame 0. The loop runs past 30 to
  // cover the last entry and the frame after it.
  for (int frame = 0; frame <= 31; ++frame) {
    Frame();
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(TouchControls::GetButtonDown("Punch"), frame == 2);
    EXPECT_EQ(TouchControls::GetButtonClick("Punch"), frame == 4);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::E), frame == 3);
    EXPECT_EQ(Input::GetKeyUp(KeyCode::E), frame == 4);
    // An axis value holds until it is replaced or set to null: from frame 5 up to, but not
    // including, frame 10.
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), frame >= 5 && frame < 10 ? 1 : 0);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::LeftShift), frame == 30);  // half a second at 60 Hz
    // Nothing clears this one, so the stick stays pushed to the end of the run.
    EXPECT_EQ(TouchControls::GetAxis("Joystick").y, frame >= 11 ? 1 : 0);
    // The move covers 0.1 of the width, so 128 pixels times 0.1 gives 12.8, for that frame only.
    EXPECT_NEAR(TouchControls::GetAxis("Touchpad").x, frame == 13 ? 0.1f * 1280 * 0.1f : 0, 1e-3f);
    EXPECT_EQ(Input::GetButtonDown("Fire1"), frame == 15);
  }
  // Timeline positions are fractions of the screen: 0.25 * 1280 and 0.5 * 720.
  EXPECT_EQ(Input::mousePosition(), Vec2(320, 360));
  EXPECT_TRUE(script->finished());
}

TEST(InputTimeline, BadEntriesAreNamedWithTheirIndexAndLine) {
  struct Case {
    const char* entry;
    const char* error;
  };
  // Each error is a fragment to look for, not the full message. In the "dwon" case "down" is
  // missing too, yet only the misplaced field is expected.
  const Case cases[] = {
      {R"(42)", "is number, not an object"},
      {R"({"key": "E", "down": true})", "needs \"frame\" or \"time\""},
      {R"({"frame": 1, "time": 2, "key": "E", "down": true})", "both \"frame\" and \"time\""},
      {R"({"frame": -1, "key": "E", "down": true})", "\"frame\" must be a whole number"},
      {R"({"frame": 1.5, "key": "E", "down": true})", "\"frame\" must be a whole number"},
      {R"({"time": "soon", "key": "E", "down": true})", "\"time\" must be a number"},
      {R"({"frame": 1})", "needs one of"},
      {R"({"frame": 1, "key": "Shfit", "down": true})", "unknown key name 'Shfit'"},
      {R"({"frame": 1, "key": "E"})", "needs \"down\""},
      {R"({"frame": 1, "key": "E", "down": "yes"})", "needs \"down\""},
      {R"({"frame": 1, "key": "E", "dwon": true})", "field \"dwon\" does not belong"},
      {R"({"frame": 1, "key": "E", "axis": "Vertical", "down": true})", "one per entry"},
      {R"({"frame": 1, "axis": "Horizonal", "value": 1})", "unknown axis 'Horizonal'"},
      {R"({"frame": 1, "axis": "Vertical"})", "needs \"value\""},
      {R"({"frame": 1, "axis": "Vertical", "value": "up"})", "must be a number or null"},
      {R"({"frame": 1, "axis": "Joystick", "value": 1})", "must be [x, y] or null"},
      {R"({"frame": 1, "button": "Kick", "down": true})", "unknown button 'Kick'"},
      {R"({"frame": 1, "touch": "tap", "x": 0.5, "y": 0.5})", "\"down\", \"move\" or \"up\""},
      {R"({"frame": 1, "touch": "down", "x": 1.5, "y": 0.5})", "between 0 and 1"},
      {R"({"frame": 1, "touch": "down", "x": 0.5, "y": 0.5, "id": -2})", "\"id\" must be"},
      {R"({"frame": 1, "mouse": [0.5]})", "\"mouse\" must be [x, y]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The bad entry sits second, on the third line, between two good ones.
    std::string text = std::string("[\n  {\"frame\": 0, \"key\": \"W\", \"down\": true},\n  ") +
                       c.entry + ",\n  {\"frame\": 2, \"key\": \"W\", \"down\": false}\n]";
    LogCapture log;
    engine::InputTimeline t = engine::ParseInputTimeline(text, "moves.json");
    // Exactly one error per bad entry, even where several rules are broken, so the order of the
    // parser's checks matters.
    ASSERT_EQ(t.errors.size(), 1u);
    // The index counts from 0 and the line from 1.
    EXPECT_NE(t.errors[0].find("moves.json: entry [1] at line 3: "), std::string::npos)
        << t.errors[0];
    EXPECT_NE(t.errors[0].find(c.error), std::string::npos) << t.errors[0];
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.error));
    ASSERT_EQ(t.entries.size(), 2u);  // the good ones stay
    // An entry keeps its index from the text: the third one is still 2 although it now sits at
    // position 1 of the list.
    EXPECT_EQ(t.entries[1].index, 2u);
  }
}

TEST(InputTimeline, WholeFileProblems) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[\n  {\"frame\": 0,, \"key\": \"E\"}\n]", "not valid JSON at line 2, column 15"},
      {"{\"frames\": []}", "expected an array of entries"},
      {"\"E\"", "expected an array of entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    engine::InputTimeline t = engine::ParseInputTimeline(c.text, "f.json");
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_NE(t.errors[0].find(c.error), std::string::npos) << t.errors[0];
    // Unlike one bad entry, a fault in the whole text leaves nothing to play.
    EXPECT_TRUE(t.entries.empty());
  }
  // The object form, read from a file; a missing file is one clear error.
  testsupport::TempDir dir;
  auto path = dir.path() / "timeline.json";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is loaded. The extra "seed" field is accepted without an error.
  std::ofstream(path) << "{\"seed\": 3,\n \"events\": [\n  {\"frame\": 0, \"key\": \"E\", "
                         "\"down\": true},\n  {\"frame\": 1, \"key\": \"Q!\", \"down\": true}]}";
  engine::InputTimeline t = engine::LoadInputTimeline(path);
  ASSERT_EQ(t.entries.size(), 1u);
  ASSERT_EQ(t.errors.size(), 1u);
  EXPECT_NE(t.errors[0].find("entry [1] at line 4: unknown key name 'Q!'"), std::string::npos)
      << t.errors[0];
  // Assigning replaces the whole result, so the single error counted next comes from this load; a
  // missing file is reported like any other fault.
  t = engine::LoadInputTimeline(dir.path() / "missing.json");
  ASSERT_EQ(t.errors.size(), 1u);
  EXPECT_NE(t.errors[0].find("missing.json"), std::string::npos) << t.errors[0];
}

}  // namespace
