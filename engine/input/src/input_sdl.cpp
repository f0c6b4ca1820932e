// SDL events to device changes: keys by key code, the mouse with its y flipped to point up,
// gamepad sticks scaled to -1..1 (up positive), fingers as touch pointers.
#include <engine/input_sdl.h>

#include <algorithm>

namespace engine {
namespace {

// Works only while the enumerators after first are consecutive: Offset(KeyCode::A, 2) gives the
// third letter. Inserting a value inside such a run would silently shift the keys behind it, and n
// is not range checked.
KeyCode Offset(KeyCode first, int n) {
  return static_cast<KeyCode>(static_cast<int>(first) + n);
}

// A plain offset would not do here, because SDL numbers the middle button before the right one
// while Mouse1 is right and Mouse2 is middle. Unknown buttons give None, which SetKey ignores.
KeyCode MouseKey(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return KeyCode::Mouse0;
    case SDL_BUTTON_RIGHT:
      return KeyCode::Mouse1;
    case SDL_BUTTON_MIDDLE:
      return KeyCode::Mouse2;
    case SDL_BUTTON_X1:
      return KeyCode::Mouse3;
    case SDL_BUTTON_X2:
      return KeyCode::Mouse4;
    default:
      return KeyCode::None;
  }
}

// The values returned span JoystickButton0 to JoystickButton15. The device-removed branch in Apply
// releases exactly those 16, so mapping a button past 15 means widening that loop too.
KeyCode PadButton(uint8_t button) {
  // The usual numbering of gamepad buttons: A B X Y, shoulders, back, start, stick clicks.
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return KeyCode::JoystickButton0;
    case SDL_CONTROLLER_BUTTON_B:
      return KeyCode::JoystickButton1;
    case SDL_CONTROLLER_BUTTON_X:
      return KeyCode::JoystickButton2;
    case SDL_CONTROLLER_BUTTON_Y:
      return KeyCode::JoystickButton3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return KeyCode::JoystickButton4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return KeyCode::JoystickButton5;
    case SDL_CONTROLLER_BUTTON_BACK:
      return KeyCode::JoystickButton6;
    case SDL_CONTROLLER_BUTTON_START:
      return KeyCode::JoystickButton7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return KeyCode::JoystickButton8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return KeyCode::JoystickButton9;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return KeyCode::JoystickButton10;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return KeyCode::JoystickButton11;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return KeyCode::JoystickButton12;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return KeyCode::JoystickButton13;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return KeyCode::JoystickButton14;
    case SDL_CONTROLLER_BUTTON_MISC1:
      return KeyCode::JoystickButton15;
    default:
      return KeyCode::None;
  }
}

// Keeps the low 30 bits of the 64-bit finger id, so the result fits an int and is never negative.
// That leaves -1 free for the mouse's own pointer. An id of 0x40000005 becomes pointer 5.
int FingerPointer(SDL_FingerID id) {
  return static_cast<int>(static_cast<uint64_t>(id) & 0x3fffffff);
}

}  // namespace

// Handles opened on device-added events are owned by this object and stay in the list until this
// point.
SdlInputSource::~SdlInputSource() {
  for (SDL_GameController* c : controllers_)
    SDL_GameControllerClose(c);
}

