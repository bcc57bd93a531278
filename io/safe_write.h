#pragma once
// Writing a file so that nothing is lost: the one way every output of the programs is
// written (parameter saves, state dumps, screenshots, exports).
//
// The new contents go to a temporary file beside the target, created exclusively (mkstemp)
// under a short hidden name, ".frognet-HHHHHHHH-XXXXXX", where HHHHHHHH is a hash of the
// target's name. The temporary file is locked (flock) as long as it is written. Every
// write, the fsync and the close are checked; then the temporary file is renamed over the
// target and the directory is synced. A symbolic link is followed: the file it names is
// replaced and the link stays.
//
// Which path is taken when, and what a crash can leave on each:
//  - Rename (the usual case: a new file, or an existing one with one link whose owner and
//    group the temporary file can take). The target's mode, owner and group are given to
//    the temporary file first. A crash leaves the old file or the new one, whole, and at
//    most a temporary file; the next save of the same target removes temporary files whose
//    lock it can take, never one that another process is still writing.
//  - In place (an existing file with several hard links, an owner or group that cannot be
//    given to a new file, or a directory that takes no new file while the file itself may
//    be written): the file keeps its inode, so links, owner, group and mode stay. The new
//    contents are staged in a temporary file (beside the target, or in $TMPDIR when the
//    directory takes no new file), the old contents are copied to
//    ".frognet-HHHHHHHH-XXXXXX.old" (likewise beside it or in $TMPDIR), then the file is
//    rewritten, truncated, synced, read back and compared; on any failure the old
//    contents are put back. The rewrite is one write of the whole staged contents (mapped)
//    and one truncate, with every signal that can be held held until the file is whole
//    again, so only SIGKILL or a crash in that instant leaves the file half rewritten;
//    the ".old" copy then holds the old contents whole and is never removed
//    automatically.
//
// On any failure the target is as it was, no temporary file stays, and a FileError says
// "cannot write "PATH": REASON". The web page, built without exceptions, takes the variants
// that return false with the reason instead (write_file_if_writable, SafeWriter::try_*).
//
// A character device or a FIFO (/dev/null, a named pipe) has nothing to be replaced: it is
// written directly, and a FIFO that nobody reads is refused at once. /dev/stdout (and
// /dev/stderr, /dev/fd/N) is the program's own output: written through that descriptor,
// so that output redirected to a file goes on in it rather than replacing it.

#include <string>
#include <string_view>

#include "model/error.h"

namespace frognet {

// Writes `contents` as the whole new contents of `path`; FileError when it cannot.
void write_file_safely(const std::string& path, std::string_view contents);
// The same without exceptions: false with the reason in `why`.
bool write_file_if_writable(const std::string& path, std::string_view contents,
                            std::string* why = nullptr);

// A file written piece by piece (an export during a run) and put in place by commit().
// Until then the target is untouched; abort() or the destructor throws the new contents
// away.
class SafeWriter {
 public:
  SafeWriter() = default;
  ~SafeWriter();
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // Starts the replacement of `path`; FileError when it cannot be written.
  void open(const std::string& path);
  // Buffered; FileError once anything has failed (the new contents are then gone).
  void write(std::string_view data);
  void commit();
  void abort();

  // The same without exceptions: false once anything has failed, the reason in error().
  bool try_open(const std::string& path);
  bool try_write(std::string_view data);
  bool try_commit();

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  FileError failure() const;
  bool fail(const std::string& why);
  bool flush_buffer();
  bool open_direct();
  bool rename_into_place();
  bool rewrite_in_place();

  std::string path_;    // as given
  std::string target_;  // after following links
  std::string temp_;    // the staging file
  int fd_ = -1;
  int lock_fd_ = -1;  // keeps the lock on the staging file while its name is in use
  bool in_place_ = false;
  bool direct_ = false;  // a device or a pipe, written as it is
  bool failed_ = false;
  std::string buffer_;
  std::string error_;
};

// 1 for "/dev/stdout", 2 for "/dev/stderr", N for "/dev/fd/N" and "/proc/self/fd/N": the
// program's own open files, written where they stand; -1 for any other name.
int standard_stream(const std::string& path);

// The file a path names once symbolic links are followed (it may not exist yet).
std::string follow_links(const std::string& path);
// "dir/name" -> "dir" ("." without a directory), and -> "name".
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);

}  // namespace frognet
