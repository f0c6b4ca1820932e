// The touch-controls kit: pointer routing by rectangle, the stick, the drag pad and the named
// buttons with their per-frame down / up / click flags.
#include <engine/input.h>
#include <engine/log.h>

#include <algorithm>

namespace engine {
namespace {

// The finite tests are needed beside the size tests because an infinite width would pass "above
// 0". A rectangle may lie partly or wholly off the screen.
bool ValidRect(const ScreenRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height) && r.width > 0 && r.height > 0;
}

// Shortens without turning: {3, 4} with max 1 has length 5 and becomes {0.6, 0.8}. Vectors already
// within the limit come back unchanged.
Vec2 ClampLength(Vec2 v, float max) {
  float len = v.Length();
  return len > max && len > 0 ? v * (max / len) : v;
}

}  // namespace

TouchKit::TouchKit() {
  SetDefaultLayout();
}

// Clear must come first, or the default names would count as taken and every control would be
// refused. The order of the Add calls matters too, because OnPointer tries the last added control
// first.
void TouchKit::SetDefaultLayout() {
  Clear();
  AddTouchPad({});
  AddJoystick({});
  // Right-hand cluster, above the touch pad so presses there reach the buttons first.
  const TouchButtonDef layout[] = {
      {"Sprint", {0.62f, 0.06f, 0.10f, 0.12f}},        {"Punch", {0.74f, 0.08f, 0.10f, 0.14f}},
      {"Shoot", {0.86f, 0.12f, 0.10f, 0.14f}},         {"ReloadKey", {0.74f, 0.26f, 0.10f, 0.12f}},
      {"Aim", {0.86f, 0.30f, 0.10f, 0.14f}},           {"Drop", {0.88f, 0.48f, 0.09f, 0.10f}},
      {"SwitchAimSide", {0.88f, 0.62f, 0.09f, 0.10f}},
  };
  for (const TouchButtonDef& b : layout)
    AddButton(b);
}

// These go together because order_ and captures_ store indices into the control vectors; clearing
// only some would leave indices to nothing. Queued events are dropped as well, while warned_ is
// kept, so old warnings do not repeat.
void TouchKit::Clear() {
  sticks_.clear();
  pads_.clear();
  buttons_.clear();
  order_.clear();
  captures_.clear();
  pending_.clear();
}

// Sticks, pads and buttons share one set of names, so a lookup by name has a single answer.
bool TouchKit::TakenName(std::string_view name) const {
  return FindStick(name) || FindPad(name) || FindButton(name);
}

bool TouchKit::AddJoystick(const TouchJoystickDef& def) {
  // The negated form also refuses NaN, which fails every comparison. Keeping the dead zone below 1
  // matters to Update, which divides by 1 - deadZone.
  if (def.name.empty() || TakenName(def.name) || !ValidRect(def.area) ||
      !(def.radius > 0 && std::isfinite(def.radius)) || !(def.deadZone >= 0 && def.deadZone < 1)) {
    LogWarning("TouchControls: joystick '" + def.name +
               "' refused (empty or taken name, empty area, radius not above 0 or dead zone "
               "not in [0, 1))");
    return false;
  }
  Stick stick;
  stick.def = def;
  stick.origin = stick.at = def.center;
  sticks_.push_back(std::move(stick));
  // Controls are only appended or cleared all at once, so the stored index stays valid until
  // Clear.
  order_.push_back({Kind::Joystick, sticks_.size() - 1});
  return true;
}

bool TouchKit::AddTouchPad(const TouchPadDef& def) {
  // Only a finite sensitivity is demanded; zero mutes the pad and a negative value reverses it.
  if (def.name.empty() || TakenName(def.name) || !ValidRect(def.area) ||
      !std::isfinite(def.sensitivity)) {
    LogWarning("TouchControls: touch pad '" + def.name +
               "' refused (empty or taken name, empty area or bad sensitivity)");
    return false;
  }
  Pad pad;
  pad.def = def;
  pads_.push_back(std::move(pad));
  order_.push_back({Kind::Pad, pads_.size() - 1});
  return true;
}

