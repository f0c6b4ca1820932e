/*
 * Plays one day of the game unaided through stick, button and mouse input, then prints a win or
 * loss line and asks the world to quit. As a world system it runs once a frame: it gathers the
 * live buttons, refreshes its cached scene objects, and then works either the menus or the level.
 * In the level the checks run by priority and the first one that claims the frame ends it, so
 * their order matters. Path, via points, read notes and typed digits persist between frames, and
 * stick overrides hold until they are changed or stopped.
 */
#include "gameplay/days/AutoplayBot.h"

#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics.h>
#include <engine/ui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/level/PLX_GameController.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/days/DayPieces.h"
#include "gameplay/dialogue/InstructionManager.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/locks/CodeLock.h"
#include "gameplay/locks/LockSystem.h"
#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidSwim.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace prison {
namespace {

using engine::Vec2;
using engine::Vec3;
using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::Generic::GameState;

constexpr double kRepathEvery = 1.0;  // game seconds
constexpr double kStuckAfter = 2.0;   // game seconds without half a metre of progress
constexpr float kCornerReached = 0.45f;
constexpr float kMeleeRange = 1.6f;
constexpr float kUseStandoff = 1.0f;  // metres in front of a thing to use
constexpr double kTapGap = 0.25;      // between two taps of panel buttons, game seconds

// Height is left out: (0, 0, 0) to (3, 9, 4) gives 5.
float FlatDistance(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

bool IsShown(engine::World& world, const char* name) {
  engine::GameObject* o = world.Find(name);
  return o != nullptr;
}

std::string Str(Vec3 v) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x),
                static_cast<double>(v.y), static_cast<double>(v.z));
  return b;
}

