// How a file is written: replaced whole or not at all, keeping what makes it the same
// file, and never leaving temporary files behind.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "io/safe_write.h"
#include "support/batch_run.h"
#include "support/file_systems.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Follows symbolic links, so it describes the file a link points at. On failure the test is marked
// failed and a zeroed struct comes back.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Counts by prefix, so the kept ".old" copies of an in-place rewrite are counted as well as the
// staged contents.
int temporaries_in(const std::string& dir) { return testing::files_starting_with(dir, ".frognet-"); }

// Writes through write_file_safely: "" when written, else the reason of its FileError,
// whose path and message are checked.
std::string write_error(const std::string& path, std::string_view contents) {
  try {
    write_file_safely(path, contents);
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_EQ(std::string(e.what()), "cannot write \"" + path + "\": " + e.reason());
    EXPECT_FALSE(e.reason().empty()) << path;
    return e.reason();
  }
  return "";
}

// The hidden name a save of `target` uses for its temporary files, found by starting one.
std::string temp_stem_of(const std::string& target) {
  SafeWriter w;
  w.open(target);
  for (const auto& e : fs::directory_iterator(fs::path(target).parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".frognet-", 0) == 0) return name.substr(0, name.size() - 6);
  }
  ADD_FAILURE() << "no temporary file while writing";
  return "";
}

