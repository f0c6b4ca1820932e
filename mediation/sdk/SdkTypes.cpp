/*
 * Gives the shared SDK types their text forms: a format's name and the shortened form of a secret
 * that may go into a log.
 */
#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi::Sdk {

std::string_view AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::AppOpen:
      return "AppOpen";
    case AdFormat::Banner:
      return "Banner";
    case AdFormat::Mrec:
      return "Mrec";
    case AdFormat::Interstitial:
      return "Interstitial";
    case AdFormat::Rewarded:
      return "Rewarded";
  }
  return {};
}

std::string Redacted(std::string_view secret) {
  std::string n = "(" + std::to_string(secret.size()) + " chars)";
  // Short texts would be given away by four characters.
  if (secret.size() < 8) return n;
  // Twelve characters starting "abcd" come out as "abcd...(12 chars)"; from 8 characters up, at
  // most half the text shows.
  return std::string(secret.substr(0, 4)) + "..." + n;
}

}  // namespace VelmarGames::Zentabi::Sdk
