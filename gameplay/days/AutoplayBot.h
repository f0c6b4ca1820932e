#pragma once
// Plays a prison day as a person would: it reads the current objective's marker, walks there
// over the navmesh with the on-screen joystick, presses the buttons that show (briefing,
// interact, dialogue, task, revival), enters the codes that the notes in the prison show, and
// punches guards that come close. It ends the run when the day is decided and prints
// "day N: won in S s" or "day N: lost (REASON) after S s".
//
// The flooded drain has no navmesh: for a "swim" objective the bot walks the objective's via
// places that lie on the mesh, steers straight through the rest (down the ramp into the water),
// then straight at the marker; the next objective first takes it back through those places in
// reverse, out of the water the way it went in.
//
// It drives the same inputs a person drives, so a day the bot cannot win through them is a
// day a person cannot win either.
#include <engine/input.h>
#include <engine/math.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/level/PLX_GameController.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/days/PrisonDay.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace prison {

struct AutoplayOptions {
  int day = 0;  // 0: the saved day
  /// Where the result line goes (standard output in the game).
  std::function<void(const std::string&)> print;
  /// Game seconds after which the bot gives up on a day that never ends (a stuck day).
  double giveUpAfter = 1800;
};

class AutoplayBot final : public engine::WorldSystem {
 public:
  AutoplayBot(engine::World& world, AutoplayOptions options);
  ~AutoplayBot() override;
  AutoplayBot(const AutoplayBot&) = delete;
  AutoplayBot& operator=(const AutoplayBot&) = delete;

  void PreUpdate(engine::World& world) override;

  bool done() const { return done_; }
  bool won() const { return won_; }
  int exitCode() const { return done_ && won_ ? 0 : 1; }
  const std::string& result() const { return result_; }
  int day() const { return day_; }
  /// Game seconds from the day's start to its end.
  double dayTime() const { return dayEnd_ - dayStart_; }
  /// The time limit left when the day ended, as a share of the limit (0..1).
  double timeLeftShare() const { return timeLeftShare_; }

 private:
  void Shell(engine::World& world);
  void Play(engine::World& world);
  void Finish(engine::World& world, bool won, const std::string& reason);
  bool Tap(const char* button);
  void GatherButtons();
  void Steer(engine::Vec3 toward, float speed);
  void Stop();
  bool WalkTo(engine::Vec3 goal, float arriveWithin);
  bool FightNearbyGuard(engine::GameObject* target);
  bool Swim(const BotStep& step, engine::GameObject* goal);
  bool Tutorial();
  bool EnterCode(const std::string& panelName, const std::string& digits);
  bool RepeatDialSequence();
  bool TapCodeBoxes(const std::string& digits);
  engine::GameObject* Named(const std::string& name) const;
  void Trace(const std::string& line, bool everyTwoSeconds = false) const;
  engine::GameObject* ControlledBody() const;

  engine::World& world_;
  AutoplayOptions options_;
  engine::InputSystem* input_ = nullptr;
  int day_ = 0;
  int savedLevel_ = 0;
  bool trace_ = false;  // the saved level before the bot chose its day
  bool started_ = false, levelPicked_ = false, done_ = false, won_ = false;
  std::string result_;
  double dayStart_ = -1, dayEnd_ = 0, timeLeftShare_ = 0;
  DayRecord record_;
  // Walking.
  std::vector<engine::Vec3> path_;
  size_t corner_ = 0;
  engine::Vec3 pathGoal_{};
  double pathAt_ = -1;
  engine::Vec3 lastPos_{};
  double lastProgressAt_ = 0;
  int stuckCount_ = 0;
  size_t via_ = 0;
  int viaObjective_ = -1;
  std::vector<engine::Vec3> wayIn_;  // the places passed into the water, for the way back out
  // Buttons.
  bool punchDown_ = false;
  double nextTapAt_ = 0;
  std::string typed_;  // digits entered on the open panel
  bool mouseDown_ = false;
  int tutorialState_ = -2;
  std::map<std::string, std::string> notes_;  // what the notes seen so far say (read as seen)
  std::multimap<std::string, engine::Handle<engine::ui::Button>> buttons_;  // this frame's
  double rescanAt_ = 0;
  engine::Handle<Zerezevo_Zezezo::Player::ThirdPersonControls> controls_;
  engine::Handle<VelmarGames::Pellux::PLX_GameController> controller_;
  std::vector<engine::Handle<NpcTeaseBehave>> guards_;
};

}  // namespace prison
