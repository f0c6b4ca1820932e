#pragma once
// Input: keyboard, mouse, gamepad and touch feed one state per World, read by game code through
// named axes ("Horizontal", "Mouse X", ...), keys, named buttons and the touch-controls kit.
//
// Sources (SDL events, a scripted timeline) hand device changes to the InputSystem at any time;
// the system applies them in its PreUpdate, once per frame, so every read within a frame agrees:
// a key pressed this frame reads as down for exactly that frame. Keyboard axes ramp toward
// their target (sensitivity) and back to rest (gravity); gamepad axes have a dead zone.
//
// Screen coordinates: pixels for the mouse, normalized 0..1 for touch, both with the origin at
// the bottom left and y up.
//
// Sections: values and key codes · axis and button definitions · touch-controls kit · the input
// system · scripted timeline · static facades.
#include <engine/math.h>
#include <engine/world.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// ---------------------------------------------------------------- values and key codes

// clang-format off
enum class KeyCode : uint16_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadEnter, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadPeriod,
  Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Minus, Equals, LeftBracket, RightBracket, Semicolon, Quote, Comma, Period, Slash, Backslash,
  BackQuote,
  Mouse0, Mouse1, Mouse2, Mouse3, Mouse4, Mouse5, Mouse6,
  JoystickButton0, JoystickButton1, JoystickButton2, JoystickButton3, JoystickButton4,
  JoystickButton5, JoystickButton6, JoystickButton7, JoystickButton8, JoystickButton9,
  JoystickButton10, JoystickButton11, JoystickButton12, JoystickButton13, JoystickButton14,
  JoystickButton15,
  Count
};
// clang-format on

/// Display name: "Left Shift", "Mouse 0", "1", "Keypad 0", "Up Arrow", "Joystick Button 3".
const char* KeyName(KeyCode key);
/// Reads a key name, ignoring case, spaces and underscores: the enumerator ("LeftShift",
/// "Alpha1", "Mouse0"), the display name, and the usual short forms ("shift", "left ctrl",
/// "up", "[0]" for the keypad, "1", "esc", "enter"). Nothing for anything else.
std::optional<KeyCode> KeyFromName(std::string_view name);

enum class GamepadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// ---------------------------------------------------------------- axis and button definitions

enum class AxisSource : uint8_t { Keys, MouseX, MouseY, MouseWheel, Gamepad };

/// One way of driving a named axis; several may share a name (keys and a stick), and the one
/// pushed furthest from rest wins.
struct InputAxisDef {
  std::string name;
  AxisSource source = AxisSource::Keys;
  KeyCode negative = KeyCode::None, positive = KeyCode::None;
  KeyCode altNegative = KeyCode::None, altPositive = KeyCode::None;
  GamepadAxis gamepadAxis = GamepadAxis::LeftX;
  float gravity = 3;        // keys: units per second back to rest with no key held
  float sensitivity = 3;    // keys: units per second toward the target; others: a scale
  float deadZone = 0.001f;  // gamepad: values within read 0, the rest is rescaled to 0..1
  bool snap = true;         // keys: jump to rest when the opposite key takes over
  bool invert = false;
};

/// A named button pressed by any of its keys.
struct InputButtonDef {
  std::string name;
  std::vector<KeyCode> keys;
};

struct InputSettings {
  std::vector<InputAxisDef> axes;
  std::vector<InputButtonDef> buttons;
  /// "Horizontal" / "Vertical" (arrows and WASD, the left stick), "Mouse X" / "Mouse Y" (the
  /// mouse, the right stick), "Mouse ScrollWheel"; buttons "Fire1", "Fire2", "Fire3", "Jump",
  /// "Submit", "Cancel".
  static InputSettings Defaults();
};

// ---------------------------------------------------------------- touch-controls kit

enum class PointerPhase : uint8_t { Down, Move, Up };

/// Normalized screen rectangle, (x, y) its bottom-left corner.
struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool Contains(Vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
};

/// A stick: a drag from its centre gives a 2-D value of length up to 1.
struct TouchJoystickDef {
  std::string name = "Joystick";
  ScreenRect area{0, 0, 0.4f, 0.6f};  // where a press takes hold of it
  Vec2 center{0.15f, 0.25f};          // the rest position (normalized screen)
  float radius = 0.12f;               // full deflection, as a fraction of the screen height
  float deadZone = 0.1f;              // of the radius; inside reads 0, the rest rescales
  bool floating = false;              // the centre jumps to where the press lands
};

