// The input system: device state latched once per frame, axes with smoothing and dead zones,
// named buttons, and the static facades over the current world.
#include <engine/input.h>
#include <engine/log.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// A function-local static is built on first use, so it exists before the first system registers.
// It holds one entry per world and does not own the systems; the destructor takes its own entry
// out.
std::vector<std::pair<const World*, InputSystem*>>& Registry() {
  static std::vector<std::pair<const World*, InputSystem*>> r;
  return r;
}

// Lands exactly on the target once it is within one step, so it never overshoots or swings around
// it. From 0.2 towards 1 with a step of 0.3 it gives 0.5; from 0.8 it gives 1. A step of 0 leaves
// the value where it is.
float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// The value pushed furthest from rest wins when several sources drive one name.
void Keep(float& best, float candidate) {
  // The comparison ignores the sign: 0.4 against -0.7 leaves -0.7. On a tie, such as 1 against -1,
  // the earlier one stays, so the order of definition decides.
  if (std::fabs(candidate) > std::fabs(best)) best = candidate;
}

// The enumerator's value is the slot in the per-key arrays. There is no bounds check here; SetKey,
// the GetKey family and UpdateButtons compare with kKeys themselves.
size_t Index(KeyCode k) {
  return static_cast<size_t>(k);
}

// Source, sensitivity, gravity and snap are left at InputAxisDef's own defaults, so changing those
// changes these axes as well.
InputAxisDef KeysAxis(const char* name, KeyCode neg, KeyCode pos, KeyCode altNeg, KeyCode altPos) {
  InputAxisDef d;
  d.name = name;
  d.negative = neg;
  d.positive = pos;
  d.altNegative = altNeg;
  d.altPositive = altPos;
  return d;
}

// The stick and dead zone matter only for a gamepad source, but DefineAxis checks them for every
// axis, so the default arguments must pass that check too.
InputAxisDef OtherAxis(const char* name, AxisSource source, float sensitivity,
                       GamepadAxis axis = GamepadAxis::LeftX, float deadZone = 0.001f) {
  InputAxisDef d;
  d.name = name;
  d.source = source;
  d.sensitivity = sensitivity;
  d.gamepadAxis = axis;
  d.deadZone = deadZone;
  return d;
}

}  // namespace

// Repeated axis names are intended: DefineAxis gathers them under one axis and UpdateAxes keeps
// the value furthest from rest, so "Mouse X" answers to both the mouse and the right stick. With
// sensitivity 0.1, a mouse movement of 30 pixels reads as 3.
InputSettings InputSettings::Defaults() {
  using K = KeyCode;
  InputSettings s;
  s.axes = {
      KeysAxis("Horizontal", K::LeftArrow, K::RightArrow, K::A, K::D),
      KeysAxis("Vertical", K::DownArrow, K::UpArrow, K::S, K::W),
      OtherAxis("Horizontal", AxisSource::Gamepad, 1, GamepadAxis::LeftX, 0.19f),
      OtherAxis("Vertical", AxisSource::Gamepad, 1, GamepadAxis::LeftY, 0.19f),
      OtherAxis("Mouse X", AxisSource::MouseX, 0.1f),
      OtherAxis("Mouse Y", AxisSource::MouseY, 0.1f),
      OtherAxis("Mouse X", AxisSource::Gamepad, 1, GamepadAxis::RightX, 0.19f),
      OtherAxis("Mouse Y", AxisSource::Gamepad, 1, GamepadAxis::RightY, 0.19f),
      OtherAxis("Mouse ScrollWheel", AxisSource::MouseWheel, 0.1f),
  };
  // One key may serve several buttons: JoystickButton0 presses both "Fire1" and "Submit".
  s.buttons = {
      {"Fire1", {K::LeftControl, K::Mouse0, K::JoystickButton0}},
      {"Fire2", {K::LeftAlt, K::Mouse1, K::JoystickButton1}},
      {"Fire3", {K::LeftShift, K::Mouse2, K::JoystickButton2}},
      {"Jump", {K::Space, K::JoystickButton3}},
      {"Submit", {K::Return, K::KeypadEnter, K::JoystickButton0}},
      {"Cancel", {K::Escape, K::JoystickButton1}},
  };
  return s;
}

// ---------------------------------------------------------------- lifecycle