bool TouchKit::AddButton(const TouchButtonDef& def) {
  if (def.name.empty() || TakenName(def.name) || !ValidRect(def.area)) {
    LogWarning("TouchControls: button '" + def.name +
               "' refused (empty or taken name, or empty "
               "area)");
    return false;
  }
  Button button;
  button.def = def;
  buttons_.push_back(std::move(button));
  order_.push_back({Kind::Button, buttons_.size() - 1});
  return true;
}

bool TouchKit::HasAxis(std::string_view name) const {
  return FindStick(name) || FindPad(name);
}
bool TouchKit::HasButton(std::string_view name) const {
  return FindButton(name) != nullptr;
}

std::vector<std::string> TouchKit::AxisNames() const {
  std::vector<std::string> out;
  for (const Stick& s : sticks_)
    out.push_back(s.def.name);
  for (const Pad& p : pads_)
    out.push_back(p.def.name);
  return out;
}

std::vector<std::string> TouchKit::ButtonNames() const {
  std::vector<std::string> out;
  for (const Button& b : buttons_)
    out.push_back(b.def.name);
  return out;
}

// The pointer leads into the vector, so it must not be kept across an Add or Clear call.
const TouchKit::Stick* TouchKit::FindStick(std::string_view name) const {
  for (const Stick& s : sticks_)
    if (s.def.name == name) return &s;
  return nullptr;
}
const TouchKit::Pad* TouchKit::FindPad(std::string_view name) const {
  for (const Pad& p : pads_)
    if (p.def.name == name) return &p;
  return nullptr;
}
const TouchKit::Button* TouchKit::FindButton(std::string_view name) const {
  for (const Button& b : buttons_)
    if (b.def.name == name) return &b;
  return nullptr;
}

void TouchKit::WarnUnknown(std::string_view what, std::string_view name) const {
  std::string key = std::string(what) + ":" + std::string(name);
  // Logs once per kind and name, so a game reading a missing control every frame does not flood
  // the log.
  if (!warned_.insert(key).second) return;
  LogWarning("TouchControls: no " + std::string(what) + " named '" + std::string(name) +
             "'; it reads " + (what == "axis" ? "0" : "false"));
}

// ---------------------------------------------------------------- reads

Vec2 TouchKit::GetAxis(std::string_view name) const {
  // Reads return what the last Update computed. A stick gives a vector of length at most 1,
  // whereas a pad gives the frame's drag in pixels times its sensitivity, unless overridden.
  if (const Stick* s = FindStick(name)) return s->value;
  if (const Pad* p = FindPad(name)) return p->value;
  WarnUnknown("axis", name);
  return {};
}

bool TouchKit::GetButton(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->held;
  WarnUnknown("button", name);
  return false;
}
bool TouchKit::GetButtonDown(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->down;
  WarnUnknown("button", name);
  return false;
}
bool TouchKit::GetButtonUp(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->up;
  WarnUnknown("button", name);
  return false;
}
bool TouchKit::GetButtonClick(std::string_view name) const {
  if (const Button* b = FindButton(name)) return b->click;
  WarnUnknown("button", name);
  return false;
}

// ---------------------------------------------------------------- feeding

void TouchKit::Pointer(int id, PointerPhase phase, Vec2 normalized) {
  // Input is only queued here and in the three methods below; Update applies it in arrival order.
  // Flags therefore change at one point in the frame, and unknown names are reported then, not at
  // the call.
  Pending p;
  p.type = Pending::PointerEvent;
  p.id = id;
  p.phase = phase;
  p.position = normalized;
  pending_.push_back(std::move(p));
}

void TouchKit::PressButton(std::string_view name, bool down) {
  Pending p;
  p.type = Pending::Press;
  p.name = name;
  p.down = down;
  pending_.push_back(std::move(p));
}

