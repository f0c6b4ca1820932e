/*
 * Turns animator controller JSON into a shared, read-only AnimatorController and keeps loaded ones
 * in a cache by name. Load checks the cache, reads the resource and hands it to FromJson, which
 * drives a ControllerBuilder through parameters, inline clips, layers and curve links. Names are
 * resolved to array indexes along the way, so the order of those passes matters and the arrays
 * must not be reordered afterwards. Unusable entries cause a warning and are dropped or replaced
 * by a default, so one bad entry does not fail the whole controller.
 */
#include <engine/anim/controller.h>
#include <engine/log.h>
#include <engine/resources.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "anim_json.h"

namespace engine {

// 32-bit FNV-1a: XOR in each byte, then multiply, with the unsigned arithmetic wrapping modulo
// 2^32. The final cast can give a negative number, for example "a" hashes to 0xE40C292C, which is
// -468965076 as an int, so a negative hash must not be taken as "not found".
int StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char ch : name) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // flip the upper 24 bits and make the hash differ between platforms.
    h ^= static_cast<unsigned char>(ch);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

// Linear scan that returns a position in `states`, or -1. Transitions and the default state store
// this position, so states may be appended but not moved once those are set.
int AnimatorControllerLayer::FindState(int nameHash) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].nameHash == nameHash) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindParameter(int nameHash) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].nameHash == nameHash) return static_cast<int>(i);
  return -1;
}

// Compares the text itself rather than a hash. Nothing rejects two layers with the same name, so
// the first one wins here.
int AnimatorController::FindLayer(std::string_view name) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].name == name) return static_cast<int>(i);
  return -1;
}

using animjson::Json;
using Type = AnimatorControllerParameterType;

// Working state for building one controller. It holds a reference to the controller it fills, so
// it must not outlive it. Its Read methods append to `out` and rely on what earlier ones put
// there.
struct ControllerBuilder {
  animjson::Context c;
  AnimatorController& out;
  // Looked up before clip resources, so an inline clip hides a resource of the same name.
  std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> inlineClips;
  // Pointers to non-const motions: states and blend trees hold the same objects as const, and this
  // list is what lets LinkCurves still write to them.
  std::vector<std::shared_ptr<Motion>> clipMotions;  // to link curves once all are known

  void ReadParameters(const Json& j) {
    const Json* arr = animjson::Member(j, "parameters");
    if (!arr) return;
    if (!arr->is_array()) {
      c.Warn("'parameters' is not an array");
      return;
    }
    size_t index = 0;
    for (const Json& p : *arr) {
      // The index advances for skipped entries too, so the number in a warning matches the
      // position in the JSON array.
      std::string where = "parameter " + std::to_string(index++);
      AnimatorControllerParameter param;
      animjson::ReadString(c, p, "name", param.name, where);
      std::string type;
      animjson::ReadString(c, p, "type", type, where);
      if (param.name.empty()) {
        c.Warn(where + " has no name; skipped");
        continue;
      }
      if (type == "Float") {
        param.type = Type::Float;
        animjson::ReadFloat(c, p, "default", param.defaultFloat, where);
      } else if (type == "Int") {
        param.type = Type::Int;
        animjson::ReadInt(c, p, "default", param.defaultInt, where);
        // Mirrors the integer so that defaultFloat is filled for both numeric types: a default of
        // 3 also gives 3.0.
        param.defaultFloat = static_cast<float>(param.defaultInt);
      } else if (type == "Bool" || type == "Trigger") {
        param.type = type == "Bool" ? Type::Bool : Type::Trigger;
        animjson::ReadBool(c, p, "default", param.defaultBool, where);
      } else {
        c.Warn("parameter '" + param.name + "' has unknown type '" + type +
               "' (Float, Int, Bool, Trigger); skipped");
        continue;
      }
      param.nameHash = StringToHash(param.name);
      // Keeps hashes unique within the controller, so a lookup by hash has one possible answer.
      // This must come before the push, or the parameter would find itself.
      if (out.FindParameter(param.nameHash) >= 0) {
        c.Warn("parameter '" + param.name + "' is declared twice; the first one is kept");
        continue;
      }
      // The position taken here is the parameter's permanent index; conditions, blend trees, state
      // speeds and curveDriven_ all refer to it.
      out.parameters_.push_back(std::move(param));
    }
  }

