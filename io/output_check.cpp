/*
 * Answers two questions about output paths before anything is written: whether two paths mean the
 * same file, and why a path cannot be written. Both follow links first and fall back to the
 * directory when the file does not exist yet. The checks only query the system, creating and
 * opening nothing.
 */
#include "io/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/safe_write.h"

namespace frognet {

FileIdentity identity_of(const std::string& path) {
  FileIdentity id;
  if (path.empty()) return id;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  // For a file yet to be made, the directory's numbers plus the name identify it, so "d/a.csv" and
  // "d/../d/a.csv" agree. The name also keeps it apart from the directory itself.
  const std::string target = follow_links(path);
  if (::stat(directory_of(target).c_str(), &st) == 0) {
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.name = name_of(target);
  }
  return id;
}

bool same_file(const std::string& a, const std::string& b) {
  const FileIdentity x = identity_of(a), y = identity_of(b);
  // Two unknown identities compare equal, so both must be known first.
  return x.known && y.known && x == y;
}

std::string output_problem(const std::string& path) {
  if (path.empty()) return "no file name";
  if (const int stream = standard_stream(path); stream >= 0) {
    const int flags = ::fcntl(stream, F_GETFL);
    if (flags < 0) return "the program has no such open file";
    // The access mode is a field of values, not single bits, hence the mask before comparing.
    if ((flags & O_ACCMODE) == O_RDONLY) return "open for reading only";
    return {};
  }
  struct stat st {};
  // A device or a pipe is written as it is.
  if (::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return {};
  }
  const std::string target = follow_links(path);
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // A file that may be written can be replaced, in place when its directory takes no
    // new file.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return {};
  }
  // errno still comes from the stat of the target; only a missing file goes on to the directory
  // checks.
  if (errno != ENOENT) return std::strerror(errno);
  const std::string dir = directory_of(target);
  if (::stat(dir.c_str(), &st) != 0) return "the directory \"" + dir + "\": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "\"" + dir + "\" is not a directory";
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "the directory \"" + dir + "\" takes no new file: " + std::strerror(errno);
  return {};
}

}  // namespace frognet