/// A drag area: its value is how far the holding pointer moved this frame, in pixels times
/// `sensitivity` (0.1 by default, the scale of the mouse axes).
struct TouchPadDef {
  std::string name = "Touchpad";
  ScreenRect area{0.4f, 0, 0.6f, 1};
  float sensitivity = 0.1f;
};

struct TouchButtonDef {
  std::string name;
  ScreenRect area;
};

/// The on-screen controls as a model: pointers are routed by rectangle (the control added last
/// is on top), each control keeps its pointer until release. Nothing here draws. Reads of
/// unknown names warn once per name and give 0 / false.
class TouchKit {
 public:
  static constexpr const char* kJoystick = "Joystick";
  static constexpr const char* kTouchpad = "Touchpad";
  /// The button names the game reads.
  static constexpr std::array<const char*, 7> kButtons = {
      "SwitchAimSide", "Sprint", "Aim", "Drop", "Shoot", "Punch", "ReloadKey"};

  TouchKit();  // with the default layout
  /// Touch pad over the right part, joystick bottom left, the seven buttons at the right edge.
  void SetDefaultLayout();
  void Clear();
  /// False (with a warning) for an empty or taken name or an empty rectangle.
  bool AddJoystick(const TouchJoystickDef& def);
  bool AddTouchPad(const TouchPadDef& def);
  bool AddButton(const TouchButtonDef& def);
  bool HasAxis(std::string_view name) const;
  bool HasButton(std::string_view name) const;
  std::vector<std::string> AxisNames() const;
  std::vector<std::string> ButtonNames() const;

  // Reads, for the current frame.
  Vec2 GetAxis(std::string_view name) const;
  bool GetButton(std::string_view name) const;       // held
  bool GetButtonDown(std::string_view name) const;   // pressed this frame
  bool GetButtonUp(std::string_view name) const;     // released this frame
  bool GetButtonClick(std::string_view name) const;  // released this frame over the button

  // Feeding; applied at the next update in the order given.
  void Pointer(int id, PointerPhase phase, Vec2 normalized);
  /// A press or release of a named button without a pointer (scripted input).
  void PressButton(std::string_view name, bool down);
  /// Replaces a stick or pad's value until cleared with nothing (scripted input).
  void SetAxisOverride(std::string_view name, std::optional<Vec2> value);
  /// Lets go of every pointer (focus lost).
  void ReleaseAll();

  /// Applies what was fed since the last update. `screen` is the size in pixels.
  void Update(Vec2 screen);

 private:
  enum class Kind : uint8_t { Joystick, Pad, Button };
  struct Stick {
    TouchJoystickDef def;
    int pointer = -1;
    bool held = false;
    Vec2 origin, at, value;
    std::optional<Vec2> override_;
  };
  struct Pad {
    TouchPadDef def;
    int pointer = -1;
    bool held = false;
    Vec2 last, moved, value;
    std::optional<Vec2> override_;
  };
  struct Button {
    TouchButtonDef def;
    int pointers = 0;
    bool scripted = false;
    bool held = false, down = false, up = false, click = false;
  };
  struct Capture {
    int id;
    Kind kind;
    size_t index;
  };
  struct Pending {
    enum Type : uint8_t { PointerEvent, Press, Override, Release } type = PointerEvent;
    int id = 0;
    PointerPhase phase = PointerPhase::Down;
    Vec2 position;
    std::string name;
    bool down = false;
    std::optional<Vec2> value;
  };

  bool TakenName(std::string_view name) const;
  void Apply(const Pending& p, Vec2 screen);
  void OnPointer(int id, PointerPhase phase, Vec2 p, Vec2 screen);
  void Release(const Capture& c, Vec2 p);
  void WarnUnknown(std::string_view what, std::string_view name) const;
  const Stick* FindStick(std::string_view name) const;
  const Pad* FindPad(std::string_view name) const;
  const Button* FindButton(std::string_view name) const;

  std::vector<Stick> sticks_;
  std::vector<Pad> pads_;
  std::vector<Button> buttons_;
  std::vector<std::pair<Kind, size_t>> order_;  // hit-test order, bottom first
  std::vector<Capture> captures_;
  std::vector<Pending> pending_;
  mutable std::set<std::string, std::less<>> warned_;
};

// ---------------------------------------------------------------- the input system

class InputSystem;

/// Something that feeds device changes into an input system once per frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  /// Called at the start of the system's update, before the frame's state is fixed.
  virtual void Pump(InputSystem& input) = 0;
};

