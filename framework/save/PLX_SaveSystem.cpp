/*
 * Moves the live progress record between memory and disk. Saving turns SaveData::Instance into
 * JSON, widens it to UTF-16, XORs each unit with the key and writes the encoded units in one
 * atomic step; loading runs the same path backwards into a copy and then replaces the record's
 * content. Load tries the legacy file first, then the save file, and otherwise writes the
 * defaults. The public operations run inside Guarded, so failures end as log lines and, for
 * SaveProgress, a false result.
 */
#include "framework/save/PLX_SaveSystem.h"

#include <engine/files.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <openssl/evp.h>

#include <cmath>
#include <exception>
#include <memory>
#include <type_traits>

#include "framework/save/SaveData.h"
#include "framework/save/SaveFileText.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedUtils;

void Info(const std::string& m) {
  SharedUtils::Log(m, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Info);
}
void Warning(const std::string& m) {
  SharedUtils::Log(m, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Warning);
}
void Error(const std::string& m) {
  SharedUtils::Log(m, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Error);
}

// The save files and their set-aside copies share this folder, so setting a file aside is a move
// within one directory.
std::string DataFile(const char* name) {
  return (engine::PersistentDataPath() / name).string();
}

// The last line of defence for "nothing throws": an allocation failure or a path error from the
// standard library becomes an error line. False when `f` threw or returned false.
template <class F>
bool Guarded(const char* operation, F f) {
  try {
    // Returning a void call's result from a bool function does not compile, so void operations
    // take their own branch and count as successful once they return.
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      return true;
    } else {
      return f();
    }
  } catch (const std::exception& e) {
    Error(std::string(operation) + " failed: " + e.what());
  } catch (...) {
    Error(std::string(operation) + " failed");
  }
  return false;
}

// Reads a record file into `out` (left untouched on failure); the cause goes to `error`.
bool ReadRecord(const std::string& path, bool scrambled, SaveData& out, std::string& error) {
  // The size limit is passed to the read itself, so an oversized file is refused before any
  // decoding or parsing.
  auto bytes = engine::ReadFile(path, &error, PLX_SaveSystem::kMaxSaveFileBytes);
  if (!bytes) return false;
  std::optional<std::string> json = std::move(bytes);
  // Legacy files are plain JSON and skip this step; save files have to be unscrambled before they
  // can be parsed.
  if (scrambled) json = PLX_SaveSystem::DecodeSaveFile(*json, &error);
  if (!json) return false;
  SaveData copy = out;  // a failed read must not leave the live record half-filled
  if (auto r = engine::json::Parse(*json, copy); !r) {
    error = r.error;
    return false;
  }
  out = std::move(copy);
  return true;
}

// Moves an unreadable file out of the way so the start can go on without losing it.
void SetAside(const std::string& from, const std::string& to) {
  if (auto moved = engine::MoveFile(from, to); !moved) {
    Error("Unreadable file could not be moved aside: " + moved.error);
    return;
  }
  Warning("Unreadable file kept as: " + to);
}

// Returns false just when the legacy file is unreadable, which sends Load on to the normal save
// file. True means the legacy content is now the live record, even if writing it in the new format
// failed.
bool ConvertLegacy(SaveData& record) {
  const std::string legacy = PLX_SaveSystem::GetLegacySavePath();
  engine::LogDebug("initlise_4");
  Info("Called: " + PLX_SaveSystem::GetSavePath());
  std::string error;
  if (!ReadRecord(legacy, false, record, error)) {
    Error("Legacy save file is invalid and is not converted: " + error);
    // Moved away so that the next start does not trip over the same file again.
    SetAside(legacy, PLX_SaveSystem::GetRejectedLegacyPath());
    return false;
  }
  // The legacy file goes only once its content is safely in the new file; until then the
  // next start converts it again.
  if (!PLX_SaveSystem::SaveProgress()) return true;
  if (auto removed = engine::RemoveFile(legacy); !removed)
    Error("Legacy save file could not be deleted: " + removed.error);
  Info("Legacy save file loaded and converted to new format.");
  return true;
}

void Load() {
  if (!SaveData::Instance) SaveData::Instance = std::make_unique<SaveData>();
  SaveData& record = *SaveData::Instance;
  // The legacy file goes first: when it converts, its content becomes the record and is written
  // over any existing save file, so that file is not read at all.
  if (engine::FileExists(PLX_SaveSystem::GetLegacySavePath()) && ConvertLegacy(record)) return;

  const std::string path = PLX_SaveSystem::GetSavePath();
  if (engine::FileExists(path)) {
    engine::LogDebug("initlise_5");
    std::string error;
    if (ReadRecord(path, true, record, error)) {
      Info("Game save file successfully loaded from: " + path);
      return;
    }
    Error("Game save file is invalid or has been modified !");
    Warning("Save file rejected: " + error);
    SetAside(path, PLX_SaveSystem::GetRejectedSavePath());
    Error("Deleting current save file and resetting !");
    // Assigns into the existing object instead of replacing Instance, so pointers to the record
    // stay valid.
    record = SaveData{};
  } else {
    engine::LogDebug("initlise_6");
  }
  // Reached when no save file was found or the one found was rejected; a successful read returns
  // earlier without writing.
  PLX_SaveSystem::SaveProgress();  // from now on a file exists
}

