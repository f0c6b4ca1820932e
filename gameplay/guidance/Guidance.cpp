/*
 * Guides the player towards the next goal through a self-closing panel, an arrow, waypoints with a
 * path line, and a marker. Layout names are turned into object handles in Start, through one scene
 * lookup that also finds hidden objects, and later code checks the handles again before using
 * them. Waypoints form a chain: entering one activates its successor and switches itself off, so a
 * hidden waypoint begins drawing when its turn comes. The marker ends such a route by reporting to
 * the game manager. Latches set before the side effects keep waypoint and marker from acting
 * twice.
 */
#include "gameplay/guidance/Guidance.h"

#include <engine/log.h>
#include <engine/physics_components.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/world.h>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

// The first active match ends the scan; the first inactive one is only remembered as a fallback.
// With an inactive, then an active object of the same name, the active one wins; with two inactive
// ones, the earlier in world order does. Objects already marked for destruction are skipped, so no
// caller latches onto a dying one.
engine::GameObject* FindSceneObject(const engine::World& world, std::string_view name) {
  engine::GameObject* inactive = nullptr;
  for (engine::GameObject* o : world.AllObjects()) {
    if (o->IsDestroyRequested() || o->name() != name) continue;
    if (o->activeInHierarchy()) return o;
    if (!inactive) inactive = o;
  }
  return inactive;
}

namespace {

void Resolve(engine::Component& self, engine::Handle<engine::GameObject>& field,
             const std::string& name) {
  // A handle set beforehand wins over the layout name, and an empty name counts as an optional
  // reference, so neither case logs. A failed lookup leaves the handle unset, which is why users
  // of these fields test for null.
  if (field.Get() || name.empty()) return;
  if (engine::GameObject* o = FindSceneObject(self.world(), name))
    field = o;
  else
    engine::LogWarning(self.gameObject().name() + ": no object named '" + name + "'");
}

bool IsPlayer(const engine::Collider& other) {
  // Tests the tag of the collider's own object, not of its parents, so a collider on a child limb
  // counts only if that child is tagged too.
  return other.gameObject().CompareTag("Player");
}

}  // namespace

// ---------------------------------------------------------------- objective panel

void DeactivateObjectivePanel::Awake() {
  // InvokeRepeating finds the method by this string, so it must match the one in StartClosing.
  RegisterMethod("CloseObjectivePanel", &DeactivateObjectivePanel::CloseObjectivePanel);
}

void DeactivateObjectivePanel::Start() {
  Resolve(*this, ObjectivePanel, ObjectivePanelName);
  Resolve(*this, Instructionbutton, InstructionbuttonName);
  engine::GameObject* panel = ObjectivePanel.Get();
  if (!panel) {
    engine::LogWarning("DeactivateObjectivePanel '" + gameObject().name() +
                       "': ObjectivePanel is not set");
    return;
  }
  // The flag is static: once one component has opened a panel, later ones, in other scenes too,
  // skip this branch and leave the closing to Update.
  if (!panel->activeSelf() && !isInstructionpanelfalse) {
    panel->SetActive(true);
    isInstructionpanelfalse = true;
    // The panel this component opened stays up for one period so it can be read.
    StartClosing(kClosePeriod);
  }
}

void DeactivateObjectivePanel::Update() {
  // Covers components that did not open the panel themselves: the first closing comes without
  // delay, then one every 10 seconds. `closing_` keeps this from stacking a new repeat every
  // frame.
  if (isInstructionpanelfalse && !closing_) StartClosing(0);
}

void DeactivateObjectivePanel::StartClosing(float firstDelay) {
  closing_ = true;
  // The repeat is not restarted when the panel is reopened, so the time left to read varies:
  // reopened 7 seconds after a tick, it closes 3 seconds later.
  InvokeRepeating("CloseObjectivePanel", firstDelay, kClosePeriod);
}

void DeactivateObjectivePanel::OpenObjectivePanel() {
  if (engine::GameObject* p = ObjectivePanel.Get()) p->SetActive(true);
  if (engine::GameObject* b = Instructionbutton.Get()) b->SetActive(false);
}

void DeactivateObjectivePanel::CloseObjectivePanel() {
  if (engine::GameObject* p = ObjectivePanel.Get()) p->SetActive(false);
  if (engine::GameObject* b = Instructionbutton.Get()) b->SetActive(true);
}

// ---------------------------------------------------------------- arrow

void DirectionalArrow::Start() {
  Resolve(*this, player, playerName);
  Resolve(*this, target, targetName);
  Resolve(*this, arrow, arrowName);
}

void DirectionalArrow::Update() {
  engine::GameObject* p = player.Get();
  engine::GameObject* t = target.Get();
  engine::GameObject* a = arrow.Get();
  if (!p || !t || !a) return;
  engine::Vec3 d = t->transform().position() - p->transform().position();
  // Dropping the height keeps the arrow level: an offset of (3, 5, 4) becomes (3, 0, 4). The check
  // below compares the squared length, so 1e-8 means a level distance of 0.0001.
  d.y = 0;
  // Straight above or below: no level direction to point along, keep the last one.
  if (d.x * d.x + d.z * d.z < 1e-8f) return;
  a->transform().SetRotation(engine::Quat::LookRotation(d));
}

// ---------------------------------------------------------------- path line

void ConnectLineToNextposition::Awake() {
  if (auto* l = GetComponent<engine::LineRenderer>())
    lineRenderer = l;
  else
    engine::LogWarning("ConnectLineToNextposition '" + gameObject().name() +
                       "': no LineRenderer on its object");
}

