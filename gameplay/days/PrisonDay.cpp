/*
 * Turns the JSON for the shared map and for each day into live objects and into the records the
 * level framework plays from. LoadDay fetches a file and ParseDay makes a DayRecord of it, leaving
 * the day's objects as raw JSON until BuildDayObjects passes each through ExpandEntry and
 * instantiates it. MakeLevelData and WireLevelManager then look those objects up by name, so they
 * need the day's objects to be built already. Bad input is logged and replaced by a default or
 * skipped, so callers get a usable record even from a broken file.
 */
#include "gameplay/days/PrisonDay.h"

#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics_components.h>
#include <engine/physics_layers.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/ui.h>

#include <algorithm>

#include "framework/level/LevelRecords.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/dialogue/InstructionManager.h"
#include "gameplay/interaction/CellGateOpen.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

namespace prison {
namespace {

using engine::json::Json;
namespace Controllers = VelmarGames::Pellux::Controllers;

// Keys an entry may replace on the prefab it starts from.
constexpr const char* kPlacementKeys[] = {"name",     "tag",      "layer", "active",
                                          "position", "rotation", "scale"};

// The search below `root` comes first so that a day's own object wins over one of the same name
// elsewhere in the world. An empty name finds nothing, and callers must handle null.
engine::GameObject* FindBelowOrWorld(engine::World& world, engine::GameObject* root,
                                     const std::string& name) {
  if (name.empty()) return nullptr;
  if (root)
    if (engine::Transform* t = root->transform().FindDeep(name)) return &t->gameObject();
  return world.Find(name);
}

// The first component entry of `type` in a description, its own before its children's.
Json* FindComponent(Json& d, const std::string& type) {
  if (!d.is_object()) return nullptr;
  if (auto it = d.find("components"); it != d.end() && it->is_array())
    for (Json& c : *it)
      if (c.is_object() && c.value("type", "") == type) return &c;
  // The search goes depth first: a match deep inside the first child is taken before one directly
  // on the second. The pointer returned leads into `d` itself, so edits through it change the
  // description, and it must not be kept once the arrays there grow.
  if (auto it = d.find("children"); it != d.end() && it->is_array())
    for (Json& child : *it)
      if (Json* c = FindComponent(child, type)) return c;
  return nullptr;
}

}  // namespace

std::string DayResource(int day) {
  return "Prison/Days/Day" + std::to_string(day);
}

DayRecord ParseDay(int day, const Json& data) {
  DayRecord d;
  d.day = day;
  d.name = "Day " + std::to_string(day);
  const std::string where = DayResource(day);
  if (!data.is_object()) {
    engine::LogError(where + ": not a JSON object; the day has no objectives");
    return d;
  }
  // Top-level fields one by one, so one of the wrong type loses only itself.
  DayRecord probe = d;
  // Each key is wrapped in an object of its own and read into the same `probe`, so good values add
  // up while a bad one costs a warning. The two lists are left out because they are checked entry
  // by entry further down.
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (it.key() == "objectives" || it.key() == "objects") continue;
    Json one = Json::object();
    one[it.key()] = it.value();
    auto r = engine::json::FromJsonInPlace(one, probe);
    if (!r) engine::LogWarning(where + ": " + r.error + "; the default is kept");
  }
  d = std::move(probe);
  // The file may carry a "day" field of its own; the number asked for wins, so later warnings name
  // the file that was really read.
  d.day = day;
  // Guarantees exactly three numbers to whoever reads the spawn as x, y, z. A fresh DayRecord
  // supplies the default, which keeps it defined in one place.
  if (d.spawn.size() != 3) {
    engine::LogWarning(where + ": 'spawn' needs three numbers; the cell spawn is used");
    d.spawn = DayRecord{}.spawn;
  }
  if (d.tutorialSpawn.size() != 3) {
    engine::LogWarning(where + ": 'tutorialSpawn' needs three numbers; the cell spawn is used");
    d.tutorialSpawn = DayRecord{}.tutorialSpawn;
  }
  // Seconds must stay within 0 to 59 and the total must be above zero: 0:30 passes, while 1:75 and
  // 0:00 both become 4:00.
  if (d.minutes < 0 || d.seconds < 0 || d.seconds > 59 || (d.minutes == 0 && d.seconds == 0)) {
    engine::LogWarning(where + ": time limit " + std::to_string(d.minutes) + ":" +
                       std::to_string(d.seconds) + " is not a time; 4:00 is used");
    d.minutes = 4;
    d.seconds = 0;
  }
  if (auto it = data.find("objectives"); it != data.end() && it->is_array()) {
    // A skipped objective closes the gap: if entry 1 of three is bad, entry 2 becomes objective 1
    // of the chain. The warning gives the position in the file, not in the chain.
    for (size_t i = 0; i < it->size(); ++i) {
      DayObjective o;
      auto r = engine::json::FromJson((*it)[i], o);
      if (!r) {
        engine::LogWarning(where + ": objective " + std::to_string(i) + ": " + r.error +
                           "; skipped");
        continue;
      }
      d.objectives.push_back(std::move(o));
    }
  } else {
    engine::LogError(where + ": no 'objectives' list; the day cannot be won");
  }
  // The comparison runs after bad entries are dropped, so a file that says 5 and lists 5 still
  // warns when one of them could not be read.
  if (d.objectiveCount && *d.objectiveCount != static_cast<int>(d.objectives.size()))
    engine::LogWarning(where + ": 'objectiveCount' says " + std::to_string(*d.objectiveCount) +
                       " but the chain has " + std::to_string(d.objectives.size()) +
                       " objectives; the chain is used");
  if (auto it = data.find("objects"); it != data.end()) {
    if (it->is_array())
      d.objects = *it;
    else
      engine::LogWarning(where + ": 'objects' is not a list; the day places nothing");
  }
  return d;
}