void TouchKit::SetAxisOverride(std::string_view name, std::optional<Vec2> value) {
  Pending p;
  p.type = Pending::Override;
  p.name = name;
  p.value = value;
  pending_.push_back(std::move(p));
}

// Queued like any other event, so presses queued after it survive and those before it are let go.
void TouchKit::ReleaseAll() {
  Pending p;
  p.type = Pending::Release;
  pending_.push_back(std::move(p));
}

void TouchKit::Update(Vec2 screen) {
  // Flags and pad movement last for one update, so they are cleared before the new events set
  // them. A press and release arriving together leave down and up both set with held false, so a
  // quick tap is not lost.
  for (Button& b : buttons_)
    b.down = b.up = b.click = false;
  for (Pad& p : pads_)
    p.moved = {};
  std::vector<Pending> work;
  work.swap(pending_);
  for (const Pending& p : work)
    Apply(p, screen);

  // A screen height of zero would divide by zero, so 16:9 is assumed then.
  const float aspect = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
  for (Stick& s : sticks_) {
    // An override beats a finger but is held to the same maximum length of 1. The finger's state
    // is kept and counts again once the override is removed.
    if (s.override_) {
      s.value = ClampLength(*s.override_, 1);
      continue;
    }
    if (!s.held) {
      s.value = {};
      continue;
    }
    // Screen-height units, so the stick is round on a wide screen.
    Vec2 d{(s.at.x - s.origin.x) * aspect, s.at.y - s.origin.y};
    Vec2 v = ClampLength(d * (1.0f / s.def.radius), 1);
    float len = v.Length();
    // Rescales so output starts at 0 at the edge of the dead zone and still reaches 1. With a dead
    // zone of 0.2 and a deflection of 0.5, the length becomes (0.5 - 0.2) / 0.8 = 0.375. A zero
    // length takes the first branch, so the division by len is never reached with 0.
    s.value =
        len <= s.def.deadZone ? Vec2{} : v * ((len - s.def.deadZone) / (1 - s.def.deadZone) / len);
  }
  for (Pad& p : pads_) {
    // Drags are scaled to pixels: 0.1 of a 1920 wide screen is 192 before sensitivity. An override
    // is used as it is, without scaling or clamping.
    p.value = p.override_ ? *p.override_
                          : Vec2{p.moved.x * screen.x, p.moved.y * screen.y} * p.def.sensitivity;
  }
}

void TouchKit::Apply(const Pending& p, Vec2 screen) {
  switch (p.type) {
    case Pending::PointerEvent:
      if (std::isfinite(p.position.x) && std::isfinite(p.position.y)) {
        OnPointer(p.id, p.phase, p.position, screen);
      } else if (warned_.insert("pointer:nan").second) {
        LogWarning("TouchControls: a pointer position is not a number; the event is dropped");
      }
      return;
    case Pending::Press: {
      auto it = std::find_if(buttons_.begin(), buttons_.end(),
                             [&](const Button& b) { return b.def.name == p.name; });
      if (it == buttons_.end()) {
        WarnUnknown("button", p.name);
        return;
      }
      Button& b = *it;
      // A scripted press and fingers hold a button independently. Down is flagged only if nothing
      // held it before, and a scripted release while a finger remains just drops the script's
      // hold; Release then flags up when the last finger leaves.
      if (p.down) {
        if (!b.held) b.down = true;
        b.scripted = b.held = true;
      } else if (b.scripted) {
        b.scripted = false;
        if (b.pointers == 0) {
          b.held = false;
          b.up = b.click = true;
        }
      }
      return;
    }
    case Pending::Override: {
      for (Stick& s : sticks_)
        if (s.def.name == p.name) {
          s.override_ = p.value;
          return;
        }
      for (Pad& d : pads_)
        if (d.def.name == p.name) {
          d.override_ = p.value;
          return;
        }
      WarnUnknown("axis", p.name);
      return;
    }
    case Pending::Release: {
      std::vector<Capture> held;
      // The list is emptied first and walked as a copy, since Release expects the capture to be
      // gone from captures_ already. Sticks and pads are released at their last position, so a pad
      // gains no extra movement.
      held.swap(captures_);
      for (const Capture& c : held) {
        Vec2 at = c.kind == Kind::Joystick ? sticks_[c.index].at
                  : c.kind == Kind::Pad    ? pads_[c.index].last
                                           : Vec2{-1, -1};  // a release off every button
        Release(c, at);
      }
      // Runs after the fingers are released, when a button held by both is still down through its
      // script. It is flagged up without a click, and axis overrides stay in force.
      for (Button& b : buttons_)
        if (b.scripted) {
          b.scripted = false;
          if (b.pointers == 0 && b.held) {
            b.held = false;
            b.up = true;
          }
        }
      return;
    }
  }
}

