/*
 * Converts records to and from JSON by handing a visitor to the record's own Fields template, so a
 * single field list drives both directions. ToJson and Dump go through WriteValue, where Writer
 * visits the fields; Parse and FromJson go through ReadValue, where Reader does. Both value
 * functions choose a branch at compile time from the field's type and recurse into nested records,
 * vectors and optionals. A failed read returns false up through the recursion, and its levels
 * share one error string.
 */
#pragma once
// JSON in and out for plain records. A record lists its fields once:
//
//   struct Door { int Id = 0; std::string Name; template <class V> void Fields(V& v) {
//     v("Id", Id); v("Name", Name); } };
//
// Writing keeps that order. Reading fills the fields whose keys are present, leaves the others
// as they are and ignores unknown keys. A value of the wrong type fails the whole read with a
// message naming the key; the record is then left untouched.
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine::json {

using Json = nlohmann::ordered_json;

struct ReadOptions {
  bool caseInsensitiveKeys = false;  // an exact match still wins over a case-folded one
};

struct ReadResult {
  bool ok = true;
  std::string error;
  explicit operator bool() const { return ok; }
};

namespace detail {

// Detects `Fields` by trying it with a generic visitor type.
struct ProbeVisitor {
  template <class F>
  void operator()(const char*, F&) {}
};
template <class T, class = void>
struct HasFields : std::false_type {};
// Chosen when calling Fields on a non-const T compiles; otherwise substitution fails quietly and
// the false primary template applies.
template <class T>
struct HasFields<T, std::void_t<decltype(std::declval<T&>().Fields(std::declval<ProbeVisitor&>()))>>
    : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Folds ASCII letters only, independent of locale: "Id" matches "ID", while bytes outside A to Z
// must be identical.
inline bool KeyEqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Declared ahead because Writer calls it and it in turn creates a Writer for nested records.
template <class T>
Json WriteValue(const T& value);

// `out` must already be a JSON object. A new key is appended at the end; a key visited twice keeps
// its first position and takes the later value.
struct Writer {
  Json* out;
  template <class F>
  void operator()(const char* key, F& field) {
    (*out)[key] = WriteValue(field);
  }
};

template <class T>
Json WriteValue(const T& value) {
  if constexpr (HasFields<T>::value) {
    Json obj = Json::object();
    Writer w{&obj};
    // Fields is non-const because Reader assigns through the same function. Writer only reads the
    // references it gets, so the cast does not let it alter the record.
    const_cast<T&>(value).Fields(w);
    return obj;
  } else if constexpr (IsOptional<T>::value) {
    // An empty optional is written as null, not left out, so reading it back resets the target
    // instead of keeping an old value.
    return value ? WriteValue(*value) : Json(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Json arr = Json::array();
    for (const auto& e : value)
      arr.push_back(WriteValue(e));
    return arr;
  } else if constexpr (std::is_enum_v<T>) {
    // Enumerators are stored by number, so renaming one keeps saved data readable but renumbering
    // changes its meaning.
    return Json(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return Json(value);
  }
}

template <class T>
bool ReadValue(const Json& j, T& out, const ReadOptions& opt, std::string& error,
               const std::string& where);

// Stores the number only when it fits T; on false `out` keeps its value, and the caller words the
// error.
template <class T>
bool ReadInteger(const Json& j, T& out) {
  if (j.is_number_integer()) {
    // Unsigned values get their own path because one above the int64_t maximum would turn negative
    // if fetched as signed. For a uint8_t field, 300 exceeds 255 and is refused.
    if (j.is_number_unsigned()) {
      auto v = j.get<uint64_t>();
      if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(v);
      return true;
    }
    auto v = j.get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(v);
    return true;
  }
  if (j.is_number_float()) {  // 3.0 reads as 3; 3.5 does not
    double d = j.get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) return false;
    if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
        d > static_cast<double>(std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(d);
    return true;
  }
  return false;
}

// Visitor for one JSON object. `where` is the dotted path of that object, empty at the root; the
// pointers are borrowed and must outlive the visit.
struct Reader {
  const Json* in;
  const ReadOptions* opt;
  std::string* error;
  std::string where;
  bool ok = true;

  const Json* Find(const char* key) const {
    auto it = in->find(key);
    if (it != in->end()) return &*it;
    if (!opt->caseInsensitiveKeys) return nullptr;
    // Scans in document order, so the first folded match wins: looking for "Id" in {"ID":1,"id":2}
    // finds 1.
    for (auto i = in->begin(); i != in->end(); ++i)
      if (KeyEqualsFolded(i.key(), key)) return &*i;
    return nullptr;
  }

  template <class F>
  void operator()(const char* key, F& field) {
    // Once a field fails the rest are skipped, so `error` keeps the first cause.
    if (!ok) return;
    const Json* v = Find(key);
    if (!v) return;
    // Extends the path one step per level; with the index added for vectors, a message can name
    // "doors[2].Id".
    if (!ReadValue(*v, field, *opt, *error, where.empty() ? key : where + "." + key)) ok = false;
  }
};

template <class T>
bool ReadValue(const Json& j, T& out, const ReadOptions& opt, std::string& error,
               const std::string& where) {
  auto fail = [&](const char* expected) {
    error = "key '" + where + "' holds " + std::string(j.type_name()) + ", expected " + expected;
    return false;
  };
  if constexpr (HasFields<T>::value) {
    if (!j.is_object()) return fail("an object");
    // Reads into a copy so a bad field leaves `out` alone. Copying `out` rather than starting from
    // defaults keeps fields whose keys are absent: {"Id":2} over Id 1, Name "a" gives Id 2, Name
    // "a".
    T tmp = out;
    Reader r{&j, &opt, &error, where};
    tmp.Fields(r);
    if (!r.ok) return false;
    out = std::move(tmp);
    return true;
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    // Starts from the held value when there is one, so a partial object updates it; an empty
    // optional starts from defaults.
    typename T::value_type tmp{};
    if (out) tmp = *out;
    if (!ReadValue(j, tmp, opt, error, where)) return false;
    out = std::move(tmp);
    return true;
  } else if constexpr (IsVector<T>::value) {
    if (j.is_null()) {
      out.clear();
      return true;
    }
    if (!j.is_array()) return fail("an array");
    T tmp;
    tmp.reserve(j.size());
    size_t i = 0;
    for (const auto& e : j) {
      // Each element starts from defaults, not from the old element at that index, so an array
      // replaces the vector's contents instead of merging with them.
      typename T::value_type item{};
      if (!ReadValue(e, item, opt, error, where + "[" + std::to_string(i++) + "]")) return false;
      tmp.push_back(std::move(item));
    }
    out = std::move(tmp);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return fail("a boolean");
    out = j.get<bool>();
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    if (!ReadInteger(j, raw)) return fail("an enumeration number");
    // A number that fits the underlying type is accepted even if no enumerator has it, so code
    // switching on the result must cope with unnamed values.
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (!ReadInteger(j, out)) return fail("an integer in range");
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return fail("a number");
    double d = j.get<double>();
    // Checked before narrowing, since 1e39 is a valid double but lies beyond the float maximum of
    // about 3.4e38.
    if (std::is_same_v<T, float> && std::isfinite(d) &&
        std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
      return fail("a number in float range");
    out = static_cast<T>(d);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Null reads as an empty string, as it does for vectors; numbers, enums and booleans refuse
    // it.
    if (j.is_null()) {
      out.clear();
      return true;
    }
    if (!j.is_string()) return fail("a string");
    out = j.get<std::string>();
    return true;
  } else {
    // The condition depends on T, so it fires only when this branch is instantiated for a type no
    // other branch handles.
    static_assert(sizeof(T) == 0, "unsupported field type");
    return false;
  }
}

}  // namespace detail

template <class T>
Json ToJson(const T& record) {
  return detail::WriteValue(record);
}

/// Compact text (no whitespace) or indented text.
template <class T>
std::string Dump(const T& record, bool pretty = false) {
  // An indent of -1 selects the single-line form. The replace handler substitutes invalid UTF-8
  // bytes, where the default handler would throw.
  return ToJson(record).dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

template <class T>
ReadResult FromJson(const Json& j, T& record, const ReadOptions& opt = {}) {
  ReadResult r;
  if (!detail::ReadValue(j, record, opt, r.error, "")) {
    r.ok = false;
    if (r.error.empty()) r.error = "unreadable value";
  }
  return r;
}

/// Reads an object's keys straight into `record`, for records that cannot be copied (components).
/// Fields before a bad key are already set when it fails.
template <class T>
ReadResult FromJsonInPlace(const Json& j, T& record, const ReadOptions& opt = {}) {
  ReadResult r;
  if (!j.is_object())
    return ReadResult{false, "expected an object, got " + std::string(j.type_name())};
  detail::Reader reader{&j, &opt, &r.error, ""};
  // Only the top level is written in place: a nested record still goes through ReadValue's copy,
  // so it changes completely or not at all.
  record.Fields(reader);
  r.ok = reader.ok;
  return r;
}

/// Parses text and reads it into `record`; malformed text fails without touching the record.
template <class T>
ReadResult Parse(std::string_view text, T& record, const ReadOptions& opt = {}) {
  // The final false turns exceptions off, so malformed text comes back as a discarded value,
  // tested below.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return ReadResult{false, "text is not valid JSON"};
  return FromJson(j, record, opt);
}

}  // namespace engine::json
