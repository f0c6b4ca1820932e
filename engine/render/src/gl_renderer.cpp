/*
 * Opens an SDL window with an OpenGL context, passes its events to the UI and the input system,
 * and draws the world into it. PumpEvents polls the events; a left click or a touch is offered to
 * the UI before the game, except while the pointer is held for mouse-look. Render gathers the
 * scene, draws it into frame_ directly or by way of a scaled or multisampled buffer, adds the UI
 * at window resolution and copies the result to the window. Both refresh the window size before
 * using it, since pointer positions, touch layout and buffers depend on it. Init must succeed
 * before either is called, and Shutdown also cleans up after an Init that stopped halfway.
 */
#include <engine/input.h>
#include <engine/input_sdl.h>
#include <engine/log.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "gl_internal.h"

namespace engine {
namespace {

using render::gl::ScenePass;
using render::gl::UiPass;

/// An offscreen colour + depth buffer, multisampled when `samples` > 0.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  // What the storage was last allocated with; Ensure compares the next request against it.
  int width = 0, height = 0, samples = 0;

  /// False (with an error line, once per size) when the GL cannot make it.
  bool Ensure(int w, int h, int s) {
    if (fbo && width == w && height == h && samples == s) return true;
    // The GL names are made once and kept; a later change of size or samples only replaces the
    // storage behind them.
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenRenderbuffers(1, &color);
      glGenRenderbuffers(1, &depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    // A sample count of 0 gives ordinary single-sampled storage. Colour and depth must use the
    // same count, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    width = w, height = h, samples = s;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      LogError("Renderer: a frame buffer of " + std::to_string(w) + "x" + std::to_string(h) +
               " with " + std::to_string(s) + " samples is incomplete on this GL");
      return false;
    }
    return true;
  }
  // Needs the context to be current. Clearing the fields as well makes the next Ensure start again
  // with new names.
  void Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteRenderbuffers(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    *this = {};
  }
};

// Owns the window, the context and the GL objects made in it. They have to go in reverse order:
// passes and buffers while the context is current, then the context, then the window, then SDL's
// subsystems.
class GlRenderer final : public Renderer {
 public:
  ~GlRenderer() override { Shutdown(); }

  bool Init(const WindowDef& def);
  bool isNull() const override { return false; }
  Vec2 screenSize() const override {
    return {static_cast<float>(width_), static_cast<float>(height_)};
  }
  void PumpEvents(World& world) override;
  void Render(World& world) override;
  bool ReadPixels(RgbaImage& out) override;
  void PostClose(World&) override {
    // Through SDL's queue, so the close takes the same way as a click on the title bar's button.
    SDL_Event e{};
    // closeRequested_ is not set here; that happens when PumpEvents polls this event.
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_ ? SDL_GetWindowID(window_) : 0;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
  }

