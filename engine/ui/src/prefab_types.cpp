/*
 * Lets prefabs create UI components by name and write their fields in short form. Each factory
 * adds its component and, if the type declares fields, copies the prefab entry, normalizes the
 * copy and reads it into the component. Normalizing rewrites colours, number pairs and enumeration
 * names as the objects and integers the reader takes. It goes by key names alone, whichever
 * component the entry belongs to, so a new field that reuses a listed key gets the same treatment.
 */
#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>

#include "ui_internal.h"

namespace engine::ui {

namespace {

struct EnumNames {
  const char* key;
  std::vector<std::string_view> names;  // in the order of the enumeration's values
};

const std::vector<EnumNames>& Enums() {
  static const std::vector<EnumNames> e = {
      {"imageType", {"Simple", "Sliced", "Filled"}},
      {"fillMethod", {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"}},
      {"alignment",
       {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
        "LowerLeft", "LowerCenter", "LowerRight"}},
      {"fontStyle", {"Normal", "Bold", "Italic", "BoldItalic"}},
      {"direction", {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"}},
      {"scaleMode", {"ConstantPixelSize", "ScaleWithScreenSize"}},
      {"layout", {"Horizontal", "Vertical", "Grid"}},
  };
  return e;
}

// The parent key matters for names such as "normal" or "pressed" inside "colors", which carry no
// suffix of their own.
bool IsColorKey(std::string_view key, std::string_view parentKey) {
  return key == "color" || (key.size() > 5 && key.substr(key.size() - 5) == "Color") ||
         parentKey == "colors";
}

// An empty array passes too, but the size checks in Normalize then leave it unchanged.
bool AllNumbers(const json::Json& a) {
  return std::all_of(a.begin(), a.end(), [](const json::Json& v) { return v.is_number(); });
}

// Turns the authoring shorthands into the records the field reader expects. Anything it does not
// recognise is left alone, so the reader reports it with the key's name.
void Normalize(json::Json& object, std::string_view parentKey) {
  for (auto& item : object.items()) {
    const std::string& key = item.key();
    json::Json& v = item.value();
    if (v.is_object()) {
      // The key goes down as the parent key so that entries under "colors" are recognised. Objects
      // inside arrays are not visited.
      Normalize(v, key);
    } else if (v.is_array() && AllNumbers(v)) {
      // Three numbers get an alpha of 1, so [1, 0, 0] becomes r 1, g 0, b 0, a 1.
      if (IsColorKey(key, parentKey) && (v.size() == 3 || v.size() == 4))
        v = json::Json{
            {"r", v[0]}, {"g", v[1]}, {"b", v[2]}, {"a", v.size() == 4 ? v[3] : json::Json(1.0)}};
      else if (v.size() == 2)
        v = json::Json{{"x", v[0]}, {"y", v[1]}};
    } else if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (IsColorKey(key, parentKey)) {
        Color c;
        if (Color::FromHex(s, c)) v = json::Json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}};
        // A colour string is never looked up as an enumeration name; one that is not valid hex
        // stays a string.
        continue;
      }
      for (const auto& e : Enums()) {
        if (key != e.key) continue;
        auto it = std::find(e.names.begin(), e.names.end(), s);
        // The position in the list is the stored value: "Sliced" for "imageType" becomes 1.
        if (it != e.names.end()) v = static_cast<int>(it - e.names.begin());
      }
    }
  }
}

template <class T>
void RegisterUi(const char* name) {
  ComponentTypes::RegisterFactory(name,
                                  [](GameObject& o, const json::Json& entry, std::string& error) {
                                    T* c = o.AddComponent<T>();
                                    if constexpr (json::detail::HasFields<T>::value) {
                                      // The entry is const and Normalize edits in place, hence the
                                      // copy.
                                      json::Json fields = entry;
                                      if (fields.is_object()) Normalize(fields, "");
                                      auto r = json::FromJsonInPlace(fields, *c);
                                      if (!r) {
                                        error = r.error;
                                        return false;
                                      }
                                    }
                                    (void)entry;
                                    (void)error;
                                    return c != nullptr;
                                  });
}

}  // namespace

void RegisterUiComponentTypes() {
  RegisterUi<Canvas>("Canvas");
  RegisterUi<RectTransform>("RectTransform");
  RegisterUi<CanvasGroup>("CanvasGroup");
  RegisterUi<RectMask>("RectMask");
  RegisterUi<Image>("Image");
  RegisterUi<Text>("Text");
  RegisterUi<Button>("Button");
  RegisterUi<Slider>("Slider");
  RegisterUi<Toggle>("Toggle");
  RegisterUi<ToggleGroup>("ToggleGroup");
  RegisterUi<InputField>("InputField");
  RegisterUi<ScrollRect>("ScrollRect");
  RegisterUi<LayoutGroup>("LayoutGroup");
}

}  // namespace engine::ui
