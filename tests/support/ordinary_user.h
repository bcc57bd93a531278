#pragma once
// File permissions checked as for an ordinary user, also when the tests run as root: while
// the object lives, the file system uid is that of "nobody", which takes away root's right
// to override permissions. Files the code under test must read need to be readable by all.

#include <sys/fsuid.h>
#include <unistd.h>

namespace frognet::testing {

class AsOrdinaryUser {
 public:
  AsOrdinaryUser() : root_(::geteuid() == 0) {
    if (root_) ::setfsuid(kNobody);
  }
  ~AsOrdinaryUser() {
    if (root_) ::setfsuid(0);
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  bool root_;
};

}  // namespace frognet::testing
