/*
 * Reads, writes, moves and deletes whole files, reporting file system failures with a message that
 * names the path. A write goes to a temporary file in the target's folder, is synced, and is then
 * renamed over the target, so a reader finds either the old content or the new. A read checks type
 * and size before it allocates.
 */
#include <engine/files.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace engine {
namespace fs = std::filesystem;

namespace {
std::string Cause(int err) {
  return std::strerror(err);
}

// write() may take fewer bytes than asked: if 4096 of 10000 go out, the loop continues with the
// remaining 5904. EINTR means nothing was written, so the same call is repeated.
bool WriteAll(int fd, std::string_view bytes, int& err) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

IoResult EnsureDirectory(const fs::path& dir) {
  // A bare file name has an empty parent path, which means the current folder.
  if (dir.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  fs::create_directories(dir, ec);
  // Another process may have created the folder in the meantime, so an error counts only if the
  // folder is still missing.
  if (ec && !fs::is_directory(dir))
    return IoResult::Fail("cannot create folder '" + dir.string() + "': " + ec.message());
  return {};
}

// Temporaries left by a process killed mid-write are never renamed; clear them away.
static void RemoveStaleTemporaries(const fs::path& path) {
  std::error_code ec;
  std::string prefix = path.filename().string() + ".tmp.";
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // mkstemp fills in exactly six characters, so "a.txt.tmp.old" is left alone. A temporary in
    // use matches as well, so writes to the same path must not overlap.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      fs::remove(it->path(), ec);
  }
}

IoResult WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  fs::path dir = path.parent_path();
  if (auto r = EnsureDirectory(dir); !r) return r;
  RemoveStaleTemporaries(path);
  // A unique temporary beside the target, so the rename never crosses file systems.
  std::string tmpl = path.string() + ".tmp.XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return IoResult::Fail("cannot write '" + path.string() + "': " + Cause(errno));
  std::string tmp(name.data());
  int err = 0;
  bool ok = WriteAll(fd, bytes, err);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (ok && ::fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  // close can report a delayed write error. It is kept only if nothing failed earlier, so the
  // first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  // mkstemp creates the file readable by its owner alone; the mode is widened before the file
  // appears under its final name.
  if (ok) ::chmod(tmp.c_str(), 0644);
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    // Uses the saved code, as unlink may have changed errno.
    return IoResult::Fail("cannot write '" + path.string() + "': " + Cause(err));
  }
  // The rename is durable only once the folder entry is on disk.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  // Failing to open the folder does not fail the call, because the new file is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::optional<std::string> ReadFile(const fs::path& path, std::string* error, size_t maxBytes) {
  auto fail = [&](std::string why) -> std::optional<std::string> {
    if (error) *error = "cannot read '" + path.string() + "': " + why;
    return std::nullopt;
  };
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fail("not a regular file");
  auto size = fs::file_size(path, ec);
  if (ec) return fail(ec.message());
  if (size > maxBytes)
    return fail("file is " + std::to_string(size) + " bytes, more than the limit of " +
                std::to_string(maxBytes));
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(Cause(errno));
  std::string data(static_cast<size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // The file may have shrunk since it was measured, so only the bytes actually read are kept.
  data.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return fail("read error");
  return data;
}

bool FileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

IoResult RemoveFile(const fs::path& path) {
  std::error_code ec;
  // A missing file sets no error, so deleting one succeeds.
  fs::remove(path, ec);
  if (ec) return IoResult::Fail("cannot delete '" + path.string() + "': " + ec.message());
  return {};
}

IoResult MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Replaces an existing target file; a move to another file system fails, with no fallback to
  // copying.
  fs::rename(from, to, ec);
  if (ec)
    return IoResult::Fail("cannot rename '" + from.string() + "' to '" + to.string() +
                          "': " + ec.message());
  return {};
}

}  // namespace engine