InputSystem::InputSystem(World& world, const InputSettings& settings) : world_(&world) {
  for (const InputAxisDef& a : settings.axes)
    DefineAxis(a);
  for (const InputButtonDef& b : settings.buttons)
    DefineButton(b);
  // Each world has one entry, so a second system takes over the existing one. The first is still
  // known to the world but can no longer be found through Of.
  auto& r = Registry();
  auto it = std::find_if(r.begin(), r.end(), [&](auto& e) { return e.first == &world; });
  if (it != r.end()) {
    LogWarning("A second InputSystem for the same world; the newest one is used");
    it->second = this;
  } else {
    r.push_back({&world, this});
  }
  world.AddSystem(this);
}

// Uses the world, which therefore has to outlive this system. The entry is matched by system and
// not by world, so destroying a system that was replaced leaves the newer one registered.
InputSystem::~InputSystem() {
  world_->RemoveSystem(this);
  std::erase_if(Registry(), [this](auto& e) { return e.second == this; });
}

// Gives null for a world without an input system, which Input::Current turns into zero or false
// reads.
InputSystem* InputSystem::Of(const World& world) {
  for (auto& e : Registry())
    if (e.first == &world) return e.second;
  return nullptr;
}

// ---------------------------------------------------------------- configuration

void InputSystem::DefineAxis(const InputAxisDef& def) {
  // The negated test on the dead zone also catches NaN, which a plain "less than 0" would let
  // through. A dead zone of 1 is refused because UpdateAxes divides by 1 - deadZone, and the stick
  // is checked because it is used there as an index unchecked.
  if (def.name.empty() || !std::isfinite(def.gravity) || def.gravity < 0 ||
      !std::isfinite(def.sensitivity) || def.sensitivity < 0 || !(def.deadZone >= 0) ||
      def.deadZone >= 1 || static_cast<size_t>(def.gamepadAxis) >= gamepad_.size()) {
    LogWarning("InputSystem: axis '" + def.name +
               "' refused (empty name, negative or non-finite gravity or sensitivity, dead "
               "zone not in [0, 1), or no such stick)");
    return;
  }
  // A name seen before gets one more source instead of a new axis. Indices are stored rather than
  // pointers, since the vectors move their elements as they grow.
  auto it = axisIndex_.find(def.name);
  if (it == axisIndex_.end()) {
    it = axisIndex_.emplace(def.name, axes_.size()).first;
    Axis axis;
    axis.name = def.name;
    axes_.push_back(std::move(axis));
  }
  // Must come before the push_back below: the current size is the index the new definition will
  // get.
  axes_[it->second].defs.push_back(defs_.size());
  DefState state;
  state.def = def;
  defs_.push_back(std::move(state));
}

void InputSystem::DefineButton(const InputButtonDef& def) {
  if (def.name.empty()) {
    LogWarning("InputSystem: a button without a name is refused");
    return;
  }
  // Unlike an axis, a repeated button is replaced. Only the definition changes; the held state and
  // the override stay, so rebinding does not forget that the button was held.
  auto it = buttonIndex_.find(def.name);
  if (it != buttonIndex_.end()) {
    buttons_[it->second].def = def;
    return;
  }
  buttonIndex_.emplace(def.name, buttons_.size());
  Button button;
  button.def = def;
  buttons_.push_back(std::move(button));
}

bool InputSystem::HasAxis(std::string_view name) const {
  return FindAxis(name) != nullptr;
}
bool InputSystem::HasButton(std::string_view name) const {
  return FindButton(name) != nullptr;
}

std::vector<std::string> InputSystem::AxisNames() const {
  std::vector<std::string> out;
  for (const Axis& a : axes_)
    out.push_back(a.name);
  return out;
}
std::vector<std::string> InputSystem::ButtonNames() const {
  std::vector<std::string> out;
  for (const Button& b : buttons_)
    out.push_back(b.def.name);
  return out;
}

// SdlInputSource divides by these sizes, so zero or less is refused and the previous size stays in
// force.
void InputSystem::SetScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    LogWarning("InputSystem: screen size " + std::to_string(width) + " x " +
               std::to_string(height) + " ignored");
    return;
  }
  screenWidth_ = width;
  screenHeight_ = height;
}

// Takes ownership. The returned pointer stays valid until RemoveSource or the end of this system,
// even when more sources are added, because only the owning pointers move.
InputSource* InputSystem::AddSource(std::unique_ptr<InputSource> source) {
  if (!source) return nullptr;
  sources_.push_back(std::move(source));
  return sources_.back().get();
}