DayRecord LoadDay(int day) {
  if (day < 1 || day > kDayCount) {
    engine::LogError("Prison day " + std::to_string(day) + " does not exist (1.." +
                     std::to_string(kDayCount) + "); day 1 is loaded");
    // The number is replaced before the path is made, so the record returned also says day 1.
    day = 1;
  }
  std::optional<Json> data = engine::Resources::LoadJson(DayResource(day));
  if (!data) {
    engine::LogError(DayResource(day) + ": missing or not JSON; the day has no objectives");
    DayRecord d;
    d.day = day;
    d.name = "Day " + std::to_string(day);
    return d;
  }
  return ParseDay(day, *data);
}

engine::GameObject* BuildPrisonMap(engine::World& world) {
  std::optional<Json> map = engine::Resources::LoadJson(kMapResource);
  // The map may set prefabs into it (the flooded drain), as the days do.
  if (map && map->is_object() && map->contains("objects") && (*map)["objects"].is_array()) {
    // Expansion builds a new list and swaps it in, so entries that cannot be expanded are dropped
    // before the layout is built.
    Json expanded = Json::array();
    for (size_t i = 0; i < (*map)["objects"].size(); ++i)
      if (auto e = ExpandEntry((*map)["objects"][i],
                               std::string(kMapResource) + ": objects[" + std::to_string(i) + "]"))
        expanded.push_back(std::move(*e));
    (*map)["objects"] = std::move(expanded);
  }
  // Two things must hold for the map to count: something was built, and an object named "Prison"
  // exists to return as the root. Otherwise the bare ground takes that name.
  if (map && engine::BuildLayout(world, *map) > 0)
    if (engine::GameObject* root = world.Find("Prison")) return root;
  engine::LogError(std::string(kMapResource) + ": missing or empty; a bare ground is built");
  engine::GameObject* ground = world.CreateObject("Prison");
  ground->SetLayer(engine::layers::Ground);
  // Half a unit down puts the top of the one-unit-high box at y 0, just under the default spawn
  // height of 0.02. The 60 by 60 spread also takes in the default spawn at x -14, z -19.5.
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<engine::BoxCollider>()->SetSize({60, 1, 60});
  auto* nav = ground->AddComponent<engine::NavMeshSource>();
  nav->size = {60, 1, 60};
  return ground;
}

