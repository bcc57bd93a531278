#include "app/file_loading.h"

#include <cstdio>

#include "core/console.h"
#include "files/file_check.h"
#include "files/param_file.h"
#include "files/struc_file.h"
#include "files/text_reader.h"

namespace frognet {

namespace {

// Readers' messages on standard error; no echo and no key waits.
class StderrConsole : public MessageLineConsole {
 public:
  StderrConsole(std::string program, std::string file)
      : program_(std::move(program)), file_(std::move(file)) {}
  ~StderrConsole() override { end_line(); }
  // Not shown one by one: the run names the file checker that lists them.
  void passed_over(int, const std::string&) override { ++passed_; }
  bool hears_passed_over() const override { return true; }
  // What the file checker would list for the file: these notes and the messages.
  int findings() {
    end_line();
    return passed_ + messages_;
  }

 private:
  void message_line(const std::string& line) override {
    std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), file_.c_str(), line.c_str());
    ++messages_;
  }
  std::string program_, file_;
  int messages_ = 0, passed_ = 0;
};

// One line for a file the reader passed something over in, naming the checker, and one
// more when the file holds the other kind's tags.
int notice_findings(StderrConsole& con, const std::string& program, const std::string& path,
                    const TextReader& in, FileKind expected) {
  const FileKind kind = guess_file_kind(in.text());
  if (kind != FileKind::unknown && kind != expected)
    std::fprintf(stderr, "%s: %s: this looks like a %s, not a %s (--struc and --param "
                 "swapped?)\n", program.c_str(), path.c_str(), kind_name(kind),
                 kind_name(expected));
  const int n = con.findings();
  if (n > 0) std::fprintf(stderr, "%s\n", findings_notice(path, n).c_str());
  return n;
}

}  // namespace

bool load_files(const std::string& program, const std::string& struc, const std::string& param,
                System& s, LoadFindings* found, std::string* error) {
  TextReader struc_text, param_text;
  std::string why;
  if (!TextReader::load_file(struc, &struc_text, &why)) {
    *error = format("cannot open structure file \"%s\": %s", struc.c_str(), why.c_str());
    return false;
  }
  if (!TextReader::load_file(param, &param_text, &why)) {
    *error = format("cannot open parameter file \"%s\": %s", param.c_str(), why.c_str());
    return false;
  }
  {
    StderrConsole con(program, struc);
    read_structure(struc_text, s, con);
    found->structure = notice_findings(con, program, struc, struc_text, FileKind::structure);
  }
  {
    StderrConsole con(program, param);
    read_params(param_text, s.params, con);
    found->parameters = notice_findings(con, program, param, param_text, FileKind::parameter);
  }
  return true;
}

}  // namespace frognet
