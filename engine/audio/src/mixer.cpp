/*
 * Keeps a tree of named volume groups in decibels and turns it into one linear gain per group for
 * the voice mixing. Groups live in a flat table where the id is the index and Master is entry 0.
 * Exposed parameters are names that point at a group, so setting one sets that group's volume.
 * Each added group or accepted volume change ends in Publish, which copies the finished gains to
 * the AudioSystem under its mutex; the mixing code reads just that copy.
 */
#include <engine/audio.h>
#include <engine/log.h>

#include <algorithm>
#include <cmath>

namespace engine {

float DecibelsToGain(float decibels) {
  if (!(decibels > kSilenceDecibels)) return 0;  // also NaN
  // 0 dB gives 1, and -20 dB gives 10^(-1) = 0.1.
  return std::pow(10.0f, std::min(decibels, kMaxDecibels) / 20.0f);
}

float GainToDecibels(float gain) {
  if (!(gain > 0)) return kSilenceDecibels;
  return std::clamp(20.0f * std::log10(gain), kSilenceDecibels, kMaxDecibels);
}

AudioMixer::AudioMixer(AudioSystem& system) : system_(&system) {
  // Master names itself as parent; EffectiveGain stops at index 0 and never follows that link.
  groups_.push_back({"Master", 0, 0});
}

std::optional<MixerGroupId> AudioMixer::FindGroup(std::string_view name) const {
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].name == name) return static_cast<MixerGroupId>(i);
  return std::nullopt;
}

const std::string& AudioMixer::GroupName(MixerGroupId group) const {
  return groups_[group < groups_.size() ? group : 0].name;
}

std::optional<MixerGroupId> AudioMixer::AddGroup(std::string name, std::string_view parent) {
  // A known name returns its id and leaves its parent as it was, which lets Configure set the
  // volume of Master too.
  if (auto existing = FindGroup(name)) return existing;
  // The parent must already be in the table, so its index is lower than the child's. EffectiveGain
  // relies on this to finish.
  auto p = FindGroup(parent.empty() ? std::string_view("Master") : parent);
  if (!p) {
    LogWarning("AudioMixer: group '" + name + "' names an unknown parent '" + std::string(parent) +
               "'; not added");
    return std::nullopt;
  }
  if (name.empty() || groups_.size() >= kMaxGroups) {
    LogWarning("AudioMixer: group '" + name + "' not added (" +
               (name.empty() ? std::string("empty name") : "the group table is full") + ")");
    return std::nullopt;
  }
  groups_.push_back({std::move(name), *p, 0});
  Publish();
  return static_cast<MixerGroupId>(groups_.size() - 1);
}

bool AudioMixer::ExposeParameter(std::string name, std::string_view group) {
  auto g = FindGroup(group);
  if (!g || name.empty()) {
    LogWarning("AudioMixer: parameter '" + name + "' names an unknown group '" +
               std::string(group) + "'; not exposed");
    return false;
  }
  // Exposing a name again points it at the new group instead of adding a second entry.
  for (auto& p : parameters_)
    if (p.name == name) {
      p.group = *g;
      return true;
    }
  parameters_.push_back({std::move(name), *g});
  return true;
}

bool AudioMixer::Configure(const AudioMixerDef& def) {
  bool ok = true;
  for (const auto& g : def.groups) {
    auto id = AddGroup(g.name, g.parent);
    if (!id) {
      ok = false;
      continue;
    }
    SetGroupVolume(*id, g.volume);
  }
  // The call stands before "&& ok" so that later parameters are still exposed after a failure.
  for (const auto& p : def.exposedParameters)
    ok = ExposeParameter(p.name, p.group) && ok;
  return ok;
}

bool AudioMixer::SetFloat(std::string_view name, float decibels) {
  for (const auto& p : parameters_)
    if (p.name == name) {
      // Only NaN is refused; an infinite value passes on and is clamped by SetGroupVolume.
      if (std::isnan(decibels)) {
        LogWarning("AudioMixer: '" + std::string(name) + "' set to a value that is not a number;" +
                   " kept " + std::to_string(groups_[p.group].volume) + " dB");
        return false;
      }
      SetGroupVolume(p.group, decibels);
      return true;
    }
  LogWarning("AudioMixer: no exposed parameter named '" + std::string(name) + "'");
  return false;
}

bool AudioMixer::GetFloat(std::string_view name, float& decibels) const {
  for (const auto& p : parameters_)
    if (p.name == name) {
      decibels = groups_[p.group].volume;
      return true;
    }
  return false;
}

void AudioMixer::SetGroupVolume(MixerGroupId group, float decibels) {
  if (group >= groups_.size() || std::isnan(decibels)) return;
  groups_[group].volume = std::clamp(decibels, kSilenceDecibels, kMaxDecibels);
  Publish();
}

float AudioMixer::GroupVolume(MixerGroupId group) const {
  return group < groups_.size() ? groups_[group].volume : 0;
}

float AudioMixer::EffectiveGain(MixerGroupId group) const {
  if (group >= groups_.size()) group = 0;
  float gain = 1;
  // Parents always come before their children, so this walk ends at Master.
  for (MixerGroupId g = group;; g = groups_[g].parent) {
    // Gains multiply along the path: a group at -20 dB under a Master at -20 dB gets 0.1 * 0.1 =
    // 0.01.
    gain *= DecibelsToGain(groups_[g].volume);
    if (g == 0) break;
  }
  return gain;
}

void AudioMixer::Publish() {
  // Entries past the last group stay 0, so a voice with an id that is not in use yet is silent.
  std::array<float, kMaxGroups> gains{};
  for (size_t i = 0; i < groups_.size(); ++i)
    gains[i] = EffectiveGain(static_cast<MixerGroupId>(i));
  // The gains are worked out before locking, so the audio thread waits only for the copy.
  std::lock_guard lock(system_->mutex_);
  system_->gains_ = gains;
}

}  // namespace engine