// Keeps the digits in order and drops the rest, so "4-7, then 1" becomes "471". The cast matters
// because isdigit is undefined for negative char values.
std::string Digits(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

AutoplayBot::AutoplayBot(engine::World& world, AutoplayOptions options)
    : world_(world), options_(std::move(options)) {
  // AUTOPLAY_TRACE=1 logs where the bot is and what it wants, for debugging a day.
  trace_ = std::getenv("AUTOPLAY_TRACE") != nullptr;
  world_.AddSystem(this);
  input_ = engine::InputSystem::Of(world_);
  day_ = options_.day;
  // A day of 0 means the saved one and passes without a warning; any other day out of range falls
  // back the same way but is logged. The saved level is clamped too, and without a save day 1 is
  // played.
  if (day_ < 1 || day_ > kDayCount) {
    const auto& save = VelmarGames::Pellux::SaveData::Instance;
    const int saved = save ? save->Level : 1;
    day_ = std::clamp(saved, 1, kDayCount);
    if (options_.day != 0)
      engine::LogWarning("Autoplay: no day " + std::to_string(options_.day) + "; playing day " +
                         std::to_string(day_));
  }
  if (!options_.print)
    options_.print = [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      // Flushed at once, since piped output is otherwise held in a buffer.
      std::fflush(stdout);
    };
  record_ = LoadDay(day_);
  engine::LogInfo("Autoplay: day " + std::to_string(day_));
}

AutoplayBot::~AutoplayBot() {
  // The world was given a bare pointer in the constructor, so it has to be withdrawn before this
  // object goes.
  world_.RemoveSystem(this);
}

void AutoplayBot::Trace(const std::string& line, bool everyTwoSeconds) const {
  // Periodic lines pass only in the first 0.02 s of every two game seconds: time 4.01 logs, 4.50
  // does not.
  if (!trace_ || (everyTwoSeconds && std::fmod(world_.time().time, 2.0) >= 0.02)) return;
  engine::LogInfo("Autoplay trace: " + line);
}

engine::GameObject* AutoplayBot::Named(const std::string& name) const {
  if (name.empty()) return nullptr;
  return world_.Find(name);
}

void AutoplayBot::GatherButtons() {
  // Once a frame: the live buttons by name, so each wanted press is a lookup.
  buttons_.clear();
  for (engine::ui::Button* b : world_.FindObjectsOfType<engine::ui::Button>())
    buttons_.emplace(b->gameObject().name(), b);
}

// True only when a button really took the press, so callers can chain names with || or advance
// their state on the result. A failed try does not start the gap, which is shared by all buttons
// and the code boxes.
bool AutoplayBot::Tap(const char* button) {
  // Unscaled time lets the gap run out even while game time stands still.
  const double now = world_.time().unscaledTime;
  if (now < nextTapAt_) return false;
  auto [first, last] = buttons_.equal_range(button);
  bool tapped = false;
  for (auto it = first; it != last && !tapped; ++it)
    if (engine::ui::Button* b = it->second.Get()) tapped = engine::ui::TapButton(world_, *b);
  if (!tapped) return false;
  engine::LogInfo(std::string("Autoplay: tapped ") + button);
  nextTapAt_ = now + kTapGap;
  return true;
}

void AutoplayBot::PreUpdate(engine::World& world) {
  if (done_) return;
  // The input system may not have existed yet at construction, so it is asked for until found.
  if (!input_) input_ = engine::InputSystem::Of(world);
  GatherButtons();
  // Scene-wide lists change seldom: looked for again once a second, or when gone.
  const double now = world.time().unscaledTime;
  if (now >= rescanAt_ || !controls_) {
    rescanAt_ = now + 1.0;
    controls_ = {};
    for (auto* c : world.FindObjectsOfType<Zerezevo_Zezezo::Player::ThirdPersonControls>()) {
      controls_ = c;
      break;
    }
    guards_.clear();
    for (NpcTeaseBehave* g : world.FindObjectsOfType<NpcTeaseBehave>())
      guards_.emplace_back(g);
    // Entries are overwritten but not removed, so a note's text stays known after its object is
    // gone.
    for (PrisonNote* n : world.FindObjectsOfType<PrisonNote>())
      notes_[n->gameObject().name()] = n->text;
    controller_ = {};
    for (PLX_GameController* gc : world.FindObjectsOfType<PLX_GameController>()) {
      controller_ = gc;
      break;
    }
  }
  if (world.GetActiveScene().name == "GamePlay")
    Play(world);
  else
    Shell(world);
}

void AutoplayBot::Shell(engine::World& world) {
  Stop();
  // Through the menus as a person goes: the day's reward first, the notices closed, then the
  // level selection (which opens on the saved level) and the player selection.
  const std::string scene = world.GetActiveScene().name;
  if (scene == "MainMenu" && !started_) {
    // Runs once: the real saved level is kept in savedLevel_ for Finish to restore, and the chosen
    // day takes its place.
    started_ = true;
    // The level flow plays the saved level, as the level selection leaves it.
    if (auto& save = VelmarGames::Pellux::SaveData::Instance) {
      savedLevel_ = save->Level;
      save->Level = day_;
    }
    engine::LogInfo("Autoplay: going to day " + std::to_string(day_));
  }
  // One tap ends the frame, so the scene's own button waits until neither of these can be pressed.
  if (Tap("QuickClaimButton") || Tap("CloseButton")) return;
  // The level button is looked up by the day's number, "3" for day 3. The tap's result latches
  // levelPicked_, so a press that did not take is tried again and one that did moves on to
  // LevelNextButton.
  if (scene == "MainMenu" && started_)
    Tap("LevelsButton");
  else if (scene == "LevelSelection" && !levelPicked_)
    levelPicked_ = Tap(std::to_string(day_).c_str());
  else if (scene == "LevelSelection")
    Tap("LevelNextButton");
  else if (scene == "PlayerSelection")
    Tap("PlayLevel");
}

void AutoplayBot::Finish(engine::World& world, bool won, const std::string& reason) {
  // From here PreUpdate returns at once, so the result is reported a single time.
  done_ = true;
  won_ = won;
  dayEnd_ = world.time().time;
  // A long reason is cut to fit this buffer.
  char line[256];
  if (won)
    std::snprintf(line, sizeof line, "day %d: won in %.1f s", day_, dayTime());
  else
    std::snprintf(line, sizeof line, "day %d: lost (%s) after %.1f s", day_, reason.c_str(),
                  dayTime());
  result_ = line;
  Stop();
  // Playing an earlier day never takes the progress back.
  auto& save = VelmarGames::Pellux::SaveData::Instance;
  // Example: with 7 saved and day 2 played, a Level of 3 here goes back to 7 and is saved; a Level
  // of 8 would be left alone.
  if (save && save->Level < savedLevel_) {
    save->Level = savedLevel_;
    VelmarGames::Pellux::PLX_SaveSystem::SaveProgress();
  }
  engine::LogInfo(result_);
  options_.print(result_);
  world.quitRequested = true;
}

// Clears the overrides with nullopt, whereas a zero vector keeps the stick held at its centre.
// Punch is released only if the bot holds it.
void AutoplayBot::Stop() {
  if (!input_) return;
  input_->touch().SetAxisOverride("Joystick", std::nullopt);
  input_->touch().SetAxisOverride("Touchpad", std::nullopt);
  if (punchDown_) input_->touch().PressButton("Punch", false);
  punchDown_ = false;
}

// Turns a world direction into a stick position relative to the camera. The length of `toward`
// does not matter; `speed` alone sets how far the stick is pushed.
void AutoplayBot::Steer(Vec3 toward, float speed) {
  auto* controls = controls_.Get();
  auto* cam = controls ? controls->cameraCore.Get() : nullptr;
  engine::Camera* eye = cam ? cam->cameraObject.Get() : nullptr;
  if (!eye || !input_) return;
  const Vec3 f = eye->transform().forward(), r = eye->transform().right();
  // Solve f*my + r*mx = toward in the ground plane.
  const float det = f.z * r.x - f.x * r.z;
  // The determinant vanishes when the camera looks straight up or down, as its forward then has no
  // ground part; the stick keeps its last position.
  if (std::fabs(det) < 1e-5f) return;
  // Example: a camera facing +z has forward (0, 0, 1) and right (1, 0, 0), so det is 1. Toward (2,
  // 0, 0) gives mx 2 and my 0, and at speed 0.5 the stick goes to (0.5, 0).
  float mx = (toward.x * f.z - toward.z * f.x) / det;
  float my = (toward.z * r.x - toward.x * r.z) / det;
  const float len = std::sqrt(mx * mx + my * my);
  if (len < 1e-5f) {
    input_->touch().SetAxisOverride("Joystick", Vec2{0, 0});
    return;
  }
  const float k = std::clamp(speed, 0.0f, 1.0f) / len;
  Trace("want " + Str(toward) + " camera forward " + Str(f) + " right " + Str(r) + " stick (" +
            std::to_string(mx * k) + ", " + std::to_string(my * k) + ")",
        true);
  input_->touch().SetAxisOverride("Joystick", Vec2{mx * k, my * k});
}

engine::GameObject* AutoplayBot::ControlledBody() const {
  // The body the controls drive: the day's, or the tutorial's stand-in before it.
  auto* c = controls_.Get();
  auto* core = c ? c->humanoidCore.Get() : nullptr;
  engine::GameObject* b = core ? core->body() : nullptr;
  return b && b->activeInHierarchy() ? b : nullptr;
}

// Meant to be called every frame until it returns true, which means arrived. Each call checks
// arrival, watches progress, replans if due and steers at the next corner. Without a body it lets
// go of the input and returns false.
bool AutoplayBot::WalkTo(Vec3 goal, float arriveWithin) {
  engine::GameObject* body = ControlledBody();
  if (!body) {
    Stop();
    return false;
  }
  const Vec3 at = body->transform().position();
  const double now = world_.time().time;
  Trace("at " + Str(at) + " goal " + Str(goal) + " corners " + std::to_string(path_.size()) +
            " facing " + Str(body->transform().forward()),
        true);
  // The height test keeps a spot on the floor above or below from counting as reached.
  if (FlatDistance(at, goal) <= arriveWithin && std::fabs(at.y - goal.y) < 1.6f) {
    input_->touch().SetAxisOverride("Joystick", Vec2{0, 0});
    path_.clear();
    return true;
  }
  // Progress watch: a door or a body in the way.
  if (FlatDistance(at, lastPos_) > 0.5f) {
    lastPos_ = at;
    lastProgressAt_ = now;
    stuckCount_ = 0;
  } else if (now - lastProgressAt_ > kStuckAfter) {
    // Restarting the clock spaces the counts two seconds apart and also times the sidestep further
    // down.
    lastProgressAt_ = now;
    ++stuckCount_;
    std::string ahead = "nothing";
    engine::RaycastHit hit;
    const Vec3 f = body->transform().forward();
    // Cast from half a metre above the body's position; the hit serves only to name the obstacle
    // in the log.
    if (engine::Physics(world_).Raycast({at.x, at.y + 0.5f, at.z}, f, hit, 1.5f,
                                        engine::kDefaultRaycastLayers,
                                        engine::QueryTriggerInteraction::Ignore) &&
        hit.collider)
      ahead = "'" + hit.collider->gameObject().name() + "'";
    engine::LogInfo("Autoplay: no progress toward " + Str(goal) + ", " + ahead +
                    " ahead; trying the interact button");
    Tap("InteractButton");
    // A negative time forces a new path in this same call.
    pathAt_ = -1;
  }
  // Replans when no path is held, when it is over a second old, or when the goal has moved more
  // than 0.3 m, as a walking guard's does.
  if (pathAt_ < 0 || now - pathAt_ > kRepathEvery || FlatDistance(goal, pathGoal_) > 0.3f) {
    pathAt_ = now;
    pathGoal_ = goal;
    path_.clear();
    corner_ = 0;
    engine::NavMeshPath path;
    if (engine::NavigationWorld* nav = engine::NavigationWorld::Of(world_))
      nav->CalculatePath(at, goal, engine::kNavAllAreas, path);
    if (trace_) {
      std::string c;
      for (const Vec3& k : path.corners)
        c += " " + Str(k);
      Trace("path" + c);
    }
    if (!path.corners.empty()) {
      path_ = path.corners;
      // Corner 0 is the starting point, so walking begins with the next one.
      corner_ = 1;
    } else {
      path_ = {at, goal};  // no mesh or no path: straight on
      corner_ = 1;
    }
  }
  // Passes corners that are already close, several in one frame if need be, but stops at the last:
  // with four corners the index ends at 3.
  while (corner_ + 1 < path_.size() && FlatDistance(at, path_[corner_]) < kCornerReached)
    ++corner_;
  // A goal inside furniture: the mesh ends short of it; close enough to reach over.
  if (!path_.empty() && corner_ + 1 >= path_.size() &&
      FlatDistance(at, path_.back()) < kCornerReached &&
      FlatDistance(at, goal) <= arriveWithin + 1.2f) {
    input_->touch().SetAxisOverride("Joystick", Vec2{0, 0});
    return true;
  }
  // A path of a single corner leaves the index past its end; the goal itself is used then.
  const Vec3 next = corner_ < path_.size() ? path_[corner_] : goal;
  // The sidestep below lasts 0.6 s after each stuck count. A heading of (0, 0, 1) becomes (-1, 0,
  // 0) on odd counts and (1, 0, 0) on even ones.
  Vec3 dir{next.x - at.x, 0, next.z - at.z};
  // Stuck on a corner or a body: step aside, one way and then the other, for a moment.
  if (now - lastProgressAt_ < 0.6 && stuckCount_ > 0)
    dir = stuckCount_ % 2 ? Vec3{-dir.z, 0, dir.x} : Vec3{dir.z, 0, -dir.x};
  // Slow down on the last metres so the body does not run past the spot.
  Steer(dir, std::clamp(FlatDistance(at, goal) / 1.5f, 0.35f, 1.0f));
  return false;
}

// Returns true when it took the frame to fight someone. With no living foe in reach it releases
// the punch button and returns false, so the caller can go on walking.
bool AutoplayBot::FightNearbyGuard(engine::GameObject* target) {
  engine::GameObject* body = ControlledBody();
  if (!body || !input_) return false;
  const Vec3 at = body->transform().position();
  // The one the objective is after, else any guard close enough to hit back at.
  const engine::Transform* nearest = nullptr;
  // Starting from the melee range makes the nearest search a reach test too: nobody 1.6 m away or
  // farther is picked.
  float best = kMeleeRange;
  auto consider = [&](const engine::Transform& t) {
    const float d = FlatDistance(t.position(), at);
    if (d < best) {
      best = d;
      nearest = &t;
    }
  };
  if (target && target->activeInHierarchy()) {
    // The target may be an inmate or a guard, each with its own death flag; a dead one is passed
    // over.
    auto* inmate = target->GetComponent<NpcBehaveforNewAI>();
    auto* guard = target->GetComponent<NpcTeaseBehave>();
    if (!(inmate && inmate->isdeath) && !(guard && guard->isDeath)) consider(target->transform());
  }
  for (const auto& h : guards_)
    if (NpcTeaseBehave* g = h.Get(); g && !g->isDeath && g->isActiveAndEnabled())
      consider(g->transform());
  if (!nearest) {
    if (punchDown_) input_->touch().PressButton("Punch", false);
    punchDown_ = false;
    return false;
  }
  const Vec3 to = nearest->position();
  // A light push of 0.15 aims the body at the foe.
  Steer({to.x - at.x, 0, to.z - at.z}, 0.15f);
  // One press per few frames: each press is a swing.
  punchDown_ = !punchDown_;
  input_->touch().PressButton("Punch", punchDown_);
  return true;
}

// True means the frame is taken. Swim steps use up the step's via points here and claim every
// frame while there is a body; other steps claim frames only until the body has left the water by
// the way it came.
bool AutoplayBot::Swim(const BotStep& step, engine::GameObject* goal) {
  engine::GameObject* body = ControlledBody();
  auto* c = controls_.Get();
  auto* core = c ? c->humanoidCore.Get() : nullptr;
  if (!body || !core) return false;
  const Vec3 at = body->transform().position();
  const bool swimming = Zerezevo_Zezezo::Player::HumanoidSwim::InWater(*core);
  // Off the mesh nothing plans a path: straight at the place, true once there.
  auto straightTo = [&](Vec3 p, const std::string& what) {
    if (FlatDistance(at, p) <= kCornerReached) return true;
    Trace(what + " " + Str(p) + " from " + Str(at) + (swimming ? " swimming" : " on foot"), true);
    Steer({p.x - at.x, 0, p.z - at.z}, 1.0f);
    return false;
  };
  if (step.action != "swim") {
    // Unwinds the entry points in reverse: in by A then B means out by B then A. Once the list is
    // empty, normal walking resumes in the same frame.
    while (!wayIn_.empty()) {
      if (!straightTo(wayIn_.back(), "back out by")) return true;
      wayIn_.pop_back();
    }
    return false;
  }
  engine::NavigationWorld* nav = engine::NavigationWorld::Of(world_);
  while (via_ < step.via.size()) {
    engine::GameObject* v = Named(step.via[via_]);
    if (!v) {
      // A via point that cannot be found is skipped so it does not hold up the step.
      ++via_;
      continue;
    }
    const Vec3 p = v->transform().position();
    engine::NavMeshHit hit;
    // Points within half a metre of the mesh are walked to by path, the others headed for
    // directly.
    const bool onMesh = nav && nav->SamplePosition(p, hit, 0.5f, engine::kNavAllAreas);
    if (onMesh ? !WalkTo(p, 0.3f) : !straightTo(p, "into the water by")) return true;
    // Recorded only once reached, so the way back holds no point the body never got to.
    wayIn_.push_back(p);
    ++via_;
  }
  if (!goal) {
    Stop();
    return true;
  }
  straightTo(goal->transform().position(), "swim to");
  return true;
}

// Performs what steps 0 to 2 ask for: stick forward, a sideways drag on the touchpad, then
// punches. Without the link, or in any other state, it returns false and the level logic carries
// on.
bool AutoplayBot::Tutorial() {
  const auto& l = Zerezevo_Zezezo::Player::GameLinks::Get();
  if (!l.getTutorialState) return false;
  const int state = l.getTutorialState();
  if (state != tutorialState_) {
    tutorialState_ = state;
    engine::LogInfo("Autoplay: tutorial step " + std::to_string(state));
    if (trace_) {
      engine::GameObject* b = ControlledBody();
      engine::Camera* cam = engine::Camera::main();
      Trace("tutorial body " + (b ? Str(b->transform().position()) : std::string("none")) +
            " camera " + (cam ? Str(cam->transform().position()) : std::string("none")));
    }
  }
  if (state == 0) {
    input_->touch().SetAxisOverride("Joystick", Vec2{0, 1});
    return true;
  }
  if (state == 1) {
    input_->touch().SetAxisOverride("Joystick", Vec2{0, 0});
    input_->touch().SetAxisOverride("Touchpad", Vec2{-1, 0});
    return true;
  }
  // Ends the drag held during step 1, which would otherwise go on into the punches and the day
  // itself.
  input_->touch().SetAxisOverride("Touchpad", std::nullopt);
  if (state == 2) {
    punchDown_ = !punchDown_;
    input_->touch().PressButton("Punch", punchDown_);
    return true;
  }
  return false;
}

// Types one key per accepted tap and claims the frame while the panel is shown. Once the panel is
// gone, typed_ is emptied so that a reopened panel starts from the first digit.
bool AutoplayBot::EnterCode(const std::string& panelName, const std::string& digits) {
  if (!IsShown(world_, panelName.c_str())) {
    typed_.clear();
    return false;
  }
  Stop();
  if (typed_.size() < digits.size()) {
    const std::string key(1, digits[typed_.size()]);
    // typed_ grows only on an accepted tap: with "471" and "47" typed, "1" is retried until it
    // takes.
    if (Tap(key.c_str())) typed_ += key;
  } else if (Tap("Enter") || panelName != "KeypadPanel") {
    // Starting over lets the code be typed again if the panel stays up after Enter.
    typed_.clear();
  }
  return true;
}

// Progress is read from the lock itself, not counted here, so a tap that did not take is simply
// repeated.
bool AutoplayBot::RepeatDialSequence() {
  LockDialSequence* lock = nullptr;
  for (LockDialSequence* l : world_.FindObjectsOfType<LockDialSequence>())
    lock = l;
  if (!lock) return false;
  Stop();
  // Watch the lit digits, then press them back in order.
  Trace("dial playing " + std::to_string(lock->IsPlaying()) + " sequence '" +
            lock->currentSequence + "' entered '" + lock->compareString + "'",
        true);
  if (lock->IsPlaying() || lock->currentSequence.empty()) return true;
  // The entered length is the index of the next digit: sequence "3142" with "31" entered presses
  // "4".
  const size_t done = lock->compareString.size();
  if (done < lock->currentSequence.size()) {
    const std::string key(1, lock->currentSequence[done]);
    Tap(key.c_str());
  }
  return true;
}

// Clicks the boxes through the close-up camera, pressing the mouse on one call and releasing it on
// the next. Returns false when no box is enabled or no close-up camera is active.
bool AutoplayBot::TapCodeBoxes(const std::string& digits) {
  // The close-up camera is on while the boxes take taps.
  std::vector<InputSystemLockedBoxed*> boxes;
  engine::Camera* cam = nullptr;
  for (InputSystemLockedBoxed* b : world_.FindObjectsOfType<InputSystemLockedBoxed>()) {
    auto* own = b->GetComponent<engine::BoxCollider>();
    if (!own || !own->enabled()) continue;
    boxes.push_back(b);
    if (auto* k = b->GetComponentInParent<CodeInteractableObject>())
      if (engine::GameObject* c = k->LockedCamera.Get(); c && c->activeInHierarchy())
        cam = c->GetComponentInChildren<engine::Camera>();
  }
  if (boxes.empty() || !cam || !input_) {
    // The boxes can go away between press and release, so the button is let go here as well.
    if (mouseDown_ && input_) input_->SetKey(engine::KeyCode::Mouse0, false);
    mouseDown_ = false;
    return false;
  }
  Stop();
  if (mouseDown_) {  // let go before the next tap
    input_->SetKey(engine::KeyCode::Mouse0, false);
    mouseDown_ = false;
    return true;
  }
  const double now = world_.time().unscaledTime;
  if (now < nextTapAt_ || digits.empty()) return true;
  // The remainder wraps the count round the code: with three digits and a count of 4 the next
  // index is 1. The empty check above also keeps this from dividing by zero.
  const size_t next = static_cast<size_t>(InputSystemChecker::InputCount) % digits.size();
  for (InputSystemLockedBoxed* b : boxes) {
    if (b->value != digits[next] - '0') continue;
    const Vec3 vp = cam->WorldToViewportPoint(b->transform().position());
    // Scales viewport shares to pixels: (0.5, 0.25) on a 1920 by 1080 screen is (960, 270).
    input_->SetMousePosition({vp.x * static_cast<float>(input_->screenWidth()),
                              vp.y * static_cast<float>(input_->screenHeight())});
    input_->SetKey(engine::KeyCode::Mouse0, true);
    mouseDown_ = true;
    nextTapAt_ = now + kTapGap;
    engine::LogInfo("Autoplay: tapped code box " + std::to_string(b->value));
    break;
  }
  return true;
}

void AutoplayBot::Play(engine::World& world) {
  PLX_GameManager& session = PLX_GameManager::Instance();
  PLX_GameController* gc = controller_.Get();
  // A negative value marks a day not yet begun, so the first frame in the level sets the start.
  if (dayStart_ < 0) dayStart_ = world.time().time;
  // The win has to be tested first, because the next check takes any latched result as a loss.
  if (session.CurrentGameState == GameState::GameWin || (gc && gc->IsResultWon()))
    return Finish(world, true, "");
  if (session.CurrentGameState == GameState::GameLoose || (gc && gc->IsResultLatched())) {
    std::string reason = "reason unknown";
    if (gc && gc->lastReasonIndex >= 0 &&
        gc->lastReasonIndex < static_cast<int>(gc->Reasons.size()))
      reason = gc->Reasons[static_cast<size_t>(gc->lastReasonIndex)].Reason;
    return Finish(world, false, reason);
  }
  if (world.time().time - dayStart_ > options_.giveUpAfter)
    return Finish(world, false, "the bot gave up");
  // Days count from 1 and Levels from 0. A limit of 2 min 30 s is 150, so a LevelTime of 30 gives
  // a share of 0.2; a level without a limit is left out to avoid dividing by zero.
  if (gc && gc->Levels.size() >= static_cast<size_t>(day_)) {
    const auto& level = gc->Levels[static_cast<size_t>(day_ - 1)];
    const double limit = level.Minutes * 60.0 + level.Seconds;
    if (limit > 0) timeLeftShare_ = std::clamp(gc->LevelTime / limit, 0.0, 1.0);
  }

  // Panels that wait for a press come first.
  for (const char* b :
       {"BriefOkButton", "TaskConfirmButton", "ReviveButton", "DialogueOkButton", "CloseButton"})
    if (Tap(b)) return Stop();
  if (InstructionManager::Running()) return Stop();  // listening
  if (Tutorial()) return;

  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m || !ControlledBody() || !gc) return Stop();
  const int index = session.CurrentObjective;
  // An index outside the day's record, such as one past the last objective, leaves the bot
  // standing still.
  if (index < 0 || index >= static_cast<int>(record_.objectives.size())) return Stop();
  const DayObjective& objective = record_.objectives[static_cast<size_t>(index)];
  const BotStep& step = objective.bot;

  // Notes are read when seen, as a person remembers what a note said.
  for (PrisonNote* n : world.FindObjectsOfType<PrisonNote>())
    notes_[n->gameObject().name()] = n->text;
  // A typed code, a dial sequence or the code boxes, once their panel or close-up is up.
  if (step.action == "code") {
    auto it = notes_.find(step.clue);
    if (EnterCode("KeypadPanel", it == notes_.end() ? std::string() : Digits(it->second))) return;
  } else if (step.action == "dial") {
    if (RepeatDialSequence()) return;
  } else if (step.action == "codebox") {
    auto it = notes_.find(step.clue);
    if (TapCodeBoxes(it == notes_.end() ? std::string() : Digits(it->second))) return;
  }
  // A guard in reach comes before any errand except a fight step, which picks its own target
  // below. Open code panels were handled earlier, so typing is not broken off for a guard.
  if (step.action != "fight" && FightNearbyGuard(nullptr)) return;

  // A new objective starts its via points from the first; within one objective those already
  // passed are not visited again.
  if (viaObjective_ != index) {
    viaObjective_ = index;
    via_ = 0;
  }
  engine::GameObject* target = Named(step.target);
  const auto& info = gc->Levels[static_cast<size_t>(day_ - 1)].Objectives;
  engine::GameObject* marker = index < static_cast<int>(info.size())
                                   ? info[static_cast<size_t>(index)].ObjectiveMarker.Get()
                                   : nullptr;
  // The step's named target wins; the objective's marker stands in when there is none.
  engine::GameObject* goal = target ? target : marker;
  // Has to come before the loop below, since a swim step's via points may lie off the mesh.
  if (Swim(step, goal)) return;
  while (via_ < step.via.size()) {
    engine::GameObject* v = Named(step.via[via_]);
    if (!v) {
      ++via_;
      continue;
    }
    if (!WalkTo(v->transform().position(), 0.8f)) return;
    ++via_;
  }

  if (step.action == "wait" || !goal) return Stop();
  // Walking stops at 0.8 * 1.6 = 1.28 m, inside the range in which FightNearbyGuard picks a foe.
  if (step.action == "fight") {
    // Walk up to the guard and punch until the count moves the objective on.
    if (WalkTo(goal->transform().position(), kMeleeRange * 0.8f)) FightNearbyGuard(goal);
    return;
  }
  const bool use = step.action == "use" || step.action == "code" || step.action == "dial" ||
                   step.action == "codebox";
  // Things to use face the room: stand a step in front of them, as a person would.
  Vec3 stand = goal->transform().position();
  if (use) {
    // Example: a thing at (4, 0, 2) facing +x is used from (5, 0, 2).
    const Vec3 f = goal->transform().forward();
    stand = {stand.x + f.x * kUseStandoff, stand.y, stand.z + f.z * kUseStandoff};
  }
  // Arrival is 0.6 m for things to use, 0.3 m for a plain walk and 1.4 m for other actions.
  if (!WalkTo(stand, use ? 0.6f : step.action == "walk" ? 0.3f : 1.4f)) return;
  if (use) {
    // Face it so the interaction ray finds it, then press.
    DadoruZadiviGameManager* lm = DadoruZadiviGameManager::Instance.Get();
    // The button is pressed only while the level manager holds a current interactable; until then
    // the body is nudged towards the goal.
    if (lm && lm->currentinteractable.Get()) {
      Tap("InteractButton");
    } else {
      if (engine::GameObject* body = ControlledBody()) {
        const Vec3 at = body->transform().position(), to = goal->transform().position();
        Steer({to.x - at.x, 0, to.z - at.z}, 0.15f);
      }
    }
  }
}

}  // namespace prison