// Keys are matched by the symbol they produce, not by their place on the keyboard, so the result
// follows the user's layout. Runs that are in order on both sides are handled by subtraction:
// SDLK_c is 2 past SDLK_a, so it lands 2 past KeyCode::A. Everything else needs its own case, and
// an unlisted key gives None.
KeyCode SdlInputSource::FromSdlKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return Offset(KeyCode::A, static_cast<int>(k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return Offset(KeyCode::Alpha0, static_cast<int>(k - SDLK_0));
  // SDL puts keypad 0 after keypad 9, so the run starts at 1 and keypad 0 has a case of its own
  // below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return Offset(KeyCode::Keypad1, static_cast<int>(k - SDLK_KP_1));
  if (k >= SDLK_F1 && k <= SDLK_F12) return Offset(KeyCode::F1, static_cast<int>(k - SDLK_F1));
  switch (k) {
    case SDLK_KP_0:
      return KeyCode::Keypad0;
    case SDLK_KP_ENTER:
      return KeyCode::KeypadEnter;
    case SDLK_KP_PLUS:
      return KeyCode::KeypadPlus;
    case SDLK_KP_MINUS:
      return KeyCode::KeypadMinus;
    case SDLK_KP_MULTIPLY:
      return KeyCode::KeypadMultiply;
    case SDLK_KP_DIVIDE:
      return KeyCode::KeypadDivide;
    case SDLK_KP_PERIOD:
      return KeyCode::KeypadPeriod;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_RETURN:
      return KeyCode::Return;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_INSERT:
      return KeyCode::Insert;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    case SDLK_PAGEUP:
      return KeyCode::PageUp;
    case SDLK_PAGEDOWN:
      return KeyCode::PageDown;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_MINUS:
      return KeyCode::Minus;
    case SDLK_EQUALS:
      return KeyCode::Equals;
    case SDLK_LEFTBRACKET:
      return KeyCode::LeftBracket;
    case SDLK_RIGHTBRACKET:
      return KeyCode::RightBracket;
    case SDLK_SEMICOLON:
      return KeyCode::Semicolon;
    case SDLK_QUOTE:
      return KeyCode::Quote;
    case SDLK_COMMA:
      return KeyCode::Comma;
    case SDLK_PERIOD:
      return KeyCode::Period;
    case SDLK_SLASH:
      return KeyCode::Slash;
    case SDLK_BACKSLASH:
      return KeyCode::Backslash;
    case SDLK_BACKQUOTE:
      return KeyCode::BackQuote;
    default:
      return KeyCode::None;
  }
}

// Only stores a copy of the event; the input system sees it when Pump runs, so events may be fed
// at any moment between frames. The result tells the caller whether the event was taken.
bool SdlInputSource::Feed(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_WINDOWEVENT:
      queue_.push_back(e);
      return true;
    // Quitting is no device change, so the flag is set at once instead of waiting in the queue for
    // Pump.
    case SDL_QUIT:
      quit_ = true;
      return true;
    default:
      return false;
  }
}

void SdlInputSource::PollSdl() {
  // Polling needs SDL's event subsystem; without it this does nothing, and events can still come
  // in through Feed.
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e;
  // Drains SDL's whole queue. Events that Feed turns down are dropped here, so nobody else polling
  // SDL will see them.
  while (SDL_PollEvent(&e))
    Feed(e);
}

// Replays the events in arrival order, so a press and a release within one frame both reach SetKey
// and leave both edges. The queue is emptied afterwards so that nothing is applied twice.
void SdlInputSource::Pump(InputSystem& input) {
  for (const SDL_Event& e : queue_)
    Apply(e, input);
  queue_.clear();
}

