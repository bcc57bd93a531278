#pragma once
// Small file systems and other users for tests of how files are written: a tmpfs of a few
// kilobytes fills up at once, a read-only one refuses every write. Both need root; the
// tests skip with the reason otherwise.

#include <functional>
#include <string>

namespace frognet::testing {

class TinyFs {
 public:
  // Mounts a tmpfs of `kilobytes` at a fresh directory; ok() tells whether it worked and
  // why_not() why not.
  TinyFs(const std::string& name, int kilobytes);
  ~TinyFs();
  TinyFs(const TinyFs&) = delete;
  TinyFs& operator=(const TinyFs&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Fills the file system up to its last byte (a file "filler").
  void fill();
  // Remounts it read-only.
  bool make_read_only();

 private:
  std::string dir_, why_not_;
  bool mounted_ = false;
};

// Runs `body` in a child process with the user and group ids `uid` (root only); its
// return value is the child's exit status, -1 when the ids could not be taken.
int as_user(unsigned uid, const std::function<int()>& body);

// Files in `dir` whose names start with `prefix`.
int files_starting_with(const std::string& dir, const std::string& prefix);

}  // namespace frognet::testing
