/*
 * Runs the program through one shell command: it changes to the given directory, applies extra
 * environment variables, passes the arguments and sends both output streams to files there, which
 * are then read back into the result. The remaining helpers read and write whole files as bytes
 * and build paths.
 */
#include "support/batch_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace frognet::testing {

namespace fs = std::filesystem;

namespace {
// Single quotes keep everything literal except the quote itself, so each one closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string fresh_dir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("frognet_test_" + std::to_string(getpid())) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

std::string sample(const std::string& name) {
  return std::string(FROGNET_SOURCE_DIR) + "/data/" + name;
}

BatchResult run_batch(const std::vector<std::string>& args, const std::string& dir,
                      const std::vector<std::string>& env) {
  fs::create_directories(dir);
  std::string cmd = "cd " + quote(dir) + " && ";
  if (!env.empty()) {
    cmd += "env";
    for (const auto& e : env) cmd += ' ' + quote(e);
    cmd += ' ';
  }
  cmd += quote(FROGNET_BATCH);
  for (const auto& a : args) {
    cmd += ' ';
    cmd += quote(a);
  }
  // These redirections take effect after the cd, so `dir` has to be an absolute path.
  cmd += " >" + quote(dir + "/.out") + " 2>" + quote(dir + "/.err") + " </dev/null";
  int status = std::system(cmd.c_str());
  BatchResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(dir + "/.out");
  r.err = read_file(dir + "/.err");
  return r;
}

}  // namespace frognet::testing