  void ReadInlineClips(const Json& j) {
    const Json* arr = animjson::Member(j, "clips");
    if (!arr) return;
    if (!arr->is_array()) {
      c.Warn("'clips' is not an array");
      return;
    }
    for (const Json& e : *arr) {
      std::string name;
      animjson::ReadString(c, e, "name", name, "inline clip");
      if (name.empty()) {
        c.Warn("an inline clip has no name; skipped");
        continue;
      }
      // Assignment means a later clip with the same name replaces the earlier one, unlike
      // parameters and states, where the first is kept.
      inlineClips[name] = AnimationClip::FromJson(e, name);
    }
  }

  // Tries inline clips first, then resources. The result may be null after a warning, so callers
  // must check it before use.
  std::shared_ptr<const AnimationClip> ResolveClip(const std::string& name,
                                                   const std::string& where) {
    if (auto it = inlineClips.find(name); it != inlineClips.end()) return it->second;
    auto clip = AnimationClip::Load(name);
    if (!clip) c.Warn(where + " uses unknown clip '" + name + "'; it plays nothing");
    return clip;
  }

  // Index of a float or int parameter for blend trees and speed, or -1 with a warning.
  int NumericParameter(const std::string& name, const std::string& where) {
    int i = out.FindParameter(StringToHash(name));
    if (i < 0) {
      c.Warn(where + " names unknown parameter '" + name + "'");
      return -1;
    }
    Type t = out.parameters_[i].type;
    if (t != Type::Float && t != Type::Int) {
      c.Warn(where + " needs a Float or Int parameter, '" + name + "' is not one");
      return -1;
    }
    return i;
  }

