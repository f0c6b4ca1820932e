#pragma once
// The scenes the game registers, by the names the framework loads them with.
#include <engine/ui.h>
#include <engine/world.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// Where the shell scenes take their controllers' settings (the values a scene editor would
/// hold): a resource with one object per controller type, e.g. {"PLX_SplashScreen": {...}}.
struct SceneOptions {
  std::string shellConfig = "VelmarGames/Pellux/ShellScenes";
};

void RegisterScenes(engine::World& world, const SceneOptions& options = {});
/// The screen turned (RenderSystem::orientationChanged): later shell scenes and days take their
/// "(Landscape)" / "(Portrait)" templates by `orientation`, and the menu on screen (main menu,
/// level or player selection) is built again from the other template, keeping its open panels,
/// the chosen level and the shown character. False when the active scene is not such a menu.
bool RebuildMenuForOrientation(engine::World& world, engine::ui::UiOrientation orientation);
/// Where the screen turned to by the last RebuildMenuForOrientation; none before a turn.
std::optional<engine::ui::UiOrientation> TurnedScreenOrientation();

/// The scene the app starts in when none is asked for.
inline constexpr const char* kStartScene = "SplashScreen";

/// Presses UI buttons by object name, in order, for scripted runs. Each press waits until its
/// time (real seconds of the run) and until an interactable button of that name takes a
/// pointer press and release at its centre, so a fader or panel on top holds it back as it
/// would hold back a player.
class UiClickScript final : public engine::WorldSystem {
 public:
  struct Click {
    double time = 0;
    std::string button;
  };
  UiClickScript(engine::World& world, std::vector<Click> clicks);
  ~UiClickScript() override;
  UiClickScript(const UiClickScript&) = delete;
  UiClickScript& operator=(const UiClickScript&) = delete;

  void PreUpdate(engine::World& world) override;
  size_t remaining() const { return clicks_.size() - next_; }

 private:
  bool TryClick(engine::World& world, const std::string& name);
  engine::World& world_;
  std::vector<Click> clicks_;
  size_t next_ = 0;
  double waitingSince_ = -1;
};

/// Takes the {"time": T, "click": "ButtonName"} entries out of an input timeline's text (a
/// JSON array, or an object whose "events" holds one) and returns the rest as timeline text.
/// Bad click entries are reported in `errors`, naming their index; the text is returned as it
/// was when it is not such JSON (the timeline reader then reports it).
std::string SplitUiClicks(std::string_view timelineText, std::vector<UiClickScript::Click>& clicks,
                          std::vector<std::string>& errors);

}  // namespace game