// Destroys the source too, so the pointer from AddSource is dead afterwards. A pointer that is not
// in the list changes nothing.
void InputSystem::RemoveSource(InputSource* source) {
  std::erase_if(sources_, [&](const auto& s) { return s.get() == source; });
}

// ---------------------------------------------------------------- device changes

void InputSystem::SetKey(KeyCode key, bool down) {
  const size_t k = Index(key);
  // None is what the key tables return for unmapped input, so dropping it here spares the callers
  // a check.
  if (key == KeyCode::None || k >= kKeys) return;
  // An edge is noted only when the state changes and then waits for Update. A press and release
  // between two frames leaves live_ false but both edges set, so a quick tap is not lost.
  if (down && !live_[k]) pendingDown_[k] = true;
  if (!down && live_[k]) pendingUp_[k] = true;
  live_[k] = down;
}

void InputSystem::SetMousePosition(Vec2 pixels) {
  if (std::isfinite(pixels.x) && std::isfinite(pixels.y)) mouseLive_ = pixels;
}

void InputSystem::AddMouseDelta(Vec2 pixels) {
  // Adds up until the next Update: events of 3 and 5 pixels read as 8 for the frame. One NaN would
  // spoil the whole sum, hence the check.
  if (std::isfinite(pixels.x) && std::isfinite(pixels.y)) mouseDeltaAcc_ += pixels;
}

void InputSystem::AddScroll(float steps) {
  if (std::isfinite(steps)) scrollAcc_ += steps;
}

// There is no latch for sticks: gamepadAxis sees the new value at once, the named axes at the next
// Update.
void InputSystem::SetGamepadAxis(GamepadAxis axis, float value) {
  const size_t i = static_cast<size_t>(axis);
  if (i >= gamepad_.size() || !std::isfinite(value)) return;
  gamepad_[i] = std::clamp(value, -1.0f, 1.0f);
}

// The override stays until it is changed; an empty or non-finite value takes it off. It is not
// clamped, so a script may drive an axis beyond 1.
void InputSystem::SetAxisOverride(std::string_view name, std::optional<float> value) {
  auto it = axisIndex_.find(name);
  if (it == axisIndex_.end()) {
    WarnUnknown("axis", name);
    return;
  }
  if (value && !std::isfinite(*value)) value.reset();
  axes_[it->second].override_ = value;
}

// Stays set until called with false. UpdateButtons combines it with the keys, so false does not
// hold back a key that is really down.
void InputSystem::SetButtonOverride(std::string_view name, bool down) {
  auto it = buttonIndex_.find(name);
  if (it == buttonIndex_.end()) {
    WarnUnknown("button", name);
    return;
  }
  buttons_[it->second].override_ = down;
}

// Goes through SetKey so that keys which were held report their release at the next Update.
// Overrides set by scripts are left alone.
void InputSystem::ReleaseAll() {
  for (size_t k = 1; k < kKeys; ++k)
    SetKey(static_cast<KeyCode>(k), false);
  gamepad_.fill(0);
  touch_.ReleaseAll();
}

// Only the step from not wanted to wanted clears the let-go flag. Calling this with true every
// frame therefore does not grab the pointer back after Escape.
void InputSystem::SetPointerCaptured(bool wanted) {
  if (wanted && !captureWanted_) captureLetGo_ = false;
  captureWanted_ = wanted;
}

// Losing focus lets the pointer go, and regaining it does not take it back by itself; Update waits
// for a click.
void InputSystem::SetFocused(bool focused) {
  if (!focused && focused_) captureLetGo_ = true;
  focused_ = focused;
}

// ---------------------------------------------------------------- the frame

void InputSystem::PreUpdate(World& world) {
  // Unscaled time keeps the axis ramps moving when the game is slowed down or paused through its
  // time scale.
  Update(world.time().unscaledDeltaTime);
}

