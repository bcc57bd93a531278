#pragma once
// Checking the files a run will write before it starts, so that a run never ends in an
// output it cannot write, nor writes over one of its own inputs.

#include <sys/types.h>

#include <string>

namespace frognet {

// What a path names, compared by device and inode after following links: the file itself
// when it exists, otherwise its directory and the name in it.
struct FileIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // empty when the file exists
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identity_of(const std::string& path);
bool same_file(const std::string& a, const std::string& b);

// Why `path` cannot take an output (a directory, a block device or socket, a directory that
// does not exist or takes no new file, a file that may not be written); empty when it can.
// A character device or a FIFO can: it is written as it is.
std::string output_problem(const std::string& path);

}  // namespace frognet