 private:
  void Shutdown();
  void UpdateSize(World& world);
  /// The buffer the scene draws into: the frame itself, or a scaled / multisampled one.
  GLuint SceneTarget(int& w, int& h);
  void ResolveScene();
  Vec2 ToPixels(int x, int y) const;
  void OnWindowEvent(World& world, const SDL_WindowEvent& e);
  void OnMouse(const SDL_Event& e, ui::UiEventSystem* ui);
  void OnFinger(const SDL_Event& e, ui::UiEventSystem* ui);
  int FingerId(SDL_FingerID id);
  /// Holds or frees the pointer as the world's input system asks.
  void SyncPointerCapture(World& world);
  // Does nothing without an input_, so the event handlers need no check of their own.
  void Forward(const SDL_Event& e) {
    if (input_) input_->Feed(e);
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool sdlStarted_ = false;
  int width_ = 0, height_ = 0;     // drawable pixels
  int windowW_ = 1, windowH_ = 1;  // window points, as mouse events give them
  // The -1 matches no real size, as UpdateSize keeps the drawable at 1 or more, so its first call
  // always informs the world.
  int sizedW_ = -1, sizedH_ = -1;  // the size the world was last told
  Target frame_;                   // window-sized: the UI draws here and screenshots read it
  Target offscreen_;               // the scene at render scale, multisampled with anti-aliasing
  Target resolve_;                 // a multisampled scene resolved before it is scaled up
  bool sceneOffscreen_ = false;
  int maxSamples_ = 0;
  bool hasFrame_ = false;
  ScenePass scene_;
  UiPass ui_;
  bool passesReady_ = false;
  render::SceneList list_;
  std::vector<render::TouchControlRect> touch_;
  float pixelsPerDp_ = 1;
  bool mouseActsAsTouch_ = false;
  bool mouseCaptured_ = false;   // the UI holds the current mouse press
  bool relativeMouse_ = false;   // the pointer is held for mouse-look (InputSystem's capture)
  bool captureRefused_ = false;  // SDL could not hold it for the current wish
  // SDL's finger ids mapped to small numbers counted from 0; an entry lives until that finger
  // lifts.
  std::map<SDL_FingerID, int> fingers_;
  // Whether the UI took a finger's press, keyed by the small number from fingers_.
  std::map<int, bool> fingerOnUi_;
  int nextFinger_ = 0;
  // 0 until a first frame has been presented, which leaves that frame out of the timing.
  int64_t lastFrameNs_ = 0;
  double smoothedMs_ = 0;
  std::string overlay_;
};

// The steady clock does not jump when the system time is changed; only differences between two
// readings mean anything.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Returns false at the first step that cannot be done without. Whatever was made by then stays
// recorded in the members, so the destructor's Shutdown can free it.
bool GlRenderer::Init(const WindowDef& def) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    LogError(std::string("Renderer: no display to open a window on (") + SDL_GetError() + ")");
    return false;
  }
  sdlStarted_ = true;
  // Missing gamepad support is only logged, as the game can still be played without it.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    LogInfo(std::string("Renderer: gamepads are unavailable (") + SDL_GetError() + ")");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse stays a mouse unless --touch
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
  flags |= def.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // A requested width of 0 becomes 64 and one of 20000 becomes 16384.
  int w = std::clamp(def.width, 64, 16384), h = std::clamp(def.height, 64, 16384);
  window_ = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                             h, flags);
  if (!window_) {
    LogError(std::string("Renderer: the window cannot be created (") + SDL_GetError() + ")");
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    LogError(std::string("Renderer: no OpenGL 3.3 core context (") + SDL_GetError() + ")");
    return false;
  }
  // epoxy reports the version as ten times the major number plus the minor one, so 3.3 is 33.
  int version = epoxy_gl_version();
  if (epoxy_is_desktop_gl() ? version < 33 : version < 30) {
    LogError("Renderer: OpenGL " + std::to_string(version / 10) + "." +
             std::to_string(version % 10) + " is too old; 3.3 core (or ES 3.0) is needed");
    return false;
  }
  if (SDL_GL_SetSwapInterval(def.vsync ? 1 : 0) != 0 && def.vsync)
    LogInfo("Renderer: vsync is unavailable; the frame pacer alone keeps the rate");
  if (!scene_.Init() || !ui_.Init()) {
    LogError("Renderer: the shaders could not be built on this GL");
    return false;
  }
  // Set only when both passes are built, because Shutdown releases them on the strength of this
  // flag.
  passesReady_ = true;
  // The upper limit SceneTarget applies to the anti-aliasing setting.
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  mouseActsAsTouch_ = def.mouseActsAsTouch;
  settings.showTouchControls = def.mouseActsAsTouch;
  float ddpi = 0;
  // A failed query counts as a density of 0, and the line below keeps the result at 1 or more.
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &ddpi, nullptr, nullptr) != 0) ddpi = 0;
  pixelsPerDp_ = std::max(1.0f, render::PixelsPerDp(ddpi));
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  LogInfo(std::string("Renderer: OpenGL ") + std::to_string(version / 10) + "." +
          std::to_string(version % 10) + " on " + (vendor ? vendor : "an unknown device"));
  // Read here so that screenSize is already right before the first PumpEvents or Render.
  SDL_GetWindowSize(window_, &windowW_, &windowH_);
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  return true;
}

// Undoes as much of Init as was reached. Each handle is cleared once freed, so a second call finds
// nothing left to do.
void GlRenderer::Shutdown() {
  if (relativeMouse_) SDL_SetRelativeMouseMode(SDL_FALSE);
  relativeMouse_ = false;
  if (context_) {
    // GL deletes act on the current context, so this window's own is made current before anything
    // is released.
    SDL_GL_MakeCurrent(window_, context_);
    if (passesReady_) {
      scene_.Release();
      ui_.Release();
    }
    frame_.Release();
    offscreen_.Release();
    resolve_.Release();
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
  }
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdlStarted_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  sdlStarted_ = false;
}

