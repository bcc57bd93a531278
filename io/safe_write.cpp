#include "io/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace frognet {

namespace {

constexpr size_t BUFFER_BYTES = size_t{1} << 16;
const char* const TEMP_PREFIX = ".frognet-";
const char* const OLD_SUFFIX = ".old";

std::string reason(int err) { return std::strerror(err); }

// The hidden names of one target's temporary files start with this; the hash keeps them
// short whatever the length of the target's name.
std::string temp_stem(const std::string& target) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : name_of(target)) h = (h ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return std::string(TEMP_PREFIX) + hex + "-";
}

bool write_all(int fd, const char* data, size_t size, off_t* offset = nullptr) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = offset ? ::pwrite(fd, data + done, size - done, *offset + static_cast<off_t>(done))
                             : ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (offset) *offset += static_cast<off_t>(size);
  return true;
}

// Reads up to `size` bytes at `offset`; the count read, -1 on an error.
ssize_t read_at(int fd, char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Copies the first `size` bytes of `from` over the start of `to` and cuts `to` there.
bool copy_contents(int from, int to, off_t size) {
  std::vector<char> chunk(BUFFER_BYTES);
  off_t at = 0;
  while (at < size) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(chunk.size())));
    const ssize_t got = read_at(from, chunk.data(), want, at);
    if (got < 0) return false;
    if (static_cast<size_t>(got) != want) {
      errno = EIO;
      return false;
    }
    off_t write_at = at;
    if (!write_all(to, chunk.data(), want, &write_at)) return false;
    at = write_at;
  }
  return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

// Puts the first `size` bytes of `from` over `to` with as few system calls as it can, so
// that the time in which `to` holds part old and part new contents is as short as can be:
// the contents are mapped (read in whole first where they cannot be), then written by one
// pwrite (more only when the kernel takes less at once), then the file is cut to length.
bool overwrite(int from, int to, off_t size) {
  if (size == 0) return ::ftruncate(to, 0) == 0 && ::fsync(to) == 0;
  const size_t bytes = static_cast<size_t>(size);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, from, 0);
  std::vector<char> copy;
  const char* data = nullptr;
  if (mapped != MAP_FAILED) {
    data = static_cast<const char*>(mapped);
  } else {
    copy.resize(bytes);
    if (read_at(from, copy.data(), bytes, 0) != size) {
      if (errno == 0) errno = EIO;
      return false;
    }
    data = copy.data();
  }
  off_t at = 0;
  bool ok = write_all(to, data, bytes, &at) && ::ftruncate(to, size) == 0;
  const int err = errno;
  if (mapped != MAP_FAILED) ::munmap(mapped, bytes);
  if (!ok) {
    errno = err;
    return false;
  }
  return ::fsync(to) == 0;
}

// Holds back the signals that can be held (Ctrl-C, kill's SIGTERM, a closed terminal's
// SIGHUP) while a file is rewritten in place: one that comes meanwhile acts once the file
// is whole again. SIGKILL cannot be held; the README tells what it can leave.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t all;
    sigfillset(&all);
    held_ = ::pthread_sigmask(SIG_BLOCK, &all, &before_) == 0;
  }
  ~HeldSignals() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_{};
  bool held_ = false;
};

bool same_contents(int a, int b, off_t size) {
  std::vector<char> x(BUFFER_BYTES), y(BUFFER_BYTES);
  for (off_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(x.size())));
    if (read_at(a, x.data(), want, at) != static_cast<ssize_t>(want) ||
        read_at(b, y.data(), want, at) != static_cast<ssize_t>(want) ||
        std::memcmp(x.data(), y.data(), want) != 0)
      return false;
    at += static_cast<off_t>(want);
  }
  struct stat st {};
  return ::fstat(b, &st) == 0 && st.st_size == size;
}

// Removes the temporary files of `target` that nobody is writing: their lock can be taken.
// A copy kept by an in-place rewrite (".old") is left alone.
void remove_stray_temporaries(const std::string& dir, const std::string& stem) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const size_t temp_length = stem.size() + 6;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != temp_length || name.compare(0, stem.size(), stem) != 0) continue;
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