// The screen size is read anew for each event, so a resize earlier in the queue already counts for
// the mouse events behind it.
void SdlInputSource::Apply(const SDL_Event& e, InputSystem& input) {
  const float w = static_cast<float>(input.screenWidth());
  const float h = static_cast<float>(input.screenHeight());
  // Window pixels have y down; ours point up.
  auto pixels = [&](int x, int y) {
    // In a window 600 high, y 150 from the top becomes 450 from the bottom.
    return Vec2{static_cast<float>(x), h - static_cast<float>(y)};
  };
  // Brings pixels to the 0..1 range in which fingers arrive, so both kinds of pointer share one
  // scale: (400, 450) in an 800 x 600 window gives (0.5, 0.75).
  auto normalized = [&](Vec2 p) { return Vec2{p.x / w, p.y / h}; };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) return;  // held keys stay held; repeats add nothing
      input.SetKey(FromSdlKey(e.key.keysym.sym), e.type == SDL_KEYDOWN);
      return;
    // The mouse acts as pointer -1 and moves it only while the left button is held, matching the
    // Down and Up sent by the button branch.
    case SDL_MOUSEMOTION: {
      Vec2 p = pixels(e.motion.x, e.motion.y);
      input.SetMousePosition(p);
      // A relative motion has no origin, so its y is only negated and not subtracted from the
      // height.
      input.AddMouseDelta({static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)});
      // Touches already arrive as fingers; SDL's mouse copies of them are left out.
      if (mouseDrivesTouch && e.motion.which != SDL_TOUCH_MOUSEID &&
          (e.motion.state & SDL_BUTTON_LMASK))
        input.Pointer(-1, PointerPhase::Move, normalized(p));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      Vec2 p = pixels(e.button.x, e.button.y);
      // The click carries its own position; setting it first makes the frame's mouse position that
      // of the click even without a motion event before it.
      input.SetMousePosition(p);
      input.SetKey(MouseKey(e.button.button), down);
      if (mouseDrivesTouch && e.button.which != SDL_TOUCH_MOUSEID &&
          e.button.button == SDL_BUTTON_LEFT)
        input.Pointer(-1, down ? PointerPhase::Down : PointerPhase::Up, normalized(p));
      return;
    }
    case SDL_MOUSEWHEEL: {
      float y = static_cast<float>(e.wheel.y);
      // With flipped scrolling SDL reports the opposite sign; turning it back gives the same sign
      // under either system setting.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      input.AddScroll(y);
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // The SDL range is -32768 to 32767, so a full push to the negative end divides to slightly
      // below -1 and needs the clamp.
      const float v = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          input.SetGamepadAxis(GamepadAxis::LeftX, v);
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          // SDL counts a stick pushed down as positive, hence the minus for both sticks' y.
          input.SetGamepadAxis(GamepadAxis::LeftY, -v);
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
          input.SetGamepadAxis(GamepadAxis::RightX, v);
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          input.SetGamepadAxis(GamepadAxis::RightY, -v);
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          // A trigger rests at 0 and has no negative side, so anything below 0 is cut off.
          input.SetGamepadAxis(GamepadAxis::LeftTrigger, std::max(v, 0.0f));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          input.SetGamepadAxis(GamepadAxis::RightTrigger, std::max(v, 0.0f));
          break;
        default:
          break;
      }
      return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      input.SetKey(PadButton(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
      return;
    case SDL_CONTROLLERDEVICEADDED:
      // For this event, which is a device index, the form SDL_GameControllerOpen expects. If
      // opening fails, nothing is added to the list.
      if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
          controllers_.push_back(c);
      return;
    // No further events will come from the pad, so a stick or button held while it was unplugged
    // would stay held without this. All pads write to the same axes and buttons, so the reset
    // covers the input of any other pad too.
    case SDL_CONTROLLERDEVICEREMOVED:
      for (int a = 0; a < static_cast<int>(GamepadAxis::Count); ++a)
        input.SetGamepadAxis(static_cast<GamepadAxis>(a), 0);
      for (int b = 0; b < 16; ++b)
        input.SetKey(Offset(KeyCode::JoystickButton0, b), false);
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                                 : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                          : PointerPhase::Move;
      // Finger coordinates are already 0..1 with y down, so the flip is 1 - y and needs no screen
      // size: 0.25 becomes 0.75.
      input.Pointer(FingerPointer(e.tfinger.fingerId), phase, {e.tfinger.x, 1 - e.tfinger.y});
      return;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        input.SetScreenSize(e.window.data1, e.window.data2);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases made while another window has the focus are not for this one, so everything
        // held is let go now rather than staying pressed.
        input.ReleaseAll();
        input.SetFocused(false);
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input.SetFocused(true);
      return;
    default:
      return;
  }
}

}  // namespace engine