void ConnectLineToNextposition::ResolvePlayer() {
  // The live body can change (and starts inactive on the tutorial day), so ask each time.
  if (DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get())
    if (PlayerRequiredData* p = m->LivePlayer())
      if (engine::GameObject* o = p->PlayerLineRayCastObject.Get()) Player = o;
}

void ConnectLineToNextposition::Start() {
  Resolve(*this, Player, PlayerName);
  Resolve(*this, NextObject, NextObjectName);
  // Runs after the name lookup so that the live body's line object replaces the layout's player;
  // without a live body the named one stays.
  ResolvePlayer();
}

void ConnectLineToNextposition::ShowPath(bool shown) {
  if (engine::LineRenderer* l = lineRenderer.Get())
    if (l->enabled() != shown) l->SetEnabled(shown);
}

void ConnectLineToNextposition::Update() {
  engine::LineRenderer* line = lineRenderer.Get();
  if (!line || reached_) return;
  // Asks the manager again only while the current origin is gone or inactive; an active one is
  // kept.
  if (!Player.Get() || !Player.Get()->activeInHierarchy()) ResolvePlayer();
  engine::GameObject* p = Player.Get();
  if (!p) {
    // Logs once per stretch without a player; finding one rearms the warning.
    if (!warnedNoPlayer_)
      engine::LogWarning("ConnectLineToNextposition '" + gameObject().name() +
                         "': no player to draw the line from");
    warnedNoPlayer_ = true;
    return;
  }
  warnedNoPlayer_ = false;
  const engine::Vec3 from = p->transform().position();
  const engine::Vec3 to = transform().position();
  const engine::NavigationWorld* nav = engine::NavigationWorld::Of(world());
  if (!nav || !nav->HasNavMesh()) {
    // Without a navmesh the line runs straight to the waypoint, through walls if need be.
    const engine::Vec3 points[2] = {from, to};
    line->SetPositions(points);
    ShowPath(true);
    return;
  }
  const engine::NavPathStatus status =
      nav->CalculatePath(from, to, engine::NavMesh::AllAreas, path_);
  // Fewer than two corners cannot form a line, so such a result is treated like a missing path.
  if (status == engine::NavPathStatus::Invalid || path_.corners.size() < 2) {
    if (!pathMissing_)
      engine::LogWarning("ConnectLineToNextposition '" + gameObject().name() +
                         "': no navmesh path from the player, line hidden");
    pathMissing_ = true;
    ShowPath(false);
    return;
  }
  pathMissing_ = false;
  // A partial path stops short of an unreachable waypoint; the last leg still points at it.
  if (status == engine::NavPathStatus::Partial) path_.corners.push_back(to);
  line->SetPositions(path_.corners);
  ShowPath(true);
}

void ConnectLineToNextposition::OnTriggerEnter(engine::Collider& other) {
  // Colliders below the waypoint itself are ignored even when tagged as player, so its own
  // children cannot trigger it.
  if (reached_ || !IsPlayer(other) || other.gameObject().transform().IsChildOf(transform())) return;
  // Nothing here clears this again: a waypoint reactivated later neither draws nor hands over.
  reached_ = true;
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
  if (engine::GameObject* next = NextObject.Get()) next->SetActive(true);
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- objective marker

void completeObjective::OnTriggerEnter(engine::Collider& other) {
  // Two player colliders can enter in one step; the marker reports once all the same.
  if (reported_ || !IsPlayer(other)) return;
  // Set before the report, so a trigger arriving while the objective completes cannot report
  // again.
  reported_ = true;
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
  VelmarGames::Pellux::PLX_GameManager::Instance().ObjectiveComplete();
}

namespace {
// The path line's own line for layouts: width in metres and a colour [r, g, b, a].
struct LineEntry {
  float width = 0.1f;
  // Left empty, the renderer's own default colour stays, without a warning.
  std::vector<float> color;
  template <class V>
  void Fields(V& v) {
    v("width", width);
    v("color", color);
  }
};
}  // namespace

void RegisterGuidanceComponentTypes() {
  // The render layer does not offer its line to layouts; waypoints need one on their object.
  if (!engine::ComponentTypes::Has("LineRenderer"))
    engine::ComponentTypes::RegisterFactory(
        "LineRenderer",
        [](engine::GameObject& o, const engine::json::Json& entry, std::string& err) {
          LineEntry e;
          // Parsed before the component is added, so a malformed entry fails with its error and
          // leaves no half-configured line on the object.
          if (auto r = engine::json::FromJsonInPlace(entry, e); !r) {
            err = r.error;
            return false;
          }
          auto* l = o.AddComponent<engine::LineRenderer>();
          l->width = e.width;
          // Three numbers get alpha 1, so [1, 0.5, 0] is opaque. A wrong count only warns: the
          // line is still created with its width.
          if (e.color.size() == 3 || e.color.size() == 4)
            l->color = {e.color[0], e.color[1], e.color[2], e.color.size() == 4 ? e.color[3] : 1};
          else if (!e.color.empty())
            engine::LogWarning("LineRenderer: color wants 3 or 4 numbers, default kept");
          return true;
        });
  engine::ComponentTypes::Register<DeactivateObjectivePanel>("DeactivateObjectivePanel");
  engine::ComponentTypes::Register<DirectionalArrow>("DirectionalArrow");
  engine::ComponentTypes::Register<ConnectLineToNextposition>("ConnectLineToNextposition");
  engine::ComponentTypes::Register<completeObjective>("completeObjective");
  engine::ComponentTypes::Register<PathDrawer>("PathDrawer");
}