// Works on copies, so neither the entry nor the loaded prefab changes. The order matters:
// placement keys first, then "set", then the added components and children. An entry without a
// prefab only has its children expanded, and those may name prefabs at any depth.
std::optional<Json> ExpandEntry(const Json& entry, const std::string& where) {
  if (!entry.is_object()) {
    engine::LogWarning(where + ": not an object; skipped");
    return std::nullopt;
  }
  auto prefabIt = entry.find("prefab");
  if (prefabIt == entry.end()) {
    auto kidsIt = entry.find("children");
    if (kidsIt == entry.end()) return entry;
    Json out = entry;
    if (!kidsIt->is_array()) {
      engine::LogWarning(where + ": 'children' is not a list; ignored");
      out.erase("children");
      return out;
    }
    Json kids = Json::array();
    // A child that fails is left out while its siblings stay; the growing `where` text shows its
    // place in the nesting.
    for (size_t i = 0; i < entry["children"].size(); ++i)
      if (auto c =
              ExpandEntry(entry["children"][i], where + ".children[" + std::to_string(i) + "]"))
        kids.push_back(std::move(*c));
    out["children"] = std::move(kids);
    return out;
  }
  if (!prefabIt->is_string()) {
    engine::LogWarning(where + ": 'prefab' is not a resource path; skipped");
    return std::nullopt;
  }
  std::optional<Json> prefab = engine::Resources::LoadJson(prefabIt->get<std::string>());
  if (!prefab || !prefab->is_object()) {
    engine::LogWarning(where + ": no prefab at '" + prefabIt->get<std::string>() + "'; skipped");
    return std::nullopt;
  }
  Json out = *prefab;
  // A key is replaced whole, not merged: an entry's position takes the place of the prefab's and
  // is not added to it.
  for (const char* key : kPlacementKeys)
    if (auto it = entry.find(key); it != entry.end()) out[key] = *it;
  if (auto set = entry.find("set"); set != entry.end() && !set->is_object()) {
    engine::LogWarning(where + ": 'set' is not an object; ignored");
  } else if (set != entry.end()) {
    // Runs before the entry's own components are appended, so "set" reaches only what the prefab
    // brought. If the prefab has two components of one type, only the first one found changes;
    // fields not named keep the prefab's values.
    for (auto it = set->begin(); it != set->end(); ++it) {
      Json* c = it.value().is_object() ? FindComponent(out, it.key()) : nullptr;
      if (!c) {
        engine::LogWarning(where + ": 'set' names " + it.key() + ", which prefab '" +
                           prefabIt->get<std::string>() + "' does not have");
        continue;
      }
      for (auto f = it.value().begin(); f != it.value().end(); ++f)
        (*c)[f.key()] = f.value();
    }
  }
  // The entry's items go after the prefab's: two children in the prefab and one in the entry give
  // three.
  for (const char* key : {"components", "children"}) {
    auto it = entry.find(key);
    if (it == entry.end()) continue;
    if (!it->is_array()) {
      engine::LogWarning(where + ": '" + key + "' is not a list; ignored");
      continue;
    }
    if (out.contains(key) && !out[key].is_array()) {
      engine::LogWarning(where + ": prefab '" + prefabIt->get<std::string>() + "': '" + key +
                         "' is not a list; only the entry's are kept");
      out.erase(key);
    }
    if (!out.contains(key)) out[key] = Json::array();
    for (size_t i = 0; i < it->size(); ++i) {
      // `key` is a plain character pointer, so the string_view makes this compare the text and not
      // the addresses.
      if (std::string_view(key) == "children") {
        if (auto c = ExpandEntry((*it)[i], where + ".children[" + std::to_string(i) + "]"))
          out[key].push_back(std::move(*c));
      } else {
        out[key].push_back((*it)[i]);
      }
    }
  }
  return out;
}

size_t BuildDayObjects(engine::World& world, const DayRecord& day, engine::GameObject& parent) {
  size_t built = 0;
  for (size_t i = 0; i < day.objects.size(); ++i) {
    // The index is the position in the day's list, so it still points at the right entry after
    // earlier ones were skipped.
    const std::string where = DayResource(day.day) + ": objects[" + std::to_string(i) + "]";
    std::optional<Json> entry = ExpandEntry(day.objects[i], where);
    if (!entry) continue;
    if (engine::Instantiate(world, *entry, &parent))
      ++built;
    else
      engine::LogWarning(where + ": could not be built; skipped");
  }
  return built;
}

