/*
 * Text work for addresses, headers and error messages, free of shared state. Submit builds the
 * final address with BuildQuery and AppendQuery, then checks it through ParseUrl, IsLoopbackHost
 * and the two header tests. Redact and HideUserInfo prepare text for display and leave what is
 * sent untouched.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "net_internal.h"

namespace engine {

std::string EscapeURL(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: a negative char would be invalid for isalnum and index outside
  // kHex. A space, 0x20, gives 2 and 0, so "a b" becomes a%20b.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string BuildQuery(std::span<const QueryField> fields, bool redact) {
  std::string out;
  for (const QueryField& f : fields) {
    if (!out.empty()) out.push_back('&');
    out += EscapeURL(f.key);
    out.push_back('=');
    out += redact && f.secret ? std::string("***") : EscapeURL(f.value);
  }
  return out;
}

std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) {
    // An empty secret matches at each position, and the inserted stars would keep the loop going
    // forever.
    if (s.empty()) continue;
    // The search resumes behind the three stars, so a secret that itself consists of stars cannot
    // match its own replacement.
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 3))
      text.replace(at, s.size(), "***");
  }
  return text;
}

ParsedUrl ParseUrl(const std::string& url) {
  ParsedUrl out;
  CURLU* u = curl_url();
  if (!u) {
    out.error = "out of memory";
    return out;
  }
  // Any scheme parses, so a refused one gets a message naming it.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    out.error = std::string("malformed URL (") + curl_url_strerror(rc) + ")";
    curl_url_cleanup(u);
    return out;
  }
  auto part = [&](CURLUPart p) {
    char* v = nullptr;
    std::string s;
    if (curl_url_get(u, p, &v, 0) == CURLUE_OK && v) s = v;
    curl_free(v);
    return s;
  };
  out.scheme = part(CURLUPART_SCHEME);
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  out.host = part(CURLUPART_HOST);
  // Left percent-encoded as in the address, so Redact finds it in texts that quote the address.
  out.password = part(CURLUPART_PASSWORD);
  curl_url_cleanup(u);
  out.ok = true;
  return out;
}

bool IsLoopbackHost(std::string_view host) {
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (h == "localhost") return true;
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string HideUserInfo(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  size_t at = url.rfind('@', end - 1);
  if (at == std::string_view::npos || at < start) return std::string(url);
  return std::string(url.substr(0, start)) + "***" + std::string(url.substr(at));
}

std::string AppendQuery(std::string_view base, std::string_view query) {
  if (query.empty()) return std::string(base);
  size_t hash = base.find('#');
  std::string_view head = base.substr(0, hash);
  std::string out(head);
  if (head.find('?') == std::string_view::npos)
    out.push_back('?');
  else if (!head.ends_with('?') && !head.ends_with('&'))
    out.push_back('&');
  out += query;
  if (hash != std::string_view::npos) out += base.substr(hash);
  return out;
}

bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// The length 3 brings the NUL into the set; the header line is later passed on as a C string,
// which a NUL would cut short.
bool IsHeaderValue(std::string_view value) {
  // A line break would let a value start a header of its own.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace engine
