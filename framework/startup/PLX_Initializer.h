#pragma once
// The persistent start-up component of the splash scene: starts the splash screen, asks the
// backend for the project's remote configuration, applies it to the framework settings and
// starts the mediation package with the ad configuration and campaigns of the answer.
#include <engine/event.h>
#include <engine/net.h>
#include <engine/routine.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/Records.h"
#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

class PLX_Initializer : public SingletonPersistent<PLX_Initializer> {
 public:
  static constexpr float kRetryDelay = 20;  // real seconds after a failed request
  /// Answers larger than this are refused: a project document is a few kilobytes.
  static constexpr size_t kMaxProjectBytes = size_t{1} << 20;

  engine::Event<> OnInitComplete;
  Shared::Project project;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Waits `delay` real seconds, then asks the backend once; a failure schedules the next try.
  engine::Routine GetProjectData(float delay);

  /// Applies a readable answer to the settings; false (with `error`) when the text is not a
  /// project document with its ProjectConfig, and then nothing is applied.
  bool ApplyProjectText(std::string_view body, std::string& error);

  /// The address the project request goes to, without its query; empty when no backend is
  /// configured. `error` says why a configured address is refused.
  static std::string ProjectRequestUrl(std::string& error);
  /// True for http(s) addresses whose host is 127.0.0.1, ::1 or localhost.
  static bool IsLoopbackUrl(std::string_view url);

  int attempts() const { return attempts_; }
  bool requestPending() const { return request_ != nullptr; }

 private:
  void RequestEnded();
  void Fail(const std::string& error, bool retry);

  std::shared_ptr<engine::WebRequest> request_;
  int attempts_ = 0;
  engine::SubscriptionId appOpenFailedId_ = 0, appOpenClosedId_ = 0;
  bool handlersAdded_ = false;
};

}  // namespace VelmarGames::Pellux