void InputSystem::Update(float dt) {
  // A negative, NaN or infinite step counts as 0: edges are still latched, but ramps stand still
  // for the frame.
  frameDelta_ = std::isfinite(dt) && dt > 0 ? dt : 0;
  // Sources go first so that their events belong to this frame. The loop runs by index because a
  // source may add another from its Pump, which can move the vector.
  for (size_t i = 0; i < sources_.size(); ++i)
    sources_[i]->Pump(*this);
  // From here until the next Update all key reads see this one snapshot. Clearing the pending
  // edges makes each of them last a single frame.
  held_ = live_;
  down_ = pendingDown_;
  up_ = pendingUp_;
  pendingDown_.fill(false);
  pendingUp_.fill(false);
  // The position carries over from frame to frame, while movement and scroll are amounts per frame
  // and start again from zero.
  mousePosition_ = mouseLive_;
  mouseDelta_ = mouseDeltaAcc_;
  mouseDeltaAcc_ = {};
  scroll_ = scrollAcc_;
  scrollAcc_ = 0;
  touch_.Update({static_cast<float>(screenWidth_), static_cast<float>(screenHeight_)});
  // Axes and buttons read the snapshot, so both must come after the latching above.
  UpdateAxes(frameDelta_);
  UpdateButtons();
  // Escape always frees the pointer; a click in the focused window takes it back.
  if (down_[Index(KeyCode::Escape)]) captureLetGo_ = true;
  // Tested after Escape, so if both arrive in one frame the click wins and the pointer stays
  // captured.
  if (captureWanted_ && captureLetGo_ && focused_ && down_[Index(KeyCode::Mouse0)])
    captureLetGo_ = false;
  ++frame_;
}

// Works in two passes: first each definition gets its own value, then each named axis takes the
// strongest of its definitions and its override.
void InputSystem::UpdateAxes(float dt) {
  for (DefState& s : defs_) {
    const InputAxisDef& d = s.def;
    float raw = 0;
    switch (d.source) {
      case AxisSource::Keys: {
        auto on = [&](KeyCode k) { return k != KeyCode::None && held_[Index(k)]; };
        // A main key and its alternative count once together, and opposite directions cancel: left
        // plus right gives 0, which then falls back at the gravity rate.
        raw = (on(d.positive) || on(d.altPositive) ? 1.0f : 0.0f) -
              (on(d.negative) || on(d.altNegative) ? 1.0f : 0.0f);
        if (d.invert) raw = -raw;
        float v = s.value;
        if (raw != 0) {
          // With snap, turning round starts from the centre. At 0.6, with the opposite key held
          // and a step of 0.3, the value becomes -0.3; without snap it would still be 0.3.
          if (d.snap && v * raw < 0) v = 0;
          v = MoveTowards(v, raw, d.sensitivity * dt);
        } else {
          v = MoveTowards(v, 0, d.gravity * dt);
        }
        s.raw = raw;
        s.value = v;
        // Skips the shared ending below, which would invert a second time and overwrite the ramped
        // value with the raw one.
        continue;
      }
      // Mouse movement is already the amount for this frame, so it is not multiplied by dt; doing
      // so would tie the speed to the frame rate. The result is not limited to -1..1.
      case AxisSource::MouseX:
        raw = mouseDelta_.x * d.sensitivity;
        break;
      case AxisSource::MouseY:
        raw = mouseDelta_.y * d.sensitivity;
        break;
      case AxisSource::MouseWheel:
        raw = scroll_ * d.sensitivity;
        break;
      case AxisSource::Gamepad: {
        const float a = gamepad_[static_cast<size_t>(d.gamepadAxis)];
        const float m = std::fabs(a);
        // Rescales what lies beyond the dead zone so that the value starts from 0 at its edge
        // instead of jumping. With a dead zone of 0.19, a stick at -0.595 gives 0.405 / 0.81, so
        // -0.5.
        raw = m <= d.deadZone ? 0 : std::copysign((m - d.deadZone) / (1 - d.deadZone), a);
        raw *= d.sensitivity;
        break;
      }
    }
    if (d.invert) raw = -raw;
    s.raw = s.value = raw;
  }
  for (Axis& a : axes_) {
    a.value = a.raw = 0;
    const InputAxisDef* keys = nullptr;
    // If several definitions read keys, the first one supplies the ramp settings for the override.
    for (size_t i : a.defs) {
      Keep(a.value, defs_[i].value);
      Keep(a.raw, defs_[i].raw);
      if (!keys && defs_[i].def.source == AxisSource::Keys) keys = &defs_[i].def;
    }
    // A scripted value goes through the same ramp as the keys of its axis.
    const float target = a.override_.value_or(0);
    // Without keys there is no ramp to borrow, so the override acts at once and drops straight to
    // 0 when taken off.
    if (!keys) {
      a.overrideValue = target;
    } else if (a.override_) {
      if (keys->snap && a.overrideValue * target < 0) a.overrideValue = 0;
      a.overrideValue = MoveTowards(a.overrideValue, target, keys->sensitivity * dt);
    } else {
      // After the override is taken off, its last value eases back to rest at the rate of a
      // released key.
      a.overrideValue = MoveTowards(a.overrideValue, 0, keys->gravity * dt);
    }
    // The override competes with the devices and does not replace them: 0.2 from a script loses to
    // a stick at 0.9. The raw value takes the target without the ramp.
    Keep(a.value, a.overrideValue);
    Keep(a.raw, target);
  }
}