// Objectives are copied one for one, so index i means the same objective in the day and in the
// level record. An objective that names no marker is left without one silently; only a name that
// cannot be found warns.
Controllers::LevelData MakeLevelData(engine::World& world, const DayRecord& day,
                                     engine::GameObject* levelObject, bool resolveMarkers) {
  Controllers::LevelData d;
  d.LevelName = day.name;
  d.LevelObject = levelObject;
  d.LevelBrief = day.brief;
  d.EnableTimer = true;
  d.Minutes = day.minutes;
  d.Seconds = day.seconds;
  for (const DayObjective& o : day.objectives) {
    Controllers::ObjectivesInfo info;
    info.Instruction = o.instruction;
    info.isTaskPanelObjective = o.taskPanel;
    info.NpcObjective = o.kills;
    if (resolveMarkers && !o.marker.empty()) {
      engine::GameObject* marker = FindBelowOrWorld(world, levelObject, o.marker);
      if (!marker)
        engine::LogWarning(DayResource(day.day) + ": objective '" + o.instruction +
                           "': no object '" + o.marker + "' for its marker; it has none");
      info.ObjectiveMarker = marker;
    }
    d.Objectives.push_back(std::move(info));
  }
  // Makes one reward record per currency, each condition holding a range and its amount: from 50,
  // to 100, amount 20 becomes {{50, 100}, 20}.
  auto rewards = [](Controllers::CurrencyTypes type, const std::vector<DayReward>& list) {
    Controllers::RewardData r;
    r.RewardType = type;
    for (const DayReward& w : list)
      r.RewardConditions.push_back(
          {{static_cast<float>(w.from), static_cast<float>(w.to)}, w.amount});
    return r;
  };
  d.EnableRewards = !day.coins.empty() || !day.gems.empty();
  if (!day.coins.empty())
    d.LevelRewards.push_back(rewards(Controllers::CurrencyTypes::Coins, day.coins));
  if (!day.gems.empty())
    d.LevelRewards.push_back(rewards(Controllers::CurrencyTypes::Gems, day.gems));
  return d;
}

// Each call subscribes its handlers again, so call it once for a built day; a second call would
// report each death twice.
void WireLevelManager(engine::World& world, const DayRecord& day, engine::GameObject* levelObject,
                      DadoruZadiviGameManager& m) {
  auto& r = m.layoutReferences;
  r.DoorOpen = day.doorOpen;
  r.DoorClose = day.doorClose;
  r.AnimatedDetectedLight = day.alarmLights;
  if (!day.tutorialObject.empty()) r.istetorialobject = day.tutorialObject;
  // A guard of a kill objective reports through its death event when the count is reached.
  if (levelObject) {
    // The handlers hold a handle and not a pointer, so a death reported after the manager is gone
    // does nothing.
    engine::Handle<DadoruZadiviGameManager> manager(&m);
    auto complete = [manager] {
      if (DadoruZadiviGameManager* lm = manager.Get()) lm->CompleteObjective();
    };
    std::vector<NpcTeaseBehave*> guards;
    levelObject->GetComponentsInChildren(guards, true);
    for (NpcTeaseBehave* g : guards)
      g->Deathevent.Subscribe(complete);
    // An inmate's death counts only for the one the day is after.
    std::vector<NpcBehaveforNewAI*> inmates;
    levelObject->GetComponentsInChildren(inmates, true);
    for (NpcBehaveforNewAI* n : inmates)
      if (n->gameObject().name() == "Npc") n->Deathevent.Subscribe(complete);
    // A dialogue's OK button shows when it ends; pressing it puts it away again. Dialogues of
    // one day share the panel, so each button is wired once.
    std::vector<InstructionManager*> dialogues;
    levelObject->GetComponentsInChildren(dialogues, true);
    std::vector<engine::ui::Button*> wired;
    for (InstructionManager* d : dialogues) {
      const std::string& name = d->layoutReferences.okButton;
      engine::GameObject* o = name.empty() ? nullptr : FindBelowOrWorld(world, levelObject, name);
      auto* button = o ? o->GetComponent<engine::ui::Button>() : nullptr;
      // If two dialogues name the same button, the second finds it in `wired` and is passed over.
      // The list lives only for this call.
      if (!button || std::find(wired.begin(), wired.end(), button) != wired.end()) continue;
      wired.push_back(button);
      engine::Handle<engine::GameObject> shown(o);
      button->onClick.Subscribe([shown] {
        if (engine::GameObject* b = shown.Get()) b->SetActive(false);
      });
    }
  }
  if (!day.cellGate.empty()) {
    engine::GameObject* gate = FindBelowOrWorld(world, levelObject, day.cellGate);
    CellGateOpen* c = gate ? gate->GetComponent<CellGateOpen>() : nullptr;
    if (!c)
      engine::LogWarning(DayResource(day.day) + ": no cell gate '" + day.cellGate +
                         "' for the level manager");
    // A gate that was named but not found clears the manager's reference, while a day that names
    // none leaves it as it was.
    m.prisonerCellGate = c;
  }
}

}  // namespace prison
