/*
 * Builds animation clips from JSON, samples their tracks by time and keeps loaded clips in a cache
 * shared by name. Load tries the cache first and otherwise hands the JSON to FromJson, which warns
 * about bad data and keeps what it can read. Tracks and curves go through ReadKeys, which drops
 * malformed rows and sorts the others, so times and values stay parallel and ascending. The
 * samplers depend on that order: they hold the end keys outside the keyed range and use Segment to
 * find the two keys around a time inside it.
 */
#include <engine/anim/clip.h>
#include <engine/log.h>
#include <engine/resources.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>

#include "anim_json.h"
#include "anim_math.h"

namespace engine {
namespace {

using animjson::Context;
using animjson::Json;

// Reads [time, v0, v1, ...] rows; a bad row is skipped with a warning.
template <class Row>
std::vector<std::pair<float, Row>> ReadKeys(const Context& c, const Json& arr, size_t minValues,
                                            size_t maxValues, const std::string& what,
                                            Row (*make)(const float*, size_t)) {
  std::vector<std::pair<float, Row>> keys;
  if (!arr.is_array()) {
    c.Warn(what + " is not an array of keys");
    return keys;
  }
  size_t index = 0;
  for (const Json& k : arr) {
    // Must hold the time plus maxValues numbers. The size check below runs before the row is
    // copied, so a longer row is never read into it.
    float v[8] = {};
    size_t n = k.is_array() ? k.size() : 0;
    // The extra one is the time: a rotation row with 3 to 4 values must have 4 or 5 entries.
    bool ok = n >= minValues + 1 && n <= maxValues + 1;
    for (size_t i = 0; ok && i < n; ++i)
      ok = animjson::FiniteNumber(k[i], v[i]);
    if (!ok) {
      c.Warn(what + " key " + std::to_string(index) + " is not [time, " +
             std::to_string(minValues) + (minValues == maxValues ? "" : " or more") +
             " finite numbers]");
    } else {
      // Passes on the number of values without the time, which is how MakeRotation tells its two
      // forms apart.
      keys.emplace_back(v[0], make(v + 1, n - 1));
    }
    ++index;
  }
  if (!std::is_sorted(keys.begin(), keys.end(),
                      [](auto& a, auto& b) { return a.first < b.first; })) {
    c.Warn(what + " keys are not in time order; sorted");
    // Stable, so keys with the same time keep their file order. Such a pair makes a jump, and
    // swapping it would reverse the jump.
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  }
  return keys;
}

// Four values are a quaternion in Quat's member order, normalised because the file may hold
// rounded numbers. Three values are Euler angles.
Quat MakeRotation(const float* v, size_t n) {
  if (n == 4) return Quat{v[0], v[1], v[2], v[3]}.Normalized();
  return Quat::Euler(v[0], v[1], v[2]);
}
Vec3 MakePosition(const float* v, size_t) {
  return {v[0], v[1], v[2]};
}
float MakeScalar(const float* v, size_t) {
  return v[0];
}

// Finds the key at or before t and how far t lies towards the next. With times 0, 1, 3 and t = 2,
// upper_bound gives index 2, so the result is segment 1 with u = (2 - 1) / 2 = 0.5.
size_t Segment(const std::vector<float>& times, float t, float& u) {
  // Caller guarantees times.size() >= 2 and times[0] < t < times.back().
  size_t i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  i = std::clamp<size_t>(i, 1, times.size() - 1) - 1;
  float span = times[i + 1] - times[i];
  // Keys closer than this would divide by almost zero, so the earlier key's value is used as it
  // is.
  u = span > 1e-9f ? (t - times[i]) / span : 0.0f;
  return i;
}

struct ClipCache {
  std::mutex mutex;
  // The transparent comparator lets Load search with a string_view without building a string
  // first.
  std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> clips;
};
ClipCache& Cache() {
  static ClipCache c;
  return c;
}

}  // namespace

float FloatCurve::Evaluate(float t) const {
  if (values.empty()) return 0;
  // The negated comparison also sends a NaN time to the first value, so Segment is called only
  // with a time strictly between the first and last key.
  if (values.size() == 1 || !(t > times.front())) return values.front();
  if (t >= times.back()) return values.back();
  float u = 0;
  size_t i = Segment(times, t, u);
  return values[i] + (values[i + 1] - values[i]) * u;
}

Quat AnimationClip::SampleRotation(const RotationTrack& track, float t) {
  const auto& v = track.values;
  if (v.empty()) return Quat::Identity();
  // The same end rules as FloatCurve::Evaluate: the first and last keys are held, and a NaN time
  // gives the first.
  if (v.size() == 1 || !(t > track.times.front())) return v.front();
  if (t >= track.times.back()) return v.back();
  float u = 0;
  size_t i = Segment(track.times, t, u);
  return animmath::Nlerp(v[i], v[i + 1], u);
}

Vec3 AnimationClip::SamplePosition(const PositionTrack& track, float t) {
  const auto& v = track.values;
  if (v.empty()) return {};
  if (v.size() == 1 || !(t > track.times.front())) return v.front();
  if (t >= track.times.back()) return v.back();
  float u = 0;
  size_t i = Segment(track.times, t, u);
  return Lerp(v[i], v[i + 1], u);
}

Vec3 AnimationClip::RootPosition(float time) const {
  return root_.times.empty() ? Vec3{} : SamplePosition(root_, time);
}

// A linear search that returns the first curve of that name, or -1 if there is none.
int AnimationClip::FindCurve(std::string_view name) const {
  for (size_t i = 0; i < curves_.size(); ++i)
    if (curves_[i].name == name) return static_cast<int>(i);
  return -1;
}

// Always returns a clip, even for input that is not an object. Bad parts are warned about and left
// out, so callers need no null check here.
std::shared_ptr<const AnimationClip> AnimationClip::FromJson(const json::Json& j,
                                                             std::string_view source) {
  auto clip = std::make_shared<AnimationClip>();
  Context c{"clip '" + std::string(source) + "'"};
  clip->name_ = std::string(source);
  if (!j.is_object()) {
    c.Warn("is not a JSON object; using an empty clip");
    return clip;
  }
  animjson::ReadString(c, j, "name", clip->name_, "key");
  if (clip->name_.empty()) clip->name_ = std::string(source);
  animjson::ReadBool(c, j, "loop", clip->loop_, "key");
  // Starts below zero so that a missing length falls into the same branch as an invalid one
  // further down.
  float length = -1;
  animjson::ReadFloat(c, j, "length", length, "key");

  float lastKey = 0;
  auto note = [&](float t) { lastKey = std::max(lastKey, t); };

  if (const Json* rot = animjson::Member(j, "rotations"); rot && rot->is_object()) {
    for (auto it = rot->begin(); it != rot->end(); ++it) {
      auto bone = HumanBoneFromName(it.key());
      if (!bone) {
        c.Warn("rotation track of unknown bone '" + it.key() + "' skipped");
        continue;
      }
      auto keys =
          ReadKeys<Quat>(c, it.value(), 3, 4, "rotation track '" + it.key() + "'", &MakeRotation);
      // A track without usable keys is left out and its mask bit stays clear, so stored tracks
      // have at least one key.
      if (keys.empty()) continue;
      RotationTrack t;
      t.bone = *bone;
      for (auto& [time, q] : keys) {
        // Neighbouring keys on the same hemisphere, so interpolation takes the short way.
        Quat v = q;
        // q and -q are the same rotation. The comparison is with the last stored key, which may
        // itself have been negated, so the choice carries on along the whole track.
        if (!t.values.empty() && animmath::Dot4(t.values.back(), v) < 0) v = animmath::Negated(v);
        t.times.push_back(time);
        t.values.push_back(v);
        note(time);
      }
      // One bit per bone, so index 3 sets 8. The shift is made on an unsigned int, which needs
      // bone indices below its width of 32 bits.
      clip->rotationMask_ |= 1u << BoneIndex(*bone);
      clip->rotations_.push_back(std::move(t));
    }
  } else if (rot) {
    c.Warn("'rotations' is not an object of bone tracks");
  }

  if (const Json* pos = animjson::Member(j, "positions"); pos && pos->is_object()) {
    for (auto it = pos->begin(); it != pos->end(); ++it) {
      bool isRoot = it.key() == "Root";
      // "Root" names no bone, so LastBone marks it. Its keys go to root_ and set no bit in the
      // position mask.
      auto bone = isRoot ? std::optional(HumanBodyBones::LastBone) : HumanBoneFromName(it.key());
      if (!bone) {
        c.Warn("position track of unknown bone '" + it.key() + "' skipped");
        continue;
      }
      auto keys =
          ReadKeys<Vec3>(c, it.value(), 3, 3, "position track '" + it.key() + "'", &MakePosition);
      if (keys.empty()) continue;
      PositionTrack t;
      t.bone = *bone;
      for (auto& [time, p] : keys) {
        t.times.push_back(time);
        t.values.push_back(p);
        note(time);
      }
      if (isRoot) {
        clip->root_ = std::move(t);
      } else {
        clip->positionMask_ |= 1u << BoneIndex(*bone);
        clip->positions_.push_back(std::move(t));
      }
    }
  } else if (pos) {
    c.Warn("'positions' is not an object of bone tracks");
  }

  if (const Json* curves = animjson::Member(j, "curves"); curves && curves->is_object()) {
    for (auto it = curves->begin(); it != curves->end(); ++it) {
      auto keys = ReadKeys<float>(c, it.value(), 1, 1, "curve '" + it.key() + "'", &MakeScalar);
      if (keys.empty()) continue;
      FloatCurve fc;
      fc.name = it.key();
      for (auto& [time, v] : keys) {
        fc.times.push_back(time);
        fc.values.push_back(v);
        note(time);
      }
      clip->curves_.push_back(std::move(fc));
    }
  } else if (curves) {
    c.Warn("'curves' is not an object of curves");
  }

  if (const Json* events = animjson::Member(j, "events"); events && events->is_array()) {
    size_t index = 0;
    for (const Json& e : *events) {
      // The index advances before the event is checked, so warnings give the event's place in the
      // file even after skipped ones.
      std::string where = "event " + std::to_string(index++);
      AnimationEvent ev;
      animjson::ReadFloat(c, e, "time", ev.time, where);
      animjson::ReadString(c, e, "function", ev.functionName, where);
      animjson::ReadString(c, e, "string", ev.stringParameter, where);
      animjson::ReadInt(c, e, "int", ev.intParameter, where);
      animjson::ReadFloat(c, e, "float", ev.floatParameter, where);
      if (ev.functionName.empty()) {
        c.Warn(where + " has no 'function'; skipped");
        continue;
      }
      clip->events_.push_back(std::move(ev));
    }
  } else if (events) {
    c.Warn("'events' is not an array");
  }

  if (length <= 0) {
    if (animjson::Member(j, "length")) c.Warn("'length' must be above 0; using the last key");
    // Falls back to the latest key time seen in any track or curve: keys ending at 1.5 give length
    // 1.5. With no key past 0 the length becomes 1, which keeps it above zero.
    length = lastKey > 0 ? lastKey : 1.0f;
  } else if (lastKey > length + 1e-4f) {
    c.Warn("keys run past 'length'; the clip ends at 'length'");
  }
  clip->length_ = length;
  // Has to wait until the length is settled. In a clip of length 2, an event at 5 moves to 2 and
  // one at -1 moves to 0.
  for (AnimationEvent& e : clip->events_) {
    if (e.time < 0 || e.time > length) {
      c.Warn("event '" + e.functionName + "' lies outside the clip; moved to its edge");
      e.time = std::clamp(e.time, 0.0f, length);
    }
    // A plain pointer back to the owner, since a shared one stored inside the clip would keep it
    // alive for ever. It is valid only as long as the clip is.
    e.clip = clip.get();
  }
  // Sorted after the clamping, which can change the order. Events at the same time stay in file
  // order.
  std::stable_sort(
      clip->events_.begin(), clip->events_.end(),
      [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return clip;
}

// Returns null when the JSON cannot be loaded. That failure is not cached, so a later call tries
// again.
std::shared_ptr<const AnimationClip> AnimationClip::Load(std::string_view name) {
  ClipCache& cache = Cache();
  {
    // Held for the lookup only, so loading and parsing one clip does not block threads asking for
    // others.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.clips.find(name); it != cache.clips.end()) return it->second;
  }
  std::string path = "Animation/Clips/" + std::string(name);
  auto j = Resources::LoadJson(path, true);
  if (!j) return nullptr;
  auto clip = FromJson(*j, name);
  std::lock_guard lock(cache.mutex);
  // Leaves the existing entry alone if another thread has added the same name in the meantime.
  cache.clips.emplace(std::string(name), clip);
  return clip;
}

// Drops only the cache's references. A clip still held elsewhere lives on, while the next Load of
// its name builds a new one.
void AnimationClip::ClearCache() {
  ClipCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.clips.clear();
}

}  // namespace engine
