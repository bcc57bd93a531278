/*
 * Gives file-writing tests a mounted tmpfs that can be filled or made read-only, a child process
 * under another user id, and a count of files by prefix. Check ok() before fill(), which without
 * the mount would write to the file system beneath.
 */
#include "support/file_systems.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/batch_run.h"

namespace frognet::testing {

TinyFs::TinyFs(const std::string& name, int kilobytes) : dir_(fresh_dir(name)) {
  if (::geteuid() != 0) {
    why_not_ = "needs root to mount a small file system";
    return;
  }
  const std::string options = "size=" + std::to_string(kilobytes) + "k";
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_not_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

TinyFs::~TinyFs() {
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

void TinyFs::fill() {
  const int fd = ::open(path("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  std::vector<char> block(4096, 'f');
  // Blocks of 4096 bytes go in until one falls short, then 2048 and so on down to 1, which uses up
  // the smaller gaps.
  for (size_t size = block.size(); size > 0; size /= 2)
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
}

bool TinyFs::make_read_only() {
  return mounted_ &&
         ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

int as_user(unsigned uid, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The user id goes last, because changing the groups needs the rights it gives up.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(255);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  // 255 stands for a failed change of ids, so a body must not return it as a result of its own.
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

int files_starting_with(const std::string& dir, const std::string& prefix) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

}  // namespace frognet::testing