// Converts window points, counted from the top left, to drawable pixels counted from the bottom
// left. In a window of 800x600 points with 1600x1200 pixels, the point (100, 50) becomes (200,
// 1100).
Vec2 GlRenderer::ToPixels(int x, int y) const {
  float sx = static_cast<float>(width_) / static_cast<float>(std::max(windowW_, 1));
  float sy = static_cast<float>(height_) / static_cast<float>(std::max(windowH_, 1));
  return {static_cast<float>(x) * sx, static_cast<float>(height_) - static_cast<float>(y) * sy};
}

void GlRenderer::UpdateSize(World& world) {
  SDL_GetWindowSize(window_, &windowW_, &windowH_);
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  // At least one pixel each way, because Render divides by the height for the aspect ratio.
  width_ = std::max(width_, 1);
  height_ = std::max(height_, 1);
  // The members above are refreshed on every call, but the layout and the world's systems are
  // updated only when the drawable size changes.
  if (width_ == sizedW_ && height_ == sizedH_) return;
  sizedW_ = width_;
  sizedH_ = height_;
  Vec2 screen = screenSize();
  if (auto* ui = ui::UiEventSystem::Of(world)) ui->SetScreenSize(screen);
  // Mouse events come in window points; the input system reads them against the window size.
  float density = pixelsPerDp_ * static_cast<float>(width_) / static_cast<float>(windowW_);
  // The density includes the drawable pixels per window point: a pixelsPerDp_ of 1.5 with 1600
  // pixels across 800 points gives 3.
  touch_ = render::LayoutTouchControls(screen, density);
  if (auto* input = InputSystem::Of(world)) {
    input->SetScreenSize(windowW_, windowH_);
    render::ApplyTouchLayout(input->touch(), touch_, screen);
  }
}

void GlRenderer::OnWindowEvent(World& world, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      RaiseWindowEvent(world, WindowEvent::FocusLost, minimized_);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      RaiseWindowEvent(world, WindowEvent::FocusGained, minimized_);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      RaiseWindowEvent(world, WindowEvent::Minimized, minimized_);
      break;
    // SDL can report a window's return in any of these ways, so all three are passed on as
    // Restored.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      RaiseWindowEvent(world, WindowEvent::Restored, minimized_);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      closeRequested_ = true;
      RaiseWindowEvent(world, WindowEvent::Closed, minimized_);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      UpdateSize(world);
      break;
    default:
      break;
  }
}

// Decides whether the UI, the game or both get a mouse event. Motion goes to both, and so does a
// left release the UI did not capture; other buttons go to the game alone.
void GlRenderer::OnMouse(const SDL_Event& e, ui::UiEventSystem* ui) {
  // SDL's mouse copies of touches are left out; the fingers themselves arrive too.
  Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
  if (which == SDL_TOUCH_MOUSEID) return;
  // Finger numbers count up from 0, so -1 cannot clash with one of them.
  constexpr int kMousePointer = -1;
  if (relativeMouse_) {
    // Mouse-look: motion turns the camera and clicks are the game's, not the UI's.
    Forward(e);
    return;
  }
  if (e.type == SDL_MOUSEMOTION) {
    if (ui) ui->PointerMove(kMousePointer, ToPixels(e.motion.x, e.motion.y));
    Forward(e);
    return;
  }
  if (e.button.button != SDL_BUTTON_LEFT || !ui) {
    Forward(e);
    return;
  }
  Vec2 p = ToPixels(e.button.x, e.button.y);
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    // A press the UI takes is not the game's: clicking a button does not also fire.
    mouseCaptured_ = ui->PointerDown(kMousePointer, p);
    if (!mouseCaptured_) Forward(e);
  } else {
    // The release follows its press: the UI is always told, but the game hears of it only if it
    // also got the press, so it never sees half a click.
    ui->PointerUp(kMousePointer, p);
    if (!mouseCaptured_) Forward(e);
    mouseCaptured_ = false;
  }
}

// Numbers a new finger on its first event. Two fingers get 0 and 1, and a third gets 2 even if
// finger 0 has lifted meanwhile; counting restarts only when no finger is left.
int GlRenderer::FingerId(SDL_FingerID id) {
  auto it = fingers_.find(id);
  if (it != fingers_.end()) return it->second;
  int mine = nextFinger_++;
  fingers_[id] = mine;
  return mine;
}

