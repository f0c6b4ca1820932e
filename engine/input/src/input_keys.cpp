// Key names: display names, enumerator names and the short forms people type.
#include <engine/input.h>

#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace engine {
namespace {

// Translates between key codes and text in both directions, from one constant table with a row per
// key code. Going from code to name is a plain array index, so the rows have to follow the
// enumeration order, which is checked at compile time. Going from name to code uses a hash map
// built on the first lookup from both spellings in each row plus a list of short forms. Map keys
// and looked-up names pass through the same normalization, which is what makes case, spaces and
// underscores irrelevant.
struct KeyInfo {
  KeyCode key;
  const char* display;
  const char* ident;
};

// Indexed directly by the numeric value of KeyCode, so a new enumerator needs its row at the same
// position here. The display column is what KeyName returns; both columns are accepted by
// KeyFromName. They differ in more than spacing only for the digit row, where "1" and "Alpha1"
// both name the same key.
constexpr KeyInfo kKeys[] = {
    {KeyCode::None, "None", "None"},
    {KeyCode::A, "A", "A"},
    {KeyCode::B, "B", "B"},
    {KeyCode::C, "C", "C"},
    {KeyCode::D, "D", "D"},
    {KeyCode::E, "E", "E"},
    {KeyCode::F, "F", "F"},
    {KeyCode::G, "G", "G"},
    {KeyCode::H, "H", "H"},
    {KeyCode::I, "I", "I"},
    {KeyCode::J, "J", "J"},
    {KeyCode::K, "K", "K"},
    {KeyCode::L, "L", "L"},
    {KeyCode::M, "M", "M"},
    {KeyCode::N, "N", "N"},
    {KeyCode::O, "O", "O"},
    {KeyCode::P, "P", "P"},
    {KeyCode::Q, "Q", "Q"},
    {KeyCode::R, "R", "R"},
    {KeyCode::S, "S", "S"},
    {KeyCode::T, "T", "T"},
    {KeyCode::U, "U", "U"},
    {KeyCode::V, "V", "V"},
    {KeyCode::W, "W", "W"},
    {KeyCode::X, "X", "X"},
    {KeyCode::Y, "Y", "Y"},
    {KeyCode::Z, "Z", "Z"},
    {KeyCode::Alpha0, "0", "Alpha0"},
    {KeyCode::Alpha1, "1", "Alpha1"},
    {KeyCode::Alpha2, "2", "Alpha2"},
    {KeyCode::Alpha3, "3", "Alpha3"},
    {KeyCode::Alpha4, "4", "Alpha4"},
    {KeyCode::Alpha5, "5", "Alpha5"},
    {KeyCode::Alpha6, "6", "Alpha6"},
    {KeyCode::Alpha7, "7", "Alpha7"},
    {KeyCode::Alpha8, "8", "Alpha8"},
    {KeyCode::Alpha9, "9", "Alpha9"},
    {KeyCode::Keypad0, "Keypad 0", "Keypad0"},
    {KeyCode::Keypad1, "Keypad 1", "Keypad1"},
    {KeyCode::Keypad2, "Keypad 2", "Keypad2"},
    {KeyCode::Keypad3, "Keypad 3", "Keypad3"},
    {KeyCode::Keypad4, "Keypad 4", "Keypad4"},
    {KeyCode::Keypad5, "Keypad 5", "Keypad5"},
    {KeyCode::Keypad6, "Keypad 6", "Keypad6"},
    {KeyCode::Keypad7, "Keypad 7", "Keypad7"},
    {KeyCode::Keypad8, "Keypad 8", "Keypad8"},
    {KeyCode::Keypad9, "Keypad 9", "Keypad9"},
    {KeyCode::KeypadEnter, "Keypad Enter", "KeypadEnter"},
    {KeyCode::KeypadPlus, "Keypad Plus", "KeypadPlus"},
    {KeyCode::KeypadMinus, "Keypad Minus", "KeypadMinus"},
    {KeyCode::KeypadMultiply, "Keypad Multiply", "KeypadMultiply"},
    {KeyCode::KeypadDivide, "Keypad Divide", "KeypadDivide"},
    {KeyCode::KeypadPeriod, "Keypad Period", "KeypadPeriod"},
    {KeyCode::Space, "Space", "Space"},
    {KeyCode::Return, "Return", "Return"},
    {KeyCode::Escape, "Escape", "Escape"},
    {KeyCode::Tab, "Tab", "Tab"},
    {KeyCode::Backspace, "Backspace", "Backspace"},
    {KeyCode::Delete, "Delete", "Delete"},
    {KeyCode::Insert, "Insert", "Insert"},
    {KeyCode::Home, "Home", "Home"},
    {KeyCode::End, "End", "End"},
    {KeyCode::PageUp, "Page Up", "PageUp"},
    {KeyCode::PageDown, "Page Down", "PageDown"},
    {KeyCode::LeftShift, "Left Shift", "LeftShift"},
    {KeyCode::RightShift, "Right Shift", "RightShift"},
    {KeyCode::LeftControl, "Left Control", "LeftControl"},
    {KeyCode::RightControl, "Right Control", "RightControl"},
    {KeyCode::LeftAlt, "Left Alt", "LeftAlt"},
    {KeyCode::RightAlt, "Right Alt", "RightAlt"},
    {KeyCode::UpArrow, "Up Arrow", "UpArrow"},
    {KeyCode::DownArrow, "Down Arrow", "DownArrow"},
    {KeyCode::LeftArrow, "Left Arrow", "LeftArrow"},
    {KeyCode::RightArrow, "Right Arrow", "RightArrow"},
    {KeyCode::F1, "F1", "F1"},
    {KeyCode::F2, "F2", "F2"},
    {KeyCode::F3, "F3", "F3"},
    {KeyCode::F4, "F4", "F4"},
    {KeyCode::F5, "F5", "F5"},
    {KeyCode::F6, "F6", "F6"},
    {KeyCode::F7, "F7", "F7"},
    {KeyCode::F8, "F8", "F8"},
    {KeyCode::F9, "F9", "F9"},
    {KeyCode::F10, "F10", "F10"},
    {KeyCode::F11, "F11", "F11"},
    {KeyCode::F12, "F12", "F12"},
    {KeyCode::Minus, "Minus", "Minus"},
    {KeyCode::Equals, "Equals", "Equals"},
    {KeyCode::LeftBracket, "Left Bracket", "LeftBracket"},
    {KeyCode::RightBracket, "Right Bracket", "RightBracket"},
    {KeyCode::Semicolon, "Semicolon", "Semicolon"},
    {KeyCode::Quote, "Quote", "Quote"},
    {KeyCode::Comma, "Comma", "Comma"},
    {KeyCode::Period, "Period", "Period"},
    {KeyCode::Slash, "Slash", "Slash"},
    {KeyCode::Backslash, "Backslash", "Backslash"},
    {KeyCode::BackQuote, "Back Quote", "BackQuote"},
    {KeyCode::Mouse0, "Mouse 0", "Mouse0"},
    {KeyCode::Mouse1, "Mouse 1", "Mouse1"},
    {KeyCode::Mouse2, "Mouse 2", "Mouse2"},
    {KeyCode::Mouse3, "Mouse 3", "Mouse3"},
    {KeyCode::Mouse4, "Mouse 4", "Mouse4"},
    {KeyCode::Mouse5, "Mouse 5", "Mouse5"},
    {KeyCode::Mouse6, "Mouse 6", "Mouse6"},
    {KeyCode::JoystickButton0, "Joystick Button 0", "JoystickButton0"},
    {KeyCode::JoystickButton1, "Joystick Button 1", "JoystickButton1"},
    {KeyCode::JoystickButton2, "Joystick Button 2", "JoystickButton2"},
    {KeyCode::JoystickButton3, "Joystick Button 3", "JoystickButton3"},
    {KeyCode::JoystickButton4, "Joystick Button 4", "JoystickButton4"},
    {KeyCode::JoystickButton5, "Joystick Button 5", "JoystickButton5"},
    {KeyCode::JoystickButton6, "Joystick Button 6", "JoystickButton6"},
    {KeyCode::JoystickButton7, "Joystick Button 7", "JoystickButton7"},
    {KeyCode::JoystickButton8, "Joystick Button 8", "JoystickButton8"},
    {KeyCode::JoystickButton9, "Joystick Button 9", "JoystickButton9"},
    {KeyCode::JoystickButton10, "Joystick Button 10", "JoystickButton10"},
    {KeyCode::JoystickButton11, "Joystick Button 11", "JoystickButton11"},
    {KeyCode::JoystickButton12, "Joystick Button 12", "JoystickButton12"},
    {KeyCode::JoystickButton13, "Joystick Button 13", "JoystickButton13"},
    {KeyCode::JoystickButton14, "Joystick Button 14", "JoystickButton14"},
    {KeyCode::JoystickButton15, "Joystick Button 15", "JoystickButton15"},
};
// Proves that row i holds the key code with value i. The loop catches swapped, duplicated or
// skipped rows.
constexpr bool InEnumOrder() {
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (static_cast<size_t>(kKeys[i].key) != i) return false;
  // The size check catches rows missing at the end, which the loop alone would accept because it
  // stops at the last row present.
  return std::size(kKeys) == static_cast<size_t>(KeyCode::Count);
}
static_assert(InEnumOrder(), "every key code has a name, in enumeration order");

// An extra spelling for a key that already has a row in kKeys. Several aliases may point to the
// same key.
struct Alias {
  const char* name;
  KeyCode key;
};
// Modifiers named without a side mean the left key, so "ctrl" gives LeftControl. Plain "enter" is
// the main Return key, while "[enter]" is the one on the keypad. Brackets survive normalization,
// which keeps "[1]" (Keypad1) distinct from "1" (Alpha1).
constexpr Alias kAliases[] = {
    {"shift", KeyCode::LeftShift},     {"lshift", KeyCode::LeftShift},
    {"rshift", KeyCode::RightShift},   {"ctrl", KeyCode::LeftControl},
    {"control", KeyCode::LeftControl}, {"leftctrl", KeyCode::LeftControl},
    {"lctrl", KeyCode::LeftControl},   {"rightctrl", KeyCode::RightControl},
    {"rctrl", KeyCode::RightControl},  {"alt", KeyCode::LeftAlt},
    {"lalt", KeyCode::LeftAlt},        {"ralt", KeyCode::RightAlt},
    {"esc", KeyCode::Escape},          {"enter", KeyCode::Return},
    {"up", KeyCode::UpArrow},          {"down", KeyCode::DownArrow},
    {"left", KeyCode::LeftArrow},      {"right", KeyCode::RightArrow},
    {"[0]", KeyCode::Keypad0},         {"[1]", KeyCode::Keypad1},
    {"[2]", KeyCode::Keypad2},         {"[3]", KeyCode::Keypad3},
    {"[4]", KeyCode::Keypad4},         {"[5]", KeyCode::Keypad5},
    {"[6]", KeyCode::Keypad6},         {"[7]", KeyCode::Keypad7},
    {"[8]", KeyCode::Keypad8},         {"[9]", KeyCode::Keypad9},
    {"[enter]", KeyCode::KeypadEnter}, {"[+]", KeyCode::KeypadPlus},
    {"[-]", KeyCode::KeypadMinus},     {"[*]", KeyCode::KeypadMultiply},
    {"[/]", KeyCode::KeypadDivide},    {"[.]", KeyCode::KeypadPeriod},
    {"mouseleft", KeyCode::Mouse0},    {"mouseright", KeyCode::Mouse1},
    {"mousemiddle", KeyCode::Mouse2},  {"keypadplus", KeyCode::KeypadPlus},
};

// Reduces a name to its lookup form: "Left_Shift", "left shift" and "LEFTSHIFT" all become
// "leftshift". Other punctuation is kept, so "left-shift" stays different and matches nothing.
std::string Normalize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ' || c == '_') continue;
    // The cast to unsigned char is required because std::tolower has undefined behaviour for
    // negative values, which a plain char can hold for non-ASCII bytes.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Builds the name map on the first call and returns the same one afterwards; initialization of a
// function-local static is thread-safe. The map is never deleted, so lookups keep working even
// while other static objects are being destroyed at exit.
const std::unordered_map<std::string, KeyCode>& Table() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string, KeyCode>();
    for (const KeyInfo& k : kKeys) {
      // None gets no entry, so the text "None" is reported as unknown instead of as a valid key.
      if (k.key == KeyCode::None) continue;
      // emplace leaves an existing entry alone. For most keys both spellings normalize to the same
      // text, as with "Page Up" and "PageUp", and the second insertion does nothing.
      t->emplace(Normalize(k.display), k.key);
      t->emplace(Normalize(k.ident), k.key);
    }
    // Aliases go in last, so one that matches a name from kKeys can't redirect it; "keypadplus" is
    // already present by now and changes nothing.
    for (const Alias& a : kAliases)
      t->emplace(Normalize(a.name), a.key);
    return t;
  }();
  return *table;
}

}  // namespace

// The returned pointer refers to a string literal, so callers needn't copy or free it. Values
// outside the table, including KeyCode::Count, give "None". For every key except None, passing the
// result to KeyFromName gives the same key back.
const char* KeyName(KeyCode key) {
  size_t i = static_cast<size_t>(key);
  return i < std::size(kKeys) ? kKeys[i].display : "None";
}

// The whole normalized name must match, with no prefix search. An empty name, or one made only of
// spaces and underscores, normalizes to nothing and finds no key.
std::optional<KeyCode> KeyFromName(std::string_view name) {
  auto& t = Table();
  auto it = t.find(Normalize(name));
  if (it == t.end()) return std::nullopt;
  return it->second;
}

}  // namespace engine