/// The input of one World, updated in PreUpdate. Create it after the World and destroy it
/// first.
class InputSystem final : public WorldSystem {
 public:
  explicit InputSystem(World& world, const InputSettings& settings = InputSettings::Defaults());
  ~InputSystem() override;
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  /// The input of a world, or null when it has none.
  static InputSystem* Of(const World& world);

  // Configuration.
  void DefineAxis(const InputAxisDef& def);
  void DefineButton(const InputButtonDef& def);
  bool HasAxis(std::string_view name) const;
  bool HasButton(std::string_view name) const;
  std::vector<std::string> AxisNames() const;
  std::vector<std::string> ButtonNames() const;
  /// Screen size in pixels (1280 x 720 until set); mouse positions and touch pads use it.
  void SetScreenSize(int width, int height);
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  TouchKit& touch() { return touch_; }
  const TouchKit& touch() const { return touch_; }
  /// Takes ownership; sources pump in the order added. Returns the source for feeding.
  InputSource* AddSource(std::unique_ptr<InputSource> source);
  void RemoveSource(InputSource* source);

  // Device changes, from sources (or tests); applied at the next update.
  void SetKey(KeyCode key, bool down);
  void SetMousePosition(Vec2 pixels);
  void AddMouseDelta(Vec2 pixels);  // y up
  void AddScroll(float steps);
  /// Sticks in -1..1 (up is +1 for the y axes), triggers in 0..1.
  void SetGamepadAxis(GamepadAxis axis, float value);
  void Pointer(int id, PointerPhase phase, Vec2 normalized) {
    touch_.Pointer(id, phase, normalized);
  }
  /// A value an axis reads (through its smoothing) until cleared with nothing.
  void SetAxisOverride(std::string_view name, std::optional<float> value);
  /// Holds a named button down until released (scripted input).
  void SetButtonOverride(std::string_view name, bool down);
  /// Lets go of every key, stick and pointer (the window lost focus).
  void ReleaseAll();

  // Pointer capture for mouse-look. The game says when it wants the pointer (playing, nothing
  // open that needs it); the window then hides it and reads relative motion while it is
  // focused. Escape or losing focus lets it go until a left click in the window takes it back,
  // and a new wish (false, then true) takes it at once.
  void SetPointerCaptured(bool wanted);
  bool pointerCaptureWanted() const { return captureWanted_; }
  /// What the window should do now: hold the pointer for mouse-look or leave it free.
  bool pointerCaptured() const { return captureWanted_ && focused_ && !captureLetGo_; }
  /// The window's focus, from the input source; losing it lets the pointer go.
  void SetFocused(bool focused);

  // Reads, for the current frame. Unknown names warn once and read 0 / false.
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const;
  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  bool GetKey(std::string_view keyName) const;
  bool GetKeyDown(std::string_view keyName) const;
  bool GetKeyUp(std::string_view keyName) const;
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool anyKey() const;
  bool anyKeyDown() const;
  Vec2 mousePosition() const { return mousePosition_; }
  Vec2 mouseDelta() const { return mouseDelta_; }  // pixels this frame, y up
  float mouseScrollDelta() const { return scroll_; }
  float gamepadAxis(GamepadAxis axis) const;

  /// Frames updated so far and the real seconds of the current frame.
  int64_t frame() const { return frame_; }
  float frameDelta() const { return frameDelta_; }

  void PreUpdate(World& world) override;
  /// The update without a world (tests of sources): `dt` real seconds.
  void Update(float dt);

 private:
  struct Axis {
    std::string name;
    std::vector<size_t> defs;
    std::optional<float> override_;
    float overrideValue = 0;
    float value = 0, raw = 0;
  };
  struct DefState {
    InputAxisDef def;
    float value = 0, raw = 0;
  };
  struct Button {
    InputButtonDef def;
    bool override_ = false;
    bool held = false, down = false, up = false;
  };
  static constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);

  const Axis* FindAxis(std::string_view name) const;
  const Button* FindButton(std::string_view name) const;
  std::optional<KeyCode> NamedKey(std::string_view name) const;
  void WarnUnknown(std::string_view what, std::string_view name) const;
  void UpdateAxes(float dt);
  void UpdateButtons();

  World* world_;
  std::vector<std::unique_ptr<InputSource>> sources_;
  std::vector<DefState> defs_;
  std::vector<Axis> axes_;
  std::map<std::string, size_t, std::less<>> axisIndex_;
  std::vector<Button> buttons_;
  std::map<std::string, size_t, std::less<>> buttonIndex_;
  TouchKit touch_;

  std::array<bool, kKeys> live_{}, held_{}, down_{}, up_{}, pendingDown_{}, pendingUp_{};
  std::array<float, static_cast<size_t>(GamepadAxis::Count)> gamepad_{};
  Vec2 mouseLive_, mousePosition_, mouseDeltaAcc_, mouseDelta_;
  float scrollAcc_ = 0, scroll_ = 0;
  int screenWidth_ = 1280, screenHeight_ = 720;
  int64_t frame_ = 0;
  float frameDelta_ = 0;
  bool captureWanted_ = false, focused_ = true, captureLetGo_ = false;
  mutable std::set<std::string, std::less<>> warned_;
};

