#pragma once
// The prison and its days as data. The map (assets/Resources/Prison/Map.json) is the static
// geometry every day shares; each day (Prison/Days/DayN.json) lists its objective chain, its
// time limit and rewards, and the objects it places in the prison (guards, doors, zones,
// dialogues, locks), as layout entries that may start from a prefab.
//
// A day file is read leniently: a bad entry is skipped with a warning naming it and the day
// still loads, so a broken file never stops the game.
#include <engine/json_record.h>
#include <engine/math.h>
#include <engine/object.h>

#include <optional>
#include <string>
#include <vector>

namespace VelmarGames::Pellux {
class PLX_GameController;
namespace Controllers {
struct LevelData;
}
}  // namespace VelmarGames::Pellux
class DadoruZadiviGameManager;

namespace prison {

inline constexpr int kDayCount = 10;
inline constexpr const char* kMapResource = "Prison/Map";

/// What the autoplay does for one objective. A player reads the same from the world: the
/// marker, the button that shows, the note with the code.
struct BotStep {
  // "walk" (to the marker), "use" (walk to `target`, press the interact button), "talk" (walk
  // to `target`, let the dialogue run), "code" / "dial" (use `target`, then enter what the
  // note `clue` shows), "codebox" (tap the code boxes in the order `clue` shows), "fight"
  // (punch `target`, or the nearest guard, until the objective moves on), "shoot" (aim at
  // `target` and fire), "swim" (walk the `via` places onto the water, then steer straight at
  // the marker), "wait" (stand; something else completes the objective).
  std::string action = "walk";
  std::string target;
  std::string clue;
  std::vector<std::string> via;  // places to pass on the way, in order

  template <class V>
  void Fields(V& v) {
    v("action", action);
    v("target", target);
    v("clue", clue);
    v("via", via);
  }
};

struct DayObjective {
  std::string instruction;
  std::string marker;  // object of the day shown while this objective is current
  bool taskPanel = false;
  int kills = 0;  // guards to knock out for it (the level manager's count)
  BotStep bot;

  template <class V>
  void Fields(V& v) {
    v("instruction", instruction);
    v("marker", marker);
    v("taskPanel", taskPanel);
    v("kills", kills);
    v("bot", bot);
  }
};

struct DayReward {
  int from = 0, to = 100, amount = 0;  // percent of time left, inclusive
  template <class V>
  void Fields(V& v) {
    v("from", from);
    v("to", to);
    v("amount", amount);
  }
};

struct DayRecord {
  int day = 0;
  std::string name, brief;
  int minutes = 4, seconds = 0;
  std::optional<int> objectiveCount;  // when given, checked against the chain
  std::vector<float> spawn{-14, 0.02f, -19.5f};
  float spawnYaw = 0;
  std::vector<float> tutorialSpawn{-14, 0.02f, -19.5f};  // the tutorial's stand-in starts here
  std::vector<DayObjective> objectives;
  std::vector<DayReward> coins, gems;
  // Level manager references by object name.
  std::string cellGate;
  std::vector<std::string> doorOpen, doorClose, alarmLights;
  std::string tutorialObject;

  /// The layout entries of the day's objects, read separately so one bad entry does not
  /// lose the rest.
  engine::json::Json objects = engine::json::Json::array();

  template <class V>
  void Fields(V& v) {
    v("day", day);
    v("name", name);
    v("brief", brief);
    v("minutes", minutes);
    v("seconds", seconds);
    v("objectiveCount", objectiveCount);
    v("spawn", spawn);
    v("spawnYaw", spawnYaw);
    v("tutorialSpawn", tutorialSpawn);
    v("coins", coins);
    v("gems", gems);
    v("cellGate", cellGate);
    v("doorOpen", doorOpen);
    v("doorClose", doorClose);
    v("alarmLights", alarmLights);
    v("tutorialObject", tutorialObject);
  }
};

/// The resource path of day `n`'s file.
std::string DayResource(int day);
/// Reads day `n`; a missing or unreadable file gives an error line and a day with no objectives
/// (its time runs out; nothing crashes). Bad fields and objectives are skipped with warnings.
DayRecord LoadDay(int day);
DayRecord ParseDay(int day, const engine::json::Json& data);

/// Builds the prison's static geometry (its navmesh sources bake when the scene loads); without
/// a map file, a bare ground and an error line.
engine::GameObject* BuildPrisonMap(engine::World& world);

/// One layout entry, expanded: an entry with "prefab" starts from that prefab; its "name",
/// "tag", "layer", "active", "position", "rotation" and "scale" replace the prefab's, "set"
/// ({"ComponentType": {field: value}}) changes fields of the prefab's components, and its
/// "components" and "children" are added. Null (with a warning) when the prefab is missing.
std::optional<engine::json::Json> ExpandEntry(const engine::json::Json& entry,
                                              const std::string& where);
/// Places the day's objects under `parent`; returns how many were built.
size_t BuildDayObjects(engine::World& world, const DayRecord& day, engine::GameObject& parent);

/// The framework's level record of a day. Markers are resolved by name in the world when
/// `resolveMarkers` (the day being played); a missing marker is a warning and no marker.
VelmarGames::Pellux::Controllers::LevelData MakeLevelData(engine::World& world,
                                                          const DayRecord& day,
                                                          engine::GameObject* levelObject,
                                                          bool resolveMarkers);
/// Points the level manager at the day's cell gate, paired doors and alarm lights.
void WireLevelManager(engine::World& world, const DayRecord& day, engine::GameObject* levelObject,
                      DadoruZadiviGameManager& m);

}  // namespace prison