void GlRenderer::OnFinger(const SDL_Event& e, ui::UiEventSystem* ui) {
  settings.showTouchControls = true;  // a real touch screen: show its controls from now on
  int id = FingerId(e.tfinger.fingerId);
  // SDL gives touches as fractions of the window from the top left. On a drawable 1080 pixels
  // high, a y of 0.25 becomes 810 from the bottom.
  Vec2 p{e.tfinger.x * static_cast<float>(width_), (1 - e.tfinger.y) * static_cast<float>(height_)};
  // A new entry starts as false, so a motion whose press was never seen goes to the game.
  bool& onUi = fingerOnUi_[id];
  switch (e.type) {
    case SDL_FINGERDOWN:
      // Whoever takes the press keeps the finger: its later motion and release follow this flag,
      // even when it slides on or off a control.
      onUi = ui && ui->PointerDown(id, p);
      if (!onUi) Forward(e);
      break;
    case SDL_FINGERMOTION:
      if (onUi && ui)
        ui->PointerMove(id, p);
      else
        Forward(e);
      break;
    default:
      if (onUi && ui)
        ui->PointerUp(id, p);
      else
        Forward(e);
      // onUi refers into this map, so the entry may be erased only after the flag's last use.
      fingerOnUi_.erase(id);
      fingers_.erase(e.tfinger.fingerId);
      if (fingers_.empty()) nextFinger_ = 0;
      break;
  }
}

// Compares the wish with the present state and calls SDL only when they differ. With the mouse
// acting as touch the pointer is never held.
void GlRenderer::SyncPointerCapture(World& world) {
  const InputSystem* input = InputSystem::Of(world);
  const bool hold = input && input->pointerCaptured() && !mouseActsAsTouch_;
  // Once the wish is dropped the refusal is forgotten, so the next wish is tried again.
  if (!hold) captureRefused_ = false;
  if (hold == relativeMouse_ || (hold && captureRefused_)) return;
  if (SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE) != 0 && hold) {
    // Asked once per wish, so a driver without it does not flood the log.
    LogWarning(std::string("Renderer: the pointer cannot be held for mouse-look (") +
               SDL_GetError() + "); it stays free");
    captureRefused_ = true;
    return;
  }
  relativeMouse_ = hold;
}

void GlRenderer::PumpEvents(World& world) {
  // Set before polling, so the events fed below are read in the right mode.
  if (input_) input_->mouseDrivesTouch = mouseActsAsTouch_;
  // Comes before the loop because ToPixels and OnFinger convert with these sizes.
  UpdateSize(world);
  // Also before the loop, since OnMouse picks its route by relativeMouse_.
  SyncPointerCapture(world);
  ui::UiEventSystem* ui = ui::UiEventSystem::Of(world);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      // A request to quit the whole application, handled like a close of the window.
      case SDL_QUIT:
        closeRequested_ = true;
        RaiseWindowEvent(world, WindowEvent::Closed, minimized_);
        break;
      case SDL_WINDOWEVENT:
        OnWindowEvent(world, e.window);
        Forward(e);
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        OnMouse(e, ui);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        OnFinger(e, ui);
        break;
      // Typed text goes to the UI alone, while the key presses behind it still reach the input
      // system below.
      case SDL_TEXTINPUT:
        if (ui) ui->TextInput(e.text.text);
        break;
      case SDL_KEYDOWN:
        // Backspace and Return do not arrive as text input, so a focused field gets them from the
        // key events.
        if (ui && ui->focused()) {
          if (e.key.keysym.sym == SDLK_BACKSPACE) ui->Backspace();
          if (e.key.keysym.sym == SDLK_RETURN) ui->Submit();
        }
        Forward(e);
        break;
      default:
        Forward(e);
        break;
    }
  }
}

GLuint GlRenderer::SceneTarget(int& w, int& h) {
  // Clamping would let a NaN through to the rounding below, so any scale that is not finite counts
  // as 1.
  float scale =
      std::isfinite(settings.renderScale) ? std::clamp(settings.renderScale, 0.25f, 1.0f) : 1.0f;
  int samples = std::clamp(settings.antiAliasing, 0, maxSamples_);
  w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width_) * scale)));
  h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height_) * scale)));
  sceneOffscreen_ = samples > 0 || w != width_ || h != height_;
  if (sceneOffscreen_ && offscreen_.Ensure(w, h, samples)) return offscreen_.fbo;
  // When Ensure returns false, the scene is drawn at full size into frame_, and the cleared flag
  // keeps ResolveScene from copying over it.
  sceneOffscreen_ = false;
  w = width_, h = height_;
  return frame_.fbo;
}