// ---------------------------------------------------------------- scripted timeline

/// One line of an input timeline (see ParseInputTimeline).
struct InputTimelineEntry {
  enum class Kind : uint8_t { Key, Axis, Button, Touch, Mouse };
  Kind kind = Kind::Key;
  int64_t frame = -1;  // when >= 0: the frame, counted from 0 when the timeline starts
  double time = -1;    // when >= 0: real seconds since the timeline started
  size_t index = 0;    // position in the file
  int line = 0;
  KeyCode key = KeyCode::None;  // Key
  std::string name;             // Axis, Button
  bool down = false;            // Key, Button
  std::optional<float> value;   // Axis: a number, or nothing to release
  std::optional<Vec2> value2;   // Axis of the touch kit ("Joystick", "Touchpad")
  bool twoD = false;
  PointerPhase phase = PointerPhase::Down;  // Touch
  int touchId = 0;                          // Touch
  Vec2 position;                            // Touch, Mouse: normalized screen
};

struct InputTimeline {
  std::vector<InputTimelineEntry> entries;
  std::vector<std::string> errors;  // one per bad entry, naming its index and line
  bool ok() const { return errors.empty(); }
};

/// Reads a timeline: a JSON array of entries, or an object whose "events" holds one. Each
/// entry has "frame" (an integer >= 0) or "time" (seconds >= 0) and one action:
///   {"key": "E", "down": true}            a key by name (see KeyFromName)
///   {"button": "Punch", "down": true}     a named button: the touch kit's and/or the input's
///   {"axis": "Horizontal", "value": 1}    held until changed; null releases it
///   {"axis": "Joystick", "value": [0, 1]} the touch kit's 2-D axes
///   {"touch": "down", "id": 0, "x": 0.1, "y": 0.2}   a pointer: down, move or up
///   {"mouse": [0.5, 0.5]}                 the mouse position
/// Names are checked against `names` (its axes, buttons and touch kit) or, without one, against
/// the defaults. Bad entries are left out, each with an error (also logged) naming its index
/// and line; the good ones are kept.
InputTimeline ParseInputTimeline(std::string_view text, std::string_view sourceName = "timeline",
                                 const InputSystem* names = nullptr);
/// The same from a file; a missing or unreadable file is one error.
InputTimeline LoadInputTimeline(const std::filesystem::path& file,
                                const InputSystem* names = nullptr);

/// Plays a timeline into the input system, frame by frame from its first update.
class ScriptedInputSource final : public InputSource {
 public:
  explicit ScriptedInputSource(std::vector<InputTimelineEntry> entries);
  void Pump(InputSystem& input) override;
  /// Every entry has been applied.
  bool finished() const { return nextFrame_ >= byFrame_.size() && nextTime_ >= byTime_.size(); }
  /// The frame the next update plays (0 before the first).
  int64_t frame() const { return frame_; }
  void Restart();

 private:
  void Apply(const InputTimelineEntry& e, InputSystem& input);
  std::vector<InputTimelineEntry> entries_;
  std::vector<size_t> byFrame_, byTime_;  // entry indices by due frame / time, then file order
  size_t nextFrame_ = 0, nextTime_ = 0;
  int64_t frame_ = 0;
  double time_ = 0;
};

// ---------------------------------------------------------------- static facades

/// Reads of the current world's input (World::Current()). Without an input system they warn
/// once and read 0 / false.
class Input {
 public:
  static InputSystem* Current();
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name);
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool GetKey(std::string_view keyName);
  static bool GetKeyDown(std::string_view keyName);
  static bool GetKeyUp(std::string_view keyName);
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vec2 mousePosition();
  static Vec2 mouseDelta();  // pixels this frame, y up
  static float mouseScrollDelta();
  static bool anyKey();
  static bool anyKeyDown();
};

/// Reads of the current world's touch kit.
class TouchControls {
 public:
  static TouchKit* Current();
  static Vec2 GetAxis(std::string_view name);
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  static bool GetButtonClick(std::string_view name);
};

}  // namespace engine