void InputSystem::UpdateButtons() {
  for (Button& b : buttons_) {
    // Last frame's state has to be saved before held is overwritten, as both edges compare against
    // it.
    const bool before = b.held;
    bool held = b.override_, pressed = false;
    for (KeyCode k : b.def.keys) {
      const size_t i = Index(k);
      // Slot 0 and values past the arrays are skipped, so a definition may contain unused or
      // unknown keys.
      if (i == 0 || i >= kKeys) continue;
      held = held || held_[i];
      pressed = pressed || down_[i];
    }
    b.held = held;
    // A tap inside one frame reads as both down and up.
    b.down = !before && (held || pressed);
    // Edges belong to the button, not to its keys: pressing a second key while the first is held
    // gives no new down, and releasing one of two held keys gives no up.
    b.up = !held && (before || pressed);
  }
}

// ---------------------------------------------------------------- reads

const InputSystem::Axis* InputSystem::FindAxis(std::string_view name) const {
  // The pointer leads into a vector, so it must not be kept across a DefineAxis call.
  auto it = axisIndex_.find(name);
  return it == axisIndex_.end() ? nullptr : &axes_[it->second];
}

const InputSystem::Button* InputSystem::FindButton(std::string_view name) const {
  auto it = buttonIndex_.find(name);
  return it == buttonIndex_.end() ? nullptr : &buttons_[it->second];
}

void InputSystem::WarnUnknown(std::string_view what, std::string_view name) const {
  std::string key = std::string(what) + ":" + std::string(name);
  // Logs each unknown name once per system, since scripts tend to ask every frame. The kind is
  // part of the key, so an axis and a button of the same name are reported separately.
  if (!warned_.insert(key).second) return;
  LogWarning("Input: no " + std::string(what) + " named '" + std::string(name) + "'; it reads " +
             (what == "axis" ? "0" : "false"));
}

std::optional<KeyCode> InputSystem::NamedKey(std::string_view name) const {
  auto k = KeyFromName(name);
  if (!k) WarnUnknown("key", name);
  return k;
}

float InputSystem::GetAxis(std::string_view name) const {
  if (const Axis* a = FindAxis(name)) return a->value;
  WarnUnknown("axis", name);
  return 0;
}

// For key axes this is -1, 0 or 1 without the ramp; for mouse and gamepad sources it equals the
// smoothed value, as they have no ramp.
float InputSystem::GetAxisRaw(std::string_view name) const {
  if (const Axis* a = FindAxis(name)) return a->raw;
  WarnUnknown("axis", name);
  return 0;
}

// Reads the snapshot and not the live state, so the answer cannot change in the middle of a frame.
// A value cast from outside the enum's range reads as false.
bool InputSystem::GetKey(KeyCode key) const {
  return Index(key) < kKeys && held_[Index(key)];
}
bool InputSystem::GetKeyDown(KeyCode key) const {
  return Index(key) < kKeys && down_[Index(key)];
}
bool InputSystem::GetKeyUp(KeyCode key) const {
  return Index(key) < kKeys && up_[Index(key)];
}
bool InputSystem::GetKey(std::string_view keyName) const {
  auto k = NamedKey(keyName);
  return k && GetKey(*k);
}
bool InputSystem::GetKeyDown(std::string_view keyName) const {
  auto k = NamedKey(keyName);
  return k && GetKeyDown(*k);
}
bool InputSystem::GetKeyUp(std::string_view keyName) const {
  auto k = NamedKey(keyName);
  return k && GetKeyUp(*k);
}

bool InputSystem::GetButton(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->held;
  WarnUnknown("button", name);
  return false;
}
bool InputSystem::GetButtonDown(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->down;
  WarnUnknown("button", name);
  return false;
}
bool InputSystem::GetButtonUp(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->up;
  WarnUnknown("button", name);
  return false;
}

// Mouse and gamepad buttons live in the same array as the keys, so they count too; button
// overrides do not.
bool InputSystem::anyKey() const {
  return std::find(held_.begin(), held_.end(), true) != held_.end();
}
bool InputSystem::anyKeyDown() const {
  return std::find(down_.begin(), down_.end(), true) != down_.end();
}