// A press binds its pointer id to one control, and later events follow that binding rather than
// the position, so a finger may slide outside the area and keep control.
void TouchKit::OnPointer(int id, PointerPhase phase, Vec2 p, Vec2 /*screen*/) {
  auto it = std::find_if(captures_.begin(), captures_.end(),
                         [&](const Capture& c) { return c.id == id; });
  if (phase == PointerPhase::Down) {
    if (it != captures_.end()) {  // a press we never saw end
      // Copied before the erase, which invalidates the iterator.
      Capture c = *it;
      captures_.erase(it);
      Release(c, p);
    }
    // Searches from the last added control down, so later ones lie on top. A stick or pad that is
    // already held is passed over and the press can reach a control below it, while a button
    // accepts several fingers and counts them.
    for (auto o = order_.rbegin(); o != order_.rend(); ++o) {
      const auto [kind, index] = *o;
      if (kind == Kind::Joystick) {
        Stick& s = sticks_[index];
        if (s.held || !s.def.area.Contains(p)) continue;
        s.held = true;
        s.pointer = id;
        // A floating stick starts with no deflection wherever the finger lands; a fixed one
        // deflects at once if touched away from its center.
        s.origin = s.def.floating ? p : s.def.center;
        s.at = p;
      } else if (kind == Kind::Pad) {
        Pad& d = pads_[index];
        if (d.held || !d.def.area.Contains(p)) continue;
        d.held = true;
        d.pointer = id;
        d.last = p;
      } else {
        Button& b = buttons_[index];
        if (!b.def.area.Contains(p)) continue;
        if (!b.held) b.down = true;
        b.held = true;
        ++b.pointers;
      }
      captures_.push_back({id, kind, index});
      return;
    }
    return;  // a press on no control
  }
  // Covers pointers whose press hit no control: sliding onto one later does not activate it.
  if (it == captures_.end()) return;
  if (phase == PointerPhase::Move) {
    if (it->kind == Kind::Joystick) {
      sticks_[it->index].at = p;
    } else if (it->kind == Kind::Pad) {
      Pad& d = pads_[it->index];
      // Accumulated, because several moves can arrive before one Update. Buttons ignore moves and
      // stay held when the finger slides off.
      d.moved += p - d.last;
      d.last = p;
    }
    return;
  }
  Capture c = *it;
  captures_.erase(it);
  Release(c, p);
}

void TouchKit::Release(const Capture& c, Vec2 p) {
  switch (c.kind) {
    case Kind::Joystick: {
      Stick& s = sticks_[c.index];
      s.held = false;
      s.pointer = -1;
      s.at = s.origin;
      break;
    }
    case Kind::Pad: {
      Pad& d = pads_[c.index];
      d.moved += p - d.last;
      d.held = false;
      d.pointer = -1;
      break;
    }
    case Kind::Button: {
      Button& b = buttons_[c.index];
      b.pointers = std::max(b.pointers - 1, 0);
      // The button goes up only when the last finger leaves and no script holds it. It counts as a
      // click only if that finger was lifted inside the area, so sliding off before letting go
      // cancels the click.
      if (b.pointers == 0 && !b.scripted) {
        b.held = false;
        b.up = true;
        b.click = b.def.area.Contains(p);
      }
      break;
    }
  }
}

}  // namespace engine