  // Reads the "clip" or "blendTree" of a state or of a blend child, calling itself for each child.
  // The pointer returned is never null: a motion that cannot be built comes back as an object that
  // plays nothing, so the state or child owning it is still kept.
  std::shared_ptr<const Motion> ReadMotion(const Json& owner, const std::string& where, int depth) {
    auto m = std::make_shared<Motion>();
    std::string clipName;
    animjson::ReadString(c, owner, "clip", clipName, where);
    const Json* tree = animjson::Member(owner, "blendTree");
    if (!clipName.empty()) {
      if (tree) c.Warn(where + " has both 'clip' and 'blendTree'; the clip is used");
      m->clip = ResolveClip(clipName, where);
      if (m->clip) {
        m->kind = Motion::Kind::Clip;
        // Recorded only once the clip is known to be non-null, because LinkCurves dereferences it
        // without a check.
        clipMotions.push_back(m);
      }
      return m;
    }
    if (!tree) return m;
    // Bounds the recursion. A state's own tree has depth 0 and each child adds 1, so trees at
    // depths 0 to 8 are read and one at depth 9 is refused. Clips are handled above, so a plain
    // clip at depth 9 still works.
    if (depth > 8) {
      c.Warn(where + " nests blend trees too deeply; it plays nothing");
      return m;
    }
    std::string type;
    animjson::ReadString(c, *tree, "type", type, where + " blend tree");
    if (type == "1D") {
      std::string p;
      animjson::ReadString(c, *tree, "parameter", p, where + " blend tree");
      m->parameterX = NumericParameter(p, where + " blend tree");
      m->kind = Motion::Kind::Blend1D;
    } else if (type == "2D") {
      const Json* ps = animjson::Member(*tree, "parameters");
      // The order of these tests matters: the elements may be indexed and read as strings only
      // after the array type and size are confirmed.
      if (ps && ps->is_array() && ps->size() == 2 && (*ps)[0].is_string() && (*ps)[1].is_string()) {
        m->parameterX = NumericParameter((*ps)[0].get<std::string>(), where + " blend tree");
        m->parameterY = NumericParameter((*ps)[1].get<std::string>(), where + " blend tree");
      } else {
        c.Warn(where + " 2D blend tree needs 'parameters': [x name, y name]");
      }
      m->kind = Motion::Kind::Blend2D;
    } else {
      c.Warn(where + " blend tree has unknown type '" + type + "' (1D, 2D); it plays nothing");
      return m;
    }
    // The kind was set before the parameters were known to be valid. Resetting it keeps a -1 index
    // from ever being used with a blend kind; the Y parameter counts only for 2D trees.
    if (m->parameterX < 0 || (m->kind == Motion::Kind::Blend2D && m->parameterY < 0)) {
      m->kind = Motion::Kind::None;
      return m;
    }
    const Json* children = animjson::Member(*tree, "children");
    size_t index = 0;
    if (children && children->is_array()) {
      for (const Json& ch : *children) {
        // Counts children actually stored, so 2D entries skipped for a bad position do not use up
        // the limit. Testing before the read also avoids loading clips for children that would be
        // ignored.
        if (m->children.size() == Motion::kMaxBlendChildren) {
          c.Warn(where + " blend tree has more than " + std::to_string(Motion::kMaxBlendChildren) +
                 " children; the rest are ignored");
          break;
        }
        std::string cw = where + " child " + std::to_string(index++);
        Motion::Child child;
        child.motion = ReadMotion(ch, cw, depth + 1);
        animjson::ReadFloat(c, ch, "threshold", child.threshold, cw);
        if (m->kind == Motion::Kind::Blend2D) {
          const Json* pos = animjson::Member(ch, "position");
          if (!pos || !pos->is_array() || pos->size() != 2 ||
              !animjson::FiniteNumber((*pos)[0], child.x) ||
              !animjson::FiniteNumber((*pos)[1], child.y)) {
            c.Warn(cw + " needs 'position': [x, y]; skipped");
            continue;
          }
        }
        m->children.push_back(std::move(child));
      }
    }
    if (m->children.empty()) {
      c.Warn(where + " blend tree has no children; it plays nothing");
      m->kind = Motion::Kind::None;
    }
    // Orders children by rising threshold, so 1, 0, 0.5 in the file becomes 0, 0.5, 1. The stable
    // sort keeps file order for equal thresholds, which makes the result repeatable.
    if (m->kind == Motion::Kind::Blend1D)
      std::stable_sort(
          m->children.begin(), m->children.end(),
          [](const Motion::Child& a, const Motion::Child& b) { return a.threshold < b.threshold; });
    return m;
  }

  // Fills `cond` and returns true only if the parameter exists, the mode is known and the two suit
  // each other. On false `cond` may be half filled, and the caller must discard it.
  bool ReadCondition(const Json& cj, const std::string& where, AnimatorCondition& cond) {
    std::string param, mode;
    animjson::ReadString(c, cj, "parameter", param, where);
    animjson::ReadString(c, cj, "mode", mode, where);
    animjson::ReadFloat(c, cj, "threshold", cond.threshold, where);
    int i = out.FindParameter(StringToHash(param));
    if (i < 0) {
      c.Warn(where + " names unknown parameter '" + param + "'; transition dropped");
      return false;
    }
    cond.parameter = i;
    Type t = out.parameters_[i].type;
    using M = AnimatorConditionMode;
    static const std::pair<const char*, M> kModes[] = {
        {"If", M::If},     {"IfNot", M::IfNot},   {"Greater", M::Greater},
        {"Less", M::Less}, {"Equals", M::Equals}, {"NotEqual", M::NotEqual}};
    bool known = false;
    // Mode names must match exactly, including case: "greater" is unknown.
    for (auto& [n, v] : kModes)
      if (mode == n) {
        cond.mode = v;
        known = true;
      }
    if (!known) {
      c.Warn(where + " has unknown mode '" + mode + "'; transition dropped");
      return false;
    }
    bool boolish = t == Type::Bool || t == Type::Trigger;
    // If and IfNot need a Bool or Trigger, and the other four modes need a Float or Int. For
    // "Greater" on a Bool, boolish is true, so fits is false and the condition is refused.
    bool fits = (cond.mode == M::If || cond.mode == M::IfNot) ? boolish : !boolish;
    if (!fits) {
      c.Warn(where + " mode '" + mode + "' does not suit parameter '" + param +
             "'; transition dropped");
      return false;
    }
    return true;
  }