// The stick's value before any dead zone, sensitivity or inversion, which apply only to named
// axes.
float InputSystem::gamepadAxis(GamepadAxis axis) const {
  const size_t i = static_cast<size_t>(axis);
  return i < gamepad_.size() ? gamepad_[i] : 0;
}

// ---------------------------------------------------------------- static facades

InputSystem* Input::Current() {
  World* w = World::Current();
  InputSystem* s = w ? InputSystem::Of(*w) : nullptr;
  static bool warned = false;
  if (!s && !warned) {
    LogWarning("Input: the current world has no input system; every read gives 0 / false");
    warned = true;
  }
  // Finding a system arms the warning again, so each stretch without one is reported once and not
  // on every read.
  if (s) warned = false;
  return s;
}

float Input::GetAxis(std::string_view name) {
  InputSystem* s = Current();
  return s ? s->GetAxis(name) : 0;
}
float Input::GetAxisRaw(std::string_view name) {
  InputSystem* s = Current();
  return s ? s->GetAxisRaw(name) : 0;
}
bool Input::GetKey(KeyCode key) {
  InputSystem* s = Current();
  return s && s->GetKey(key);
}
bool Input::GetKeyDown(KeyCode key) {
  InputSystem* s = Current();
  return s && s->GetKeyDown(key);
}
bool Input::GetKeyUp(KeyCode key) {
  InputSystem* s = Current();
  return s && s->GetKeyUp(key);
}
bool Input::GetKey(std::string_view keyName) {
  InputSystem* s = Current();
  return s && s->GetKey(keyName);
}
bool Input::GetKeyDown(std::string_view keyName) {
  InputSystem* s = Current();
  return s && s->GetKeyDown(keyName);
}
bool Input::GetKeyUp(std::string_view keyName) {
  InputSystem* s = Current();
  return s && s->GetKeyUp(keyName);
}
bool Input::GetButton(std::string_view name) {
  InputSystem* s = Current();
  return s && s->GetButton(name);
}
bool Input::GetButtonDown(std::string_view name) {
  InputSystem* s = Current();
  return s && s->GetButtonDown(name);
}
bool Input::GetButtonUp(std::string_view name) {
  InputSystem* s = Current();
  return s && s->GetButtonUp(name);
}

namespace {
// Numbers outside 0 to 6 give None, a key that SetKey never presses, so the read is false.
KeyCode MouseKey(int button) {
  return button >= 0 && button <= 6
             ? static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button)
             : KeyCode::None;
}
}  // namespace

bool Input::GetMouseButton(int button) {
  return GetKey(MouseKey(button));
}
bool Input::GetMouseButtonDown(int button) {
  return GetKeyDown(MouseKey(button));
}
bool Input::GetMouseButtonUp(int button) {
  return GetKeyUp(MouseKey(button));
}
// Without a system this gives a zero vector, so callers need no check of their own.
Vec2 Input::mousePosition() {
  InputSystem* s = Current();
  return s ? s->mousePosition() : Vec2{};
}
Vec2 Input::mouseDelta() {
  InputSystem* s = Current();
  return s ? s->mouseDelta() : Vec2{};
}
float Input::mouseScrollDelta() {
  InputSystem* s = Current();
  return s ? s->mouseScrollDelta() : 0;
}
bool Input::anyKey() {
  InputSystem* s = Current();
  return s && s->anyKey();
}
bool Input::anyKeyDown() {
  InputSystem* s = Current();
  return s && s->anyKeyDown();
}

// The kit belongs to the input system and lives no longer than it does, so fetch it for each use
// instead of keeping the pointer. The warning about a missing system comes from Input::Current.
TouchKit* TouchControls::Current() {
  InputSystem* s = Input::Current();
  return s ? &s->touch() : nullptr;
}
Vec2 TouchControls::GetAxis(std::string_view name) {
  TouchKit* k = Current();
  return k ? k->GetAxis(name) : Vec2{};
}
bool TouchControls::GetButton(std::string_view name) {
  TouchKit* k = Current();
  return k && k->GetButton(name);
}
bool TouchControls::GetButtonDown(std::string_view name) {
  TouchKit* k = Current();
  return k && k->GetButtonDown(name);
}
bool TouchControls::GetButtonUp(std::string_view name) {
  TouchKit* k = Current();
  return k && k->GetButtonUp(name);
}
bool TouchControls::GetButtonClick(std::string_view name) {
  TouchKit* k = Current();
  return k && k->GetButtonClick(name);
}

}  // namespace engine
