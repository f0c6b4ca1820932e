#pragma once
// The 32 collision layers: numbers, names and masks.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kLayerCount = 32;

/// Layers the engine and the game agree on by number.
namespace layers {
inline constexpr int Default = 0;
inline constexpr int TransparentFX = 1;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
inline constexpr int Player = 8;
inline constexpr int Interactable = 9;
inline constexpr int Ground = 10;
inline constexpr int Humanoid = 11;
}  // namespace layers

inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr uint32_t kIgnoreRaycastLayer = 1u << layers::IgnoreRaycast;
/// What ray and shape casts hit unless told otherwise: everything but "Ignore Raycast".
inline constexpr uint32_t kDefaultRaycastLayers = ~kIgnoreRaycastLayer;

/// A set of layers, one bit per layer. Converts to and from its bits.
struct LayerMask {
  uint32_t value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(uint32_t bits) : value(bits) {}
  constexpr operator uint32_t() const { return value; }
  constexpr bool Contains(int layer) const {
    return layer >= 0 && layer < kLayerCount && ((value >> layer) & 1u) != 0;
  }

  /// The layer with this name, or -1 when no layer has it.
  static int NameToLayer(std::string_view name);
  /// The name of a layer; empty for an unnamed layer or a number outside 0..31.
  static std::string LayerToName(int layer);
  /// The mask of the named layers; an unknown name adds nothing and logs a warning.
  template <class... Names>
  static uint32_t GetMask(const Names&... names) {
    const std::string_view list[] = {std::string_view(names)..., std::string_view()};
    return MaskOf(list, sizeof...(Names));
  }
  /// Names a layer (the game's own table). The built-in names of layers 0, 1, 2, 4 and 5 are
  /// kept; an empty name clears a game layer's name. False with a warning when refused.
  static bool SetLayerName(int layer, std::string_view name);

 private:
  static uint32_t MaskOf(const std::string_view* names, size_t count);
};

}  // namespace engine