// Brings an offscreen scene into frame_. A 960x540 scene with 4 samples for a 1920x1080 window is
// first resolved into resolve_ at 960x540, then stretched; one without samples, or already at
// window size, takes a single blit.
void GlRenderer::ResolveScene() {
  if (!sceneOffscreen_) return;
  GLuint from = offscreen_.fbo;
  const int w = offscreen_.width, h = offscreen_.height;
  // A multisampled buffer only resolves at its own size; scaling up is a second blit.
  if (offscreen_.samples > 0 && (w != width_ || h != height_) && resolve_.Ensure(w, h, 0)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_.fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    from = resolve_.fbo;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.fbo);
  // At equal size pixels map one to one and need no filter; a stretched scene is smoothed. Only
  // colour is copied, not depth.
  glBlitFramebuffer(0, 0, w, h, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                    w == width_ && h == height_ ? GL_NEAREST : GL_LINEAR);
}

void GlRenderer::Render(World& world) {
  // Cleared before the minimized test, so a skipped frame reports zeros instead of the previous
  // counts.
  stats_ = {};
  if (minimized_) return;  // the simulation goes on; nobody sees the frame
  UpdateSize(world);
  // The frame is built in a buffer of its own because the window's back buffer is undefined after
  // a swap, and ReadPixels may come later.
  frame_.Ensure(width_, height_, 0);
  const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
  // Has to precede GatherScene, so the cameras already have this frame's aspect when the scene is
  // gathered.
  for (Camera* c : world.FindObjectsOfType<Camera>())
    c->aspect = aspect;

  render::GatherScene(world, aspect, settings, list_);
  stats_.visible = list_.visible;
  stats_.culled = list_.culled;
  int sceneW = 0, sceneH = 0;
  GLuint sceneTarget = SceneTarget(sceneW, sceneH);
  scene_.Draw(list_, settings, sceneW, sceneH, sceneTarget, stats_);
  ResolveScene();
  // The scene may have been drawn elsewhere at another size, so the target and viewport are set
  // again for the UI.
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glViewport(0, 0, width_, height_);
  // The overlay text is written at the end of Render, so what shows here are the previous frame's
  // figures.
  ui_.Draw(world, settings, screenSize(), touch_, settings.showFrameTime ? overlay_ : std::string(),
           stats_);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(window_);
  hasFrame_ = true;
  // Summed only now, after the scene and UI passes have added their counts.
  stats_.drawCalls = stats_.shadowDrawCalls + stats_.sceneDrawCalls + stats_.uiDrawCalls;

  int64_t now = NowNs();
  if (lastFrameNs_ != 0) {
    double ms = static_cast<double>(now - lastFrameNs_) * 1e-6;
    // A moving average that gives the newest frame a tenth of the weight: after 16 ms, a frame of
    // 26 ms moves it to 17 ms, which the overlay shows as 59 FPS.
    smoothedMs_ = smoothedMs_ <= 0 ? ms : smoothedMs_ * 0.9 + ms * 0.1;
  }
  lastFrameNs_ = now;
  char text[96];
  std::snprintf(text, sizeof text, "FPS %.0f  %.1f ms  %d draws",
                smoothedMs_ > 0 ? 1000.0 / smoothedMs_ : 0.0, smoothedMs_, stats_.drawCalls);
  overlay_ = text;
}

// Returns the last rendered frame, UI included, as RGBA with the top row first; false before there
// is one.
bool GlRenderer::ReadPixels(RgbaImage& out) {
  if (!hasFrame_ || !frame_.fbo) return false;
  // The buffer's own size is used, as width_ and height_ may have changed since it was drawn.
  const int w = frame_.width, h = frame_.height;
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows start at the bottom; images start at the top.
  const size_t row = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> swap(row);
  // Swaps rows from both ends towards the middle. With 5 rows, 0 trades with 4 and 1 with 3, and
  // row 2 stays where it is.
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* a = &out.pixels[static_cast<size_t>(y) * row];
    uint8_t* b = &out.pixels[static_cast<size_t>(h - 1 - y) * row];
    std::copy(a, a + row, swap.data());
    std::copy(b, b + row, a);
    std::copy(swap.data(), swap.data() + row, b);
  }
  for (size_t i = 3; i < out.pixels.size(); i += 4)
    out.pixels[i] = 255;  // the frame is opaque whatever the UI blending left in alpha
  return true;
}

}  // namespace

// Returns null when Init fails; destroying the renderer then frees whatever Init had already
// opened.
std::unique_ptr<Renderer> CreateGlRenderer(const WindowDef& def) {
  auto r = std::make_unique<GlRenderer>();
  if (!r->Init(def)) return nullptr;
  return r;
}

}  // namespace engine