  // Needs the layer's full state list, because it turns state names into indexes. Running after
  // all states are read lets a transition name a state declared later than its source.
  void ReadTransitions(const Json& lj, AnimatorControllerLayer& layer, const std::string& lw) {
    const Json* arr = animjson::Member(lj, "transitions");
    if (!arr) return;
    if (!arr->is_array()) {
      c.Warn(lw + " 'transitions' is not an array");
      return;
    }
    size_t index = 0;
    for (const Json& tj : *arr) {
      std::string from, to;
      std::string where = lw + " transition " + std::to_string(index++);
      animjson::ReadString(c, tj, "from", from, where);
      animjson::ReadString(c, tj, "to", to, where);
      where += " (" + from + " -> " + to + ")";
      AnimatorTransition t;
      t.destination = layer.FindState(StringToHash(to));
      // Three outcomes: -2 for "Any", -1 for an unknown name, otherwise a state index. "Any" is
      // tested first, so it is reserved as a source; as a destination it is looked up like any
      // other name.
      int source = from == "Any" ? -2 : layer.FindState(StringToHash(from));
      if (t.destination < 0 || source == -1) {
        c.Warn(where + " names an unknown state; dropped");
        continue;
      }
      animjson::ReadBool(c, tj, "hasExitTime", t.hasExitTime, where);
      animjson::ReadFloat(c, tj, "exitTime", t.exitTime, where);
      animjson::ReadFloat(c, tj, "duration", t.duration, where);
      animjson::ReadFloat(c, tj, "offset", t.offset, where);
      animjson::ReadBool(c, tj, "canTransitionToSelf", t.canTransitionToSelf, where);
      // Exit time and duration are only kept from going negative, so an exit time of 2.5 stays.
      // The offset is held within 0 to 1, so 1.3 becomes 1.
      t.exitTime = std::max(t.exitTime, 0.0f);
      t.duration = std::max(t.duration, 0.0f);
      t.offset = std::clamp(t.offset, 0.0f, 1.0f);
      bool ok = true;
      if (const Json* conds = animjson::Member(tj, "conditions")) {
        if (!conds->is_array()) {
          c.Warn(where + " 'conditions' is not an array; dropped");
          continue;
        }
        size_t ci = 0;
        for (const Json& cj : *conds) {
          AnimatorCondition cond;
          // After the first failure the short circuit skips the remaining conditions. One bad
          // condition drops the whole transition, rather than leaving it with fewer conditions
          // than the file asked for.
          ok = ok && ReadCondition(cj, where + " condition " + std::to_string(ci++), cond);
          if (ok) t.conditions.push_back(cond);
        }
      }
      if (!ok) continue;
      // An empty condition list is valid only with an exit time, since otherwise nothing would
      // decide when the transition starts.
      if (t.conditions.empty() && !t.hasExitTime) {
        c.Warn(where + " has neither conditions nor an exit time; dropped");
        continue;
      }
      // Unknown sources have already been dropped, so anything other than -2 is a valid index into
      // `states`.
      if (source == -2)
        layer.anyStateTransitions.push_back(std::move(t));
      else
        layer.states[source].transitions.push_back(std::move(t));
    }
  }

