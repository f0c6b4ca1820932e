/*
 * Keeps the process-wide table of layer names and translates between names, layer numbers and bit
 * masks. The table is filled on first use and then shared by all calls. Lookups are exact,
 * case-sensitive scans. Renaming goes through the same lookup, so no two layers come to share a
 * non-empty name, and the built-in layers refuse any change.
 */
#include <engine/log.h>
#include <engine/physics_layers.h>

#include <array>

namespace engine {
namespace {

// The project's layer table; the engine's built-ins are fixed, the game names the rest.
std::array<std::string, kLayerCount>& Names() {
  static std::array<std::string, kLayerCount> names = [] {
    std::array<std::string, kLayerCount> n;
    n[layers::Default] = "Default";
    n[layers::TransparentFX] = "TransparentFX";
    n[layers::IgnoreRaycast] = "Ignore Raycast";
    n[layers::Water] = "Water";
    n[layers::UI] = "UI";
    n[layers::Player] = "Player";
    n[layers::Interactable] = "Interactable";
    n[layers::Ground] = "Ground";
    n[layers::Humanoid] = "Humanoid";
    return n;
  }();
  return names;
}

bool IsBuiltIn(int layer) {
  return layer == layers::Default || layer == layers::TransparentFX ||
         layer == layers::IgnoreRaycast || layer == layers::Water || layer == layers::UI;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  auto& names = Names();
  for (int i = 0; i < kLayerCount; ++i)
    if (names[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return Names()[layer];
}

uint32_t LayerMask::MaskOf(const std::string_view* names, size_t count) {
  uint32_t mask = 0;
  for (size_t i = 0; i < count; ++i) {
    int layer = NameToLayer(names[i]);
    if (layer < 0) {
      LogWarning("LayerMask: no layer is named '" + std::string(names[i]) + "'");
      continue;
    }
    // Layers 0 and 4 together give 0b10001, or 17. Unknown names add no bit, so a list without a
    // known name gives 0.
    mask |= 1u << layer;
  }
  return mask;
}

bool LayerMask::SetLayerName(int layer, std::string_view name) {
  if (layer < 0 || layer >= kLayerCount) {
    LogWarning("LayerMask: layer " + std::to_string(layer) + " is outside 0..31");
    return false;
  }
  if (IsBuiltIn(layer)) {
    LogWarning("LayerMask: layer " + std::to_string(layer) + " keeps its built-in name '" +
               Names()[layer] + "'");
    return false;
  }
  // An empty name finds nothing, so several layers can be cleared; giving a layer its present name
  // again is accepted.
  int existing = NameToLayer(name);
  if (existing >= 0 && existing != layer) {
    LogWarning("LayerMask: the name '" + std::string(name) + "' already belongs to layer " +
               std::to_string(existing));
    return false;
  }
  Names()[layer] = std::string(name);
  return true;
}

}  // namespace engine