// Writes the live record and reports whether the file was replaced. The file is touched last,
// after the record has been checked and encoded, so an earlier failure leaves the previous save as
// it was.
bool Save() {
  if (!SaveData::Instance) {
    Error("Game save file not saved: no progress record exists");
    return false;
  }
  const SaveData* record = SaveData::Instance.get();
  // A non-finite volume would be written as null, which no later load accepts.
  SaveData repaired;
  if (!std::isfinite(record->MusicVolume) || !std::isfinite(record->SFXVolume)) {
    Warning("A volume is not a finite number; saving it at its default");
    // Just the written copy is repaired; the live record keeps its value. The copy is declared
    // outside this block because `record` points to it until the JSON text is made. A NaN music
    // volume with effects at 0.5 is stored as 1 and 0.5.
    repaired = *record;
    if (!std::isfinite(repaired.MusicVolume)) repaired.MusicVolume = SaveData{}.MusicVolume;
    if (!std::isfinite(repaired.SFXVolume)) repaired.SFXVolume = SaveData{}.SFXVolume;
    record = &repaired;
  }
  const std::string path = PLX_SaveSystem::GetSavePath();
  auto bytes = PLX_SaveSystem::EncodeSaveFile(engine::json::Dump(*record));
  if (!bytes) {
    Error("Game save file not saved at: " + path + ": the record text is not valid UTF-8");
    return false;
  }
  // No empty file first: the atomic replace never shows a partial or empty save.
  if (auto written = engine::WriteFileAtomic(path, *bytes); !written) {
    Error("Game save file not saved at: " + path + ": " + written.error);
    return false;
  }
  Info("Game save file successfully saved at: " + path);
  return true;
}

}  // namespace

bool PLX_SaveSystem::SaveProgress() {
  // An exception thrown inside Save also comes back as false, so callers have one failure result
  // to check.
  return Guarded("SaveProgress", Save);
}

void PLX_SaveSystem::LoadProgress() {
  // The result is dropped: a failed load shows up in the log, not to the caller.
  Guarded("LoadProgress", Load);
}

void PLX_SaveSystem::DeleteProgress() {
  Guarded("DeleteProgress", [] {
    const std::string path = GetSavePath();
    // A file that is already absent is the wanted outcome, so it is not logged as an error.
    if (!engine::FileExists(path)) return;
    if (auto removed = engine::RemoveFile(path); !removed) Error(removed.error);
  });
}

// The delete has to come before the load, which would otherwise read the old progress back in. The
// record object itself is replaced, so pointers taken from Instance before this call are no longer
// valid.
void PLX_SaveSystem::ResetProgress() {
  Guarded("ResetProgress", [] {
    SaveData::Instance.reset();
    DeleteProgress();
    SaveData::Instance = std::make_unique<SaveData>();
    LoadProgress();
  });
}

std::string PLX_SaveSystem::GetSavePath() {
  return DataFile("SaveData.sav");
}
std::string PLX_SaveSystem::GetLegacySavePath() {
  return DataFile("SavedGame.json");
}
std::string PLX_SaveSystem::GetRejectedSavePath() {
  return DataFile("SaveData.sav.bad");
}
std::string PLX_SaveSystem::GetRejectedLegacyPath() {
  return DataFile("SavedGame.json.corrupt");
}

int64_t PLX_SaveSystem::GetIntegerValue() {
  int32_t id = SharedUtils::ProjectID == -1 ? kUnsetProjectIdSeed : SharedUtils::ProjectID;
  // The hash input is decimal text, not raw bytes: a project id of 5 gives 5 ^ 0xA7 = 162, hashed
  // as "162". Changing this form changes the key and makes existing saves unreadable.
  std::string text = std::to_string(id ^ int32_t{kProjectIdMask});
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
      length < 4) {
    Error("Save key digest failed; saves are not scrambled");
    return 0;
  }
  // Assembled by shifts, so the key is the same on any byte order. Digest bytes 01 02 03 84 give
  // 0x84030201, which is negative as a signed value and becomes 0x7BFCFDFF. The negation alters
  // the low 16 bits that scramble the text, so it is part of the file format.
  uint32_t bits = uint32_t{digest[0]} | uint32_t{digest[1]} << 8 | uint32_t{digest[2]} << 16 |
                  uint32_t{digest[3]} << 24;
  int64_t value = static_cast<int32_t>(bits);
  return value < 0 ? -value : value;  // in 64 bits, so the lowest 32-bit value has one too
}

// The result need not be valid UTF-16: 'A' (0x0041) under a key of 0xD801 becomes 0xD840, half of
// a surrogate pair. That is why scrambled text goes through EncodeUnits and DecodeUnits instead of
// the strict converters.
std::u16string PLX_SaveSystem::EncryptDecryptData(std::u16string text) {
  auto key = static_cast<char16_t>(GetIntegerValue() & 0xFFFF);
  for (char16_t& u : text)
    u ^= key;
  return text;
}

std::optional<std::string> PLX_SaveSystem::EncodeSaveFile(std::string_view json) {
  auto units = SaveFileText::Utf8ToUtf16(json);
  if (!units) return std::nullopt;
  return SaveFileText::EncodeUnits(EncryptDecryptData(std::move(*units)));
}

// Undoes EncodeSaveFile in reverse order. Success means valid text, not a valid record: a file
// scrambled with another key can pass both checks here and is then left for the JSON parser to
// reject.
std::optional<std::string> PLX_SaveSystem::DecodeSaveFile(std::string_view bytes,
                                                          std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    // Callers may pass no error string, as the default argument does.
    if (error) *error = why;
    return std::nullopt;
  };
  auto units = SaveFileText::DecodeUnits(bytes);
  if (!units) return fail("the file is not in the save file encoding");
  auto json = SaveFileText::Utf16ToUtf8(EncryptDecryptData(std::move(*units)));
  if (!json) return fail("the unscrambled text is not valid UTF-16");
  return json;
}

}  // namespace VelmarGames::Pellux
