#pragma once
// When the desktop game holds the mouse pointer for mouse-look: only while a day is being played.
#include <engine/world.h>

#include <array>
#include <string_view>

namespace game {

/// Panels that need the pointer while they are shown (dialogue, locks, briefing, pause, results,
/// settings, store).
inline constexpr std::array<std::string_view, 9> kPointerPanels = {
    "InstructionPanel", "KeypadPanel", "DialLockPanel", "LevelBrief", "PauseScreen",
    "LevelComplete",    "LevelFailed", "SettingsPanel", "StorePanel"};

/// True while the gameplay scene is active, time runs (not the pause's crawl), the day is neither
/// paused nor over, and none of kPointerPanels is shown.
bool WantsPointerCapture(const engine::World& world);

/// Tells the world's input system each frame whether the game wants the pointer held
/// (engine::InputSystem::SetPointerCaptured); the window then holds it while focused.
class PointerCaptureDriver final : public engine::WorldSystem {
 public:
  explicit PointerCaptureDriver(engine::World& world);
  ~PointerCaptureDriver() override;
  PointerCaptureDriver(const PointerCaptureDriver&) = delete;
  PointerCaptureDriver& operator=(const PointerCaptureDriver&) = delete;
  void PostLateUpdate(engine::World& world) override;

 private:
  engine::World& world_;
};

}  // namespace game
