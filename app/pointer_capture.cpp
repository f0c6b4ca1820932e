/*
 * Works out anew each frame whether the game should hold the mouse, and passes the answer to the
 * input system if the world has one. The driver adds itself to the world on construction and
 * removes itself on destruction, so the world must outlive it.
 */
#include "app/pointer_capture.h"

#include <engine/input.h>
#include <engine/object.h>

#include <vector>

#include "framework/session/PLX_GameManager.h"

namespace game {

namespace {

// Walks the tree with a stack, starting from the active root objects, and stops at the first
// listed name. The match is exact, so renaming a panel means changing kPointerPanels too.
bool AnyShown(const engine::World& world) {
  std::vector<const engine::GameObject*> open;
  for (const engine::GameObject* o : world.AllObjects())
    if (o && !o->transform().parent() && o->activeSelf()) open.push_back(o);
  // Only shown branches are walked: a hidden parent hides its panels.
  while (!open.empty()) {
    const engine::GameObject* o = open.back();
    open.pop_back();
    for (std::string_view name : kPointerPanels)
      if (o->name() == name) return true;
    for (const engine::GameObject* c : o->transform().children())
      if (c->activeSelf()) open.push_back(c);
  }
  return false;
}

}  // namespace

bool WantsPointerCapture(const engine::World& world) {
  using VelmarGames::Pellux::PLX_GameManager;
  using State = PLX_GameManager::GameState;
  if (world.GetActiveScene().name != "GamePlay") return false;
  if (world.time().timeScale < 0.5f) return false;  // paused: time crawls at 0.01
  if (PLX_GameManager::HasInstance()) {
    const State s = PLX_GameManager::Instance().CurrentGameState;
    if (s == State::GamePaused || s == State::GameWin || s == State::GameLoose) return false;
  }
  return !AnyShown(world);
}

PointerCaptureDriver::PointerCaptureDriver(engine::World& world) : world_(world) {
  world_.AddSystem(this);
}

PointerCaptureDriver::~PointerCaptureDriver() {
  world_.RemoveSystem(this);
}

void PointerCaptureDriver::PostLateUpdate(engine::World& world) {
  if (engine::InputSystem* input = engine::InputSystem::Of(world))
    input->SetPointerCaptured(WantsPointerCapture(world));
}

}  // namespace game