TEST(SafeWrite, ReplacesTheFileKeepingWhatMakesItTheSameFile) {
  const std::string dir = testing::fresh_dir("safe_write_identity");
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> prepare;
    bool same_inode;  // rewritten in place
  };
  const Case cases[] = {
      {"a new file", [](const std::string&) {}, false},
      {"a file of mode 0640", [](const std::string& p) { write_file(p, "old"); ::chmod(p.c_str(), 0640); },
       false},
      {"a file with a second hard link",
       [](const std::string& p) {
         write_file(p, "old");
         ::link(p.c_str(), (p + ".link").c_str());
       },
       true},
      {"a file of another user (mode 0640), saved by root",
       [root](const std::string& p) {
         write_file(p, "old");
         ::chmod(p.c_str(), 0640);
         if (root) {
           EXPECT_EQ(::chown(p.c_str(), 4321, 4322), 0);
         }
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir + "/f" + std::to_string(n++);
    c.prepare(path);
    const bool existed = fs::exists(path);
    struct stat before {};
    if (existed) before = stat_of(path);
    ASSERT_EQ(write_error(path, "new text"), "") << c.what;
    EXPECT_EQ(read_file(path), "new text") << c.what;
    const struct stat after = stat_of(path);
    if (existed) {
      EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
      EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
      EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
      EXPECT_EQ(after.st_ino == before.st_ino, c.same_inode) << c.what;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      EXPECT_EQ(after.st_mode & 07777, 0666 & ~mask) << c.what;
    }
    if (fs::exists(path + ".link")) {
      EXPECT_EQ(read_file(path + ".link"), "new text") << c.what;
    }
  }
  EXPECT_EQ(temporaries_in(dir), 0);
}

TEST(SafeWrite, ALinkKeepsPointingAtTheReplacedFile) {
  const std::string dir = testing::fresh_dir("safe_write_symlink");
  fs::create_directories(dir + "/real");
  write_file(dir + "/real/p.zub", "old");
  fs::create_symlink("real/p.zub", dir + "/link.zub");
  fs::create_symlink("real/new.zub", dir + "/dangling.zub");
  ASSERT_EQ(write_error(dir + "/link.zub", "through the link"), "");
  ASSERT_EQ(write_error(dir + "/dangling.zub", "made where it points"), "");
  EXPECT_TRUE(fs::is_symlink(dir + "/link.zub"));
  EXPECT_EQ(read_file(dir + "/real/p.zub"), "through the link");
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling.zub"));
  EXPECT_EQ(read_file(dir + "/real/new.zub"), "made where it points");
  EXPECT_EQ(temporaries_in(dir) + temporaries_in(dir + "/real"), 0);
}

TEST(SafeWrite, NameOf250CharactersIsSaved) {
  const std::string dir = testing::fresh_dir("safe_write_long_name");
  const std::string path = dir + "/" + std::string(246, 'n') + ".zub";
  ASSERT_EQ(write_error(path, "x"), "");
  ASSERT_EQ(write_error(path, "y"), "");
  EXPECT_EQ(read_file(path), "y");
}

TEST(SafeWrite, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  const std::string dir = testing::fresh_dir("safe_write_failures");
  fs::create_directories(dir + "/sub");
  write_file(dir + "/old.zub", "old text");
  testing::TinyFs full("safe_write_full", 64), read_only("safe_write_read_only", 64);
  if (full.ok()) {
    write_file(full.path("s.json"), "old text");
    full.fill();
  }
  if (read_only.ok()) {
    write_file(read_only.path("s.json"), "old text");
    ASSERT_TRUE(read_only.make_read_only());
  }
  struct Case {
    std::string path;
    const char* says;
    bool needs_root;
  };
  const Case cases[] = {
      {dir + "/no/such/dir/f.zub", "No such file or directory", false},
      {dir + "/sub", "Is a directory", false},
      {"", "no file name", false},
      {full.path("s.json"), "No space left on device", true},
      {read_only.path("s.json"), "Read-only file system", true},
  };
  const std::string big(200 * 1024, 'n');
  for (const Case& c : cases) {
    if (c.needs_root && !full.ok()) {
      std::cout << "skipped \"" << c.says << "\": " << full.why_not() << "\n";
      continue;
    }
    const std::string old = fs::is_regular_file(c.path) ? read_file(c.path) : "";
    // Both ways of writing fail alike: the FileError and the reason without exceptions.
    const std::string error = write_error(c.path, big);
    EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
    std::string quiet_error;
    EXPECT_FALSE(write_file_if_writable(c.path, big, &quiet_error)) << c.path;
    EXPECT_EQ(quiet_error, error);
    if (!old.empty()) {
      EXPECT_EQ(read_file(c.path), old) << c.path;
    }
    const std::string parent = fs::path(c.path).parent_path().string();
    if (fs::is_directory(parent)) {
      EXPECT_EQ(temporaries_in(parent), 0) << c.path;
    }
  }
}

// A file the user may write in a directory the user may not: rewritten in place.
TEST(SafeWrite, WritableFileInALockedDirectoryIsRewrittenInPlace) {
  const std::string dir = testing::fresh_dir("safe_write_locked_dir");
  const std::string path = dir + "/p.zub";
  write_file(path, "old text");
  ::chmod(path.c_str(), 0666);
  ::chmod(dir.c_str(), 0555);
  const ino_t inode = stat_of(path).st_ino;
  const std::string tmp = testing::fresh_dir("safe_write_locked_dir_tmp");
  ::chmod(tmp.c_str(), 01777);
  auto save = [&] {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    return write_error(path, "new text").empty() ? 0 : 1;
  };
  int status = 0;
  if (::geteuid() == 0) {
    fs::permissions(fs::path(dir).parent_path(), fs::perms::others_exec, fs::perm_options::add);
    status = testing::as_user(65534, save);
    ASSERT_NE(status, -1) << "cannot become user 65534";
  } else {
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string kept = old_tmp ? old_tmp : "";
    status = save();
    if (old_tmp) ::setenv("TMPDIR", kept.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(path), "new text");
  EXPECT_EQ(stat_of(path).st_ino, inode);
  EXPECT_EQ(temporaries_in(dir), 0);
  EXPECT_EQ(temporaries_in(tmp), 0) << "the staged contents and the kept copy are removed";
}

// The new contents are staged where temporary files go; the rewrite itself runs out of
// room, and the old contents go back.
// Another user's file that the user may write, in a directory open to all and in a sticky
// one (such as /tmp): no new file can take its owner, so it is rewritten in place.
TEST(SafeWrite, AnotherUsersWritableFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
  const std::string tmp = testing::fresh_dir("safe_write_other_user_tmp");
  ::chmod(tmp.c_str(), 01777);
  fs::permissions(fs::path(tmp).parent_path(), fs::perms::others_exec, fs::perm_options::add);
  for (const mode_t dir_mode : {mode_t{0777}, mode_t{01777}}) {
    const std::string dir = testing::fresh_dir("safe_write_other_user_" + std::to_string(dir_mode));
    ::chmod(dir.c_str(), dir_mode);
    const std::string path = dir + "/p.zub";
    write_file(path, "root's text");
    ::chmod(path.c_str(), 0666);
    const int status = testing::as_user(65534, [&] {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      return write_error(path, "new text").empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << std::oct << dir_mode;
    EXPECT_EQ(read_file(path), "new text");
    EXPECT_EQ(stat_of(path).st_uid, 0u) << std::oct << dir_mode;
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0666u);
    EXPECT_EQ(temporaries_in(dir), 0);
  }
  EXPECT_EQ(temporaries_in(tmp), 0);
}

TEST(SafeWrite, InPlaceRewriteThatFailsPutsTheOldContentsBack) {
  testing::TinyFs tiny("safe_write_in_place_full", 64);
  if (!tiny.ok()) GTEST_SKIP() << tiny.why_not();
  const std::string path = tiny.path("p.zub");
  const std::string old(8 * 1024, 'o');
  write_file(path, old);
  ::chmod(path.c_str(), 0666);
  tiny.fill();
  ::chmod(tiny.dir().c_str(), 0555);
  fs::permissions(fs::path(tiny.dir()).parent_path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string tmp = testing::fresh_dir("safe_write_in_place_full_tmp");
  ::chmod(tmp.c_str(), 01777);
  const int status = testing::as_user(65534, [&] {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::string error = write_error(path, std::string(100 * 1024, 'n'));
    if (error.empty()) return 1;
    if (error.find("No space left on device") == std::string::npos) return 2;
    if (error.find("put back") == std::string::npos) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: saved, 2 or 3: another reason given";
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(temporaries_in(tiny.dir()), 0);
  EXPECT_EQ(temporaries_in(tmp), 0);
}

// A file with a second hard link is rewritten in place, where a program ended in the middle
// would leave part old and part new contents. Ctrl-C, kill (SIGTERM) or a closed terminal
// coming at any moment of the commit leave the old file or the new one, whole: the signal
// acts once the file is whole again. A byte is sent just before the commit; the signal
// comes at moments spread over the commit's length, measured first.
TEST(SafeWrite, InPlaceRewriteEndedByASignalLeavesTheOldFileOrTheNewOne) {
  const std::string dir = testing::fresh_dir("safe_write_in_place_signal");
  const std::string path = dir + "/spikes.csv";
  const std::string old(24 << 20, 'o');
  const std::string fresh((16 << 20) + 7, 'n');
  // Forks a program that rewrites the file; the commit starts when `ready` is read.
  const auto rewrite = [&](int ready) {
    SafeWriter w;
    if (!w.try_open(path) || !w.try_write(fresh)) ::_exit(2);
    const char go = 'g';
    if (::write(ready, &go, 1) != 1) ::_exit(3);
    ::_exit(w.try_commit() ? 0 : 4);
  };
  const auto start = [&](pid_t* child) {
    write_file(path, old);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    *child = ::fork();
    if (*child == 0) {
      ::close(fds[0]);
      rewrite(fds[1]);
    }
    ::close(fds[1]);
    char go = 0;
    EXPECT_EQ(::read(fds[0], &go, 1), 1);
    ::close(fds[0]);
  };
  ::unlink((dir + "/second").c_str());
  write_file(path, old);
  ASSERT_EQ(::link(path.c_str(), (dir + "/second").c_str()), 0);
  pid_t child = 0;
  start(&child);
  const auto began = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const auto commit = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(read_file(path).size(), fresh.size());
  ASSERT_EQ(stat_of(path).st_ino, stat_of(dir + "/second").st_ino) << "not rewritten in place";

  const int tries = 24;
  int old_left = 0, new_left = 0;
  for (int i = 0; i < tries; ++i) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
      if (sig != SIGTERM && i % 4 != 0) continue;
      start(&child);
      std::this_thread::sleep_for(commit * i / tries);
      ::kill(child, sig);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const std::string now = read_file(path);
      ASSERT_TRUE(now == old || now == fresh)
          << "signal " << sig << " after " << i << "/" << tries << " of the commit left "
          << now.size() << " bytes, neither the old file nor the new one";
      (now == old ? old_left : new_left) += 1;
    }
  }
  std::cout << "[ in place ] commit of " << fresh.size() << " bytes over " << old.size()
            << ": " << std::chrono::duration<double, std::milli>(commit).count()
            << " ms; signals left the old file " << old_left << " times, the new one "
            << new_left << " times\n";
}

// A device or a pipe has nothing to replace: it takes the contents as they come.
TEST(SafeWrite, DevicesAndPipesAreWrittenAsTheyAre) {
  const std::string dir = testing::fresh_dir("safe_write_devices");
  EXPECT_EQ(write_error("/dev/null", "gone"), "");
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(write_error(fifo, "nobody reads"), "a FIFO that nobody reads");
  std::string error;
  std::string received;
  std::thread reader([&] { received = read_file(fifo); });
  // The reader opens its end first; until then there is nobody to write to.
  bool written = false;
  for (int attempt = 0; attempt < 500 && !written; ++attempt) {
    written = write_file_if_writable(fifo, "through the pipe", &error);
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(received, "through the pipe");
  EXPECT_EQ(temporaries_in(dir), 0);
  EXPECT_EQ(standard_stream("/dev/stdout"), 1);
  EXPECT_EQ(standard_stream("/proc/self/fd/12"), 12);
  EXPECT_EQ(standard_stream("/dev/fd/x"), -1);
  EXPECT_EQ(standard_stream("/dev/stdout2"), -1);
}

TEST(SafeWrite, StreamedFileAppearsOnlyWhenCommitted) {
  const std::string dir = testing::fresh_dir("safe_write_stream");
  const std::string path = dir + "/e.csv";
  write_file(path, "old table\n");
  {
    SafeWriter w;
    w.open(path);
    for (int i = 0; i < 100000; ++i) w.write("1,2,3,4\n");
    EXPECT_EQ(read_file(path), "old table\n");
    w.commit();
    EXPECT_FALSE(w.is_open());
  }
  EXPECT_EQ(read_file(path).size(), 800000u);
  {
    SafeWriter w;
    w.open(path);
    w.write("never seen\n");
  }  // not committed: thrown away
  EXPECT_EQ(read_file(path).size(), 800000u);
  EXPECT_EQ(temporaries_in(dir), 0);
}

// A streamed file that cannot be written throws where it fails (open, a write or the
// commit), naming the file; the old file stays and nothing else is left.
TEST(SafeWrite, StreamedFileThatCannotBeWrittenThrowsAndKeepsTheOldFile) {
  const std::string dir = testing::fresh_dir("safe_write_stream_fails");
  const std::string path = dir + "/e.csv";
  write_file(path, "old table\n");
  {
    SafeWriter w;
    try {
      w.open(dir + "/no/such/e.csv");
      ADD_FAILURE() << "opened in a missing directory";
    } catch (const FileError& e) {
      EXPECT_EQ(e.path(), dir + "/no/such/e.csv");
      EXPECT_NE(e.reason().find("No such file or directory"), std::string::npos) << e.what();
    }
  }
  // A file size limit makes a write or the commit fail part way, also for root.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path_told, why;
  {
    SafeWriter w;
    try {
      w.open(path);
      for (int i = 0; i < 100000; ++i) w.write("1,2,3,4\n");
      w.commit();
    } catch (const FileError& e) {
      path_told = e.path();
      why = e.reason();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(path_told, path);
  EXPECT_NE(why.find("File too large"), std::string::npos) << why;
  EXPECT_EQ(read_file(path), "old table\n");
  EXPECT_EQ(temporaries_in(dir), 0);
}

// What a crash leaves is removed by the next save of the same file, unless another process
// still writes it (its lock is held) or it is not a plain temporary file.
TEST(SafeWrite, StrayTemporaryFilesAreRemovedWhenNobodyHoldsThem) {
  const std::string dir = testing::fresh_dir("safe_write_strays");
  const std::string target = dir + "/s.json";
  const std::string stem = temp_stem_of(target);
  ASSERT_FALSE(stem.empty());
  write_file(dir + "/victim", "keep me");
  write_file(dir + "/" + stem + "crash1", "left by a crash");
  write_file(dir + "/" + stem + "crash2", "left by a crash");
  write_file(dir + "/" + stem + "held01", "being written");
  write_file(dir + "/" + stem + "kept01.old", "a copy kept by an in-place rewrite");
  write_file(dir + "/.frognet-00000000-other1", "another file's");
  fs::create_symlink(dir + "/victim", dir + "/" + stem + "link01");
  const int held = ::open((dir + "/" + stem + "held01").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_EQ(write_error(target, "{}"), "");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  const std::vector<std::string> expected = {".frognet-00000000-other1", stem + "held01",
                                             stem + "kept01.old", stem + "link01", "s.json",
                                             "victim"};
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_file(dir + "/victim"), "keep me");
  ::close(held);
  ASSERT_EQ(write_error(target, "{}"), "");
  EXPECT_FALSE(fs::exists(dir + "/" + stem + "held01")) << "its lock is free now";
}

}  // namespace
}  // namespace frognet