// Creates a locked temporary file "<dir>/<stem>XXXXXX<suffix>". The lock is taken before
// anything is written; a file removed between its creation and the lock (by another
// process's clean-up) is made again.
int create_locked(const std::string& dir, const std::string& stem, const char* suffix,
                  std::string* path) {
  const int suffix_length = static_cast<int>(std::strlen(suffix));
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = dir + "/" + stem + "XXXXXX" + suffix;
    const int fd = ::mkostemps(name.data(), suffix_length, O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(name.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      *path = name;
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

std::string temporary_directory() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string format_creation_error(const std::string& dir, int err) {
  return "cannot create a file in \"" + dir + "\": " + reason(err);
}

bool sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a directory; the rename stands there all the same.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

int standard_stream(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string p = prefix;
    if (path.size() <= p.size() || path.compare(0, p.size(), p) != 0 || path.size() > p.size() + 6)
      continue;
    int fd = 0;
    for (size_t i = p.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}


std::string follow_links(const std::string& path) {
  std::string p = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return p;
    const std::string link(buf.data(), static_cast<size_t>(n));
    p = link[0] == '/' ? link : directory_of(p) + "/" + link;
  }
  return p;  // a loop: opening it reports that
}

SafeWriter::~SafeWriter() { abort(); }

bool SafeWriter::fail(const std::string& why) {
  if (!failed_) {
    failed_ = true;
    error_ = why;
  }
  abort();
  return false;
}

bool SafeWriter::try_open(const std::string& path) {
  abort();
  path_ = path;
  failed_ = false;
  in_place_ = false;
  direct_ = false;
  error_.clear();
  buffer_.clear();
  if (path.empty()) return fail("no file name");
  if (standard_stream(path) >= 0) return open_direct();
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode)))
    return open_direct();
  target_ = follow_links(path);
  const std::string dir = directory_of(target_);
  const std::string stem = temp_stem(target_);

  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return fail(reason(errno));
  if (exists) {
    if (S_ISDIR(old.st_mode)) return fail(reason(EISDIR));
    if (!S_ISREG(old.st_mode)) return fail("not a regular file");
    // Effective ids, as an open for writing would use them.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(reason(errno));
  }

  remove_stray_temporaries(dir, stem);
  fd_ = create_locked(dir, stem, "", &temp_);
  if (fd_ < 0) {
    const int err = errno;
    // A directory that takes no new file: a file that may be written is rewritten in place.
    if (!exists || (err != EACCES && err != EPERM && err != EROFS))
      return fail(format_creation_error(dir, err));
    in_place_ = true;
    remove_stray_temporaries(temporary_directory(), stem);
    fd_ = create_locked(temporary_directory(), stem, "", &temp_);
    if (fd_ < 0) return fail(format_creation_error(temporary_directory(), errno));
  }
  if (exists && !in_place_) {
    struct stat fresh {};
    if (old.st_nlink > 1) in_place_ = true;
    // Owner and group first: changing them may clear set-id bits of the mode.
    else if (::fstat(fd_, &fresh) != 0 ||
             ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
              ::fchown(fd_, old.st_uid, old.st_gid) != 0))
      in_place_ = true;
    if (!in_place_ && ::fchmod(fd_, old.st_mode & 07777) != 0) in_place_ = true;
  } else if (!exists && ::fchmod(fd_, new_file_mode()) != 0) {
    return fail(reason(errno));
  }
  buffer_.reserve(BUFFER_BYTES);
  return true;
}

bool SafeWriter::flush_buffer() {
  if (buffer_.empty()) return true;
  if (!write_all(fd_, buffer_.data(), buffer_.size())) return fail(reason(errno));
  buffer_.clear();
  return true;
}

bool SafeWriter::try_write(std::string_view data) {
  if (failed_ || fd_ < 0) return false;
  if (buffer_.size() + data.size() > BUFFER_BYTES) {
    if (!flush_buffer()) return false;
    if (data.size() >= BUFFER_BYTES) {
      if (!write_all(fd_, data.data(), data.size())) return fail(reason(errno));
      return true;
    }
  }
  buffer_.append(data);
  return true;
}

