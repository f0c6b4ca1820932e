#pragma once
// Keyboard, mouse, gamepad and touch from SDL events. The window code (or a test) feeds the
// events it receives; the source hands them to the input system at its next update.
#include <engine/input.h>

#include <SDL.h>

#include <vector>

namespace engine {

class SdlInputSource final : public InputSource {
 public:
  /// The left mouse button also acts as touch pointer -1, so a desktop player can use the
  /// on-screen controls.
  bool mouseDrivesTouch = true;

  SdlInputSource() = default;
  ~SdlInputSource() override;  // closes the gamepads it opened
  SdlInputSource(const SdlInputSource&) = delete;
  SdlInputSource& operator=(const SdlInputSource&) = delete;

  /// Queues an event; true when it is one this source reads (keys, mouse, gamepad, touch,
  /// window focus and size, quit).
  bool Feed(const SDL_Event& event);
  /// Feeds every event SDL has waiting (needs SDL's event subsystem).
  void PollSdl();
  /// SDL asked the application to quit (window closed).
  bool quitRequested() const { return quit_; }

  void Pump(InputSystem& input) override;

  /// The key an SDL key code stands for (None when it has no counterpart).
  static KeyCode FromSdlKey(SDL_Keycode key);

 private:
  void Apply(const SDL_Event& e, InputSystem& input);
  std::vector<SDL_Event> queue_;
  std::vector<SDL_GameController*> controllers_;
  bool quit_ = false;
};

}  // namespace engine