  // Builds each layer locally and moves it into the controller when complete. Within a layer the
  // order is states, default state, transitions, as the later steps look states up by name.
  void ReadLayers(const Json& j) {
    const Json* arr = animjson::Member(j, "layers");
    if (!arr) return;
    if (!arr->is_array()) {
      c.Warn("'layers' is not an array");
      return;
    }
    size_t index = 0;
    for (const Json& lj : *arr) {
      AnimatorControllerLayer layer;
      std::string lw = "layer " + std::to_string(index++);
      animjson::ReadString(c, lj, "name", layer.name, lw);
      // An unnamed layer is named after its position, for example "layer 0", so it can still be
      // found and named in warnings.
      if (layer.name.empty()) layer.name = lw;
      lw = "layer '" + layer.name + "'";
      animjson::ReadFloat(c, lj, "weight", layer.defaultWeight, lw);
      layer.defaultWeight = std::clamp(layer.defaultWeight, 0.0f, 1.0f);
      std::string blending = "Override";
      animjson::ReadString(c, lj, "blending", blending, lw);
      if (blending == "Additive")
        layer.blending = AnimatorLayerBlendingMode::Additive;
      else if (blending != "Override")
        c.Warn(lw + " has unknown blending '" + blending + "'; using Override");
      animjson::ReadBool(c, lj, "ikPass", layer.ikPass, lw);
      if (const Json* mask = animjson::Member(lj, "mask")) {
        // A mask that is present starts empty and gains one bit per named bone: Hips (0) and Chest
        // (2) give 1 | 4 = 5. An empty array or a value of the wrong type therefore leaves no
        // bones, while an absent mask keeps the layer's default.
        layer.mask = 0;
        if (mask->is_array()) {
          for (const Json& b : *mask) {
            // The type is checked first because get<std::string>() throws on a JSON value that is
            // not a string.
            auto bone = b.is_string() ? HumanBoneFromName(b.get<std::string>()) : std::nullopt;
            if (bone)
              layer.mask |= 1u << BoneIndex(*bone);
            else
              c.Warn(lw + " mask names an unknown bone " + b.dump());
          }
        } else {
          c.Warn(lw + " 'mask' is not an array of bone names");
        }
      }
      if (const Json* states = animjson::Member(lj, "states"); states && states->is_array()) {
        size_t si = 0;
        for (const Json& sj : *states) {
          AnimatorState st;
          std::string sw = lw + " state " + std::to_string(si++);
          animjson::ReadString(c, sj, "name", st.name, sw);
          if (st.name.empty()) {
            c.Warn(sw + " has no name; skipped");
            continue;
          }
          sw = lw + " state '" + st.name + "'";
          st.nameHash = StringToHash(st.name);
          // State names need to be unique only within their layer, as the lookup covers just the
          // states read so far for this one.
          if (layer.FindState(st.nameHash) >= 0) {
            c.Warn(sw + " is declared twice; the first one is kept");
            continue;
          }
          animjson::ReadString(c, sj, "tag", st.tag, sw);
          st.tagHash = StringToHash(st.tag);
          animjson::ReadFloat(c, sj, "speed", st.speed, sw);
          std::string speedParam;
          animjson::ReadString(c, sj, "speedParameter", speedParam, sw);
          // An unusable speed parameter does not drop the state; the index is simply -1 after the
          // warning.
          if (!speedParam.empty()) st.speedParameter = NumericParameter(speedParam, sw);
          st.motion = ReadMotion(sj, sw, 0);
          layer.states.push_back(std::move(st));
        }
      } else if (animjson::Member(lj, "states")) {
        c.Warn(lw + " 'states' is not an array");
      }
      // Falls back to the first state kept, or -1 for a layer without states, so users of
      // defaultState must allow for -1.
      layer.defaultState = layer.states.empty() ? -1 : 0;
      std::string def;
      animjson::ReadString(c, lj, "defaultState", def, lw);
      if (!def.empty()) {
        int d = layer.FindState(StringToHash(def));
        if (d >= 0)
          layer.defaultState = d;
        else
          c.Warn(lw + " default state '" + def + "' does not exist; using the first state");
      }
      ReadTransitions(lj, layer, lw);
      // Layers without states are added too, which keeps layer indexes equal to their positions in
      // the JSON.
      out.layers_.push_back(std::move(layer));
    }
  }