// A device or a pipe (/dev/null, /dev/stdout, a FIFO) has nothing to replace: it takes the
// contents as they come. Opened without blocking, so that a FIFO nobody reads is said at once.
bool SafeWriter::open_direct() {
  direct_ = true;
  target_ = path_;
  // The program's own output goes on where it is, whatever it is (a file, a pipe).
  if (const int stream = standard_stream(path_); stream >= 0) {
    fd_ = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return fail(reason(errno));
    buffer_.reserve(BUFFER_BYTES);
    return true;
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return fail(errno == ENXIO ? "a FIFO that nobody reads" : reason(errno));
  if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) return fail(reason(errno));
  buffer_.reserve(BUFFER_BYTES);
  return true;
}

bool SafeWriter::try_commit() {
  if (failed_ || fd_ < 0) return false;
  if (!flush_buffer()) return false;
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(reason(errno));
    return true;
  }
  if (::fsync(fd_) != 0) return fail(reason(errno));
  const bool ok = in_place_ ? rewrite_in_place() : rename_into_place();
  if (!ok) return false;
  abort();  // closes what is left; the staging name is gone or removed
  return true;
}

bool SafeWriter::rename_into_place() {
  // The lock stays with a second descriptor until the rename, so that no clean-up takes
  // the file for a stray one; the close of the first still reports late write errors.
  lock_fd_ = ::dup(fd_);
  if (lock_fd_ < 0) return fail(reason(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(reason(errno));
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(reason(errno));
  temp_.clear();
  if (!sync_directory(directory_of(target_))) return fail(reason(errno));
  return true;
}

bool SafeWriter::rewrite_in_place() {
  const int file = ::open(target_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return fail(reason(errno));
  struct stat old {}, staged {};
  if (::fstat(file, &old) != 0 || ::fstat(fd_, &staged) != 0) {
    const int err = errno;
    ::close(file);
    return fail(reason(err));
  }
  if (!S_ISREG(old.st_mode)) {
    ::close(file);
    return fail("not a regular file");
  }
  // The old contents are kept first: beside the file, or where temporary files go.
  const std::string stem = temp_stem(target_);
  std::string kept;
  int copy = create_locked(directory_of(target_), stem, OLD_SUFFIX, &kept);
  if (copy < 0) copy = create_locked(temporary_directory(), stem, OLD_SUFFIX, &kept);
  if (copy < 0) {
    const int err = errno;
    ::close(file);
    return fail("cannot keep a copy of the old contents: " + reason(err));
  }
  (void)::fchmod(copy, old.st_mode & 0600);
  // The copy is whole and its name on disk before the file is touched.
  if (!copy_contents(file, copy, old.st_size) || !sync_directory(directory_of(kept))) {
    const int err = errno;
    ::close(copy);
    ::unlink(kept.c_str());
    ::close(file);
    return fail("cannot keep a copy of the old contents: " + reason(err));
  }
  // From here until the file is whole again (new, or old put back) and the copy is gone,
  // no signal that can be held ends the program.
  HeldSignals held;
  bool ok = overwrite(fd_, file, staged.st_size);
  int err = errno;
  if (ok && !same_contents(fd_, file, staged.st_size)) {
    ok = false;
    err = EIO;
  }
  bool restored = true;
  if (!ok) restored = copy_contents(copy, file, old.st_size) && same_contents(copy, file, old.st_size);
  const bool closed = ::close(file) == 0;
  if (ok && !closed) err = errno;
  ::close(copy);
  if (restored) ::unlink(kept.c_str());
  if (!restored) return fail(reason(err) + "; the old contents are kept in \"" + kept + "\"");
  if (!ok || !closed) return fail(reason(err) + " (the old contents were put back)");
  return true;
}

void SafeWriter::abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  buffer_.clear();
}

void SafeWriter::open(const std::string& path) {
  if (!try_open(path)) throw failure();
}

void SafeWriter::write(std::string_view data) {
  if (!try_write(data)) throw failure();
}

void SafeWriter::commit() {
  if (!try_commit()) throw failure();
}

FileError SafeWriter::failure() const {
  return FileError("cannot write", path_, error_.empty() ? "the file is not open" : error_);
}

bool write_file_if_writable(const std::string& path, std::string_view contents,
                            std::string* why) {
  SafeWriter w;
  const bool ok = w.try_open(path) && w.try_write(contents) && w.try_commit();
  if (!ok && why) *why = w.error();
  return ok;
}

void write_file_safely(const std::string& path, std::string_view contents) {
  std::string why;
  if (!write_file_if_writable(path, contents, &why)) throw FileError("cannot write", path, why);
}

}  // namespace frognet
