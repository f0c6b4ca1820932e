#pragma once
// Bare arrays in and out of JSON as an object with the single key "Data", the shape the
// backend and the local files use for lists.
#include <engine/json_record.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "shared/SharedUtils.h"

namespace VelmarGames::Shared {

class JsonHelper {
 public:
  template <class T>
  struct Wrapper {
    std::vector<T> Data;
    template <class V>
    void Fields(V& v) {
      v("Data", Data);
    }
  };

  /// The array under "Data"; empty when "Data" is absent or null. Text that is not such an
  /// object also gives an empty array, with a warning.
  template <class T>
  static std::vector<T> FromJson(std::string_view json) {
    Wrapper<T> w;
    engine::json::ReadResult r;
    try {
      r = engine::json::Parse(json, w);
    } catch (const std::exception& e) {  // only allocation failure can get here
      r = engine::json::ReadResult{false, e.what()};
    }
    if (!r) {
      SharedUtils::Log("JsonHelper: cannot read the array: " + r.error,
                       SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Warning);
      return {};
    }
    return std::move(w.Data);
  }

  template <class T>
  static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
    return engine::json::Dump(Wrapper<T>{array}, prettyPrint);
  }
};

}  // namespace VelmarGames::Shared