  // Float parameters named like a curve of a used clip follow that curve.
  void LinkCurves() {
    // First gathers curve names over every used clip, then picks the matching parameters, then
    // maps each clip's curves to them. The mapping needs the complete list of driven parameters,
    // hence the separate loops.
    std::set<std::string, std::less<>> curveNames;
    for (auto& m : clipMotions)
      for (const FloatCurve& fc : m->clip->curves())
        curveNames.insert(fc.name);
    for (size_t i = 0; i < out.parameters_.size(); ++i) {
      const auto& p = out.parameters_[i];
      if (curveNames.count(p.name) == 0) continue;
      if (p.type != Type::Float) {
        c.Warn("parameter '" + p.name + "' matches a clip curve but is not a Float; not driven");
        continue;
      }
      out.curveDriven_.push_back(static_cast<int>(i));
    }
    // Makes curveOfDriven parallel to curveDriven_. If the driven parameters are 1 and 4, slot 0
    // of each motion is for parameter 1 and slot 1 for parameter 4. A slot is pushed for every
    // driven parameter, whether or not this clip has the curve, or the positions would shift.
    for (auto& m : clipMotions) {
      m->curveOfDriven.clear();
      for (int pi : out.curveDriven_)
        m->curveOfDriven.push_back(
            static_cast<int16_t>(m->clip->FindCurve(out.parameters_[pi].name)));
    }
  }
};

// Always returns a controller, which is empty if the root is not an object. The source serves as
// the name until the JSON supplies one, and labels the warnings.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const json::Json& j,
                                                                       std::string_view source) {
  auto ctrl = std::make_shared<AnimatorController>();
  ctrl->name_ = std::string(source);
  ControllerBuilder b{{"controller '" + std::string(source) + "'"}, *ctrl, {}, {}};
  if (!j.is_object()) {
    b.c.Warn("is not a JSON object; using an empty controller");
    return ctrl;
  }
  animjson::ReadString(b.c, j, "name", ctrl->name_, "key");
  // Restores the source as the name when the JSON gives an empty one.
  if (ctrl->name_.empty()) ctrl->name_ = std::string(source);
  // Parameters come first because layers resolve them to indexes, inline clips next because
  // motions look them up, and curve links last because they need every motion read.
  b.ReadParameters(j);
  b.ReadInlineClips(j);
  b.ReadLayers(j);
  b.LinkCurves();
  return ctrl;
}

namespace {
// The mutex guards the map. std::less<> allows lookups by string_view without building a temporary
// string.
struct ControllerCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> controllers;
};
// A function-local static is constructed on first use, and thread-safely, so it does not depend on
// the initialization order of other globals.
ControllerCache& Cache() {
  static ControllerCache c;
  return c;
}
}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view name) {
  ControllerCache& cache = Cache();
  {
    // The lock covers only the lookup, so file reading and parsing do not block other threads. Two
    // threads may thus load the same name at once.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.controllers.find(name); it != cache.controllers.end()) return it->second;
  }
  std::shared_ptr<const AnimatorController> ctrl;
  auto j = Resources::LoadJson("Animation/Controllers/" + std::string(name), true);
  if (j) {
    ctrl = FromJson(*j, name);
  } else {
    // The empty controller is cached like a real one, so a missing file is neither read nor warned
    // about again until ClearCache.
    LogWarning("controller '" + std::string(name) + "' could not be loaded; using an empty one");
    auto empty = std::make_shared<AnimatorController>();
    empty->name_ = std::string(name);
    ctrl = std::move(empty);
  }
  std::lock_guard lock(cache.mutex);
  // emplace leaves an existing entry alone, so the first thread to finish decides what later calls
  // receive.
  cache.controllers.emplace(std::string(name), ctrl);
  return ctrl;
}

// Releases only the cache's own references; controllers still held elsewhere stay valid, and the
// next Load reads the resource again.
void AnimatorController::ClearCache() {
  ControllerCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.controllers.clear();
}

}  // namespace engine
