/*
 * Runs the batch program as a child process in a given directory and reports how it ended. The
 * child sends its output to files and then becomes the program, while the parent polls, sends the
 * requested signal and enforces the time limit. The files are read back only once the child has
 * been reaped.
 */
#include "support/batch_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/batch_run.h"

namespace frognet::testing {

ProcessResult run_batch_process(const BatchProcess& p) {
  std::filesystem::create_directories(p.dir);
  const std::string out = p.stdout_path.empty() ? p.dir + "/.out" : p.stdout_path;
  const std::string err = p.dir + "/.err";
  std::vector<std::string> argv_text = {FROGNET_BATCH};
  argv_text.insert(argv_text.end(), p.args.begin(), p.args.end());
  // These pointers lead into the strings of argv_text, which must not change or go away before
  // execv.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 126 means the setup failed before the program started, 127 that execv itself
    // failed.
    if (::chdir(p.dir.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (p.memory_limit_mb > 0) {
      // Megabytes become bytes by the shift: 64 gives 67108864.
      const rlimit lim = {static_cast<rlim_t>(p.memory_limit_mb) << 20,
                          static_cast<rlim_t>(p.memory_limit_mb) << 20};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProcessResult r;
  if (pid < 0) return r;
  // With signal 0 this starts out true, so the loop sends none.
  bool signalled = p.signal == 0;
  int status = 0;
  rusage usage {};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
    if (!signalled && ms >= p.signal_after_ms && (!p.signal_when || p.signal_when())) {
      ::kill(pid, p.signal);
      signalled = true;
    }
    // The loop goes on after the kill, so that wait4 still collects the status and usage.
    if (ms > p.time_limit_ms && !r.timed_out) {
      ::kill(pid, SIGKILL);
      r.timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.killed_by = WTERMSIG(status);
  r.peak_kb = usage.ru_maxrss;
  if (p.stdout_path.empty()) r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

}  // namespace frognet::testing
