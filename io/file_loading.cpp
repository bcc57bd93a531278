#include "io/file_loading.h"

#include <cstdio>
#include <utility>

#include "io/console.h"
#include "model/random.h"
#include "model/reset.h"
#include "io/file_check.h"
#include "io/param_file.h"
#include "io/struc_file.h"
#include "io/sha256.h"
#include "model/error.h"

namespace frognet {

namespace {

// The readers' alerts as message lines for a sink; no echo and no key waits.
class SinkConsole : public MessageLineConsole {
 public:
  SinkConsole(const ReaderMessageSink& sink, std::string file)
      : sink_(sink), file_(std::move(file)) {}
  ~SinkConsole() override { end_line(); }
  // Not shown one by one: the notice names the file checker that lists them.
  void passed_over(int, const std::string&) override { ++passed_; }
  bool hears_passed_over() const override { return true; }
  // What the file checker would list for the file: these notes and the messages.
  int findings() {
    end_line();
    return passed_ + messages_;
  }

 private:
  void message_line(const std::string& line) override {
    if (sink_) sink_(file_, line);
    ++messages_;
  }
  const ReaderMessageSink& sink_;
  std::string file_;
  int messages_ = 0, passed_ = 0;
};

// The notice for a file the reader passed something over in, and a line more when the
// file holds the other kind's tags.
int notice_findings(SinkConsole& con, const LoadSinks& sinks, const std::string& name,
                    const TextReader& in, FileKind expected) {
  const FileKind kind = guess_file_kind(in.text());
  if (kind != FileKind::unknown && kind != expected && sinks.message)
    sinks.message(name, format("this looks like a %s, not a %s (--struc and --param "
                               "swapped?)", kind_name(kind), kind_name(expected)));
  const int n = con.findings();
  if (n > 0 && sinks.notice) sinks.notice(name, findings_notice_text(name, n));
  return n;
}

}  // namespace

LoadFindings read_files(const std::string& struc_name, TextReader& struc,
                        const std::string& param_name, TextReader& param, System& s,
                        const LoadSinks& sinks) {
  LoadFindings found;
  {
    SinkConsole con(sinks.message, struc_name);
    read_structure(struc, s, con);
    found.structure = notice_findings(con, sinks, struc_name, struc, FileKind::structure);
  }
  {
    SinkConsole con(sinks.message, param_name);
    read_params(param, s.params, con);
    found.parameters = notice_findings(con, sinks, param_name, param, FileKind::parameter);
  }
  return found;
}

std::string read_input_file(const std::string& kind, const std::string& path) {
  return TextReader::read_regular_file(path, TextReader::MAX_FILE_BYTES, kind);
}

void read_both_files(const std::string& struc, const std::string& param, TextReader* struc_text,
                     TextReader* param_text, std::string* struc_sha256,
                     std::string* param_sha256) {
  std::string s = read_input_file("structure file", struc);
  std::string p = read_input_file("parameter file", param);
  if (struc_sha256) *struc_sha256 = sha256_of_text(s);
  if (param_sha256) *param_sha256 = sha256_of_text(p);
  *struc_text = TextReader(std::move(s));
  *param_text = TextReader(std::move(p));
}

LoadSinks stderr_sinks(const std::string& program) {
  // Messages and notices alike: "frognet-batch: p.zub: 3 lines passed over (...)".
  const ReaderMessageSink say = [program](const std::string& file, const std::string& line) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), file.c_str(), line.c_str());
  };
  return {say, say};
}

LoadFindings load_files(const std::string& program, const std::string& struc,
                        const std::string& param, System& s) {
  TextReader struc_text, param_text;
  read_both_files(struc, param, &struc_text, &param_text);
  return read_files(struc, struc_text, param, param_text, s, stderr_sinks(program));
}

LoadFindings start_from_files(System& s, const std::string& struc_name, TextReader& struc,
                              const std::string& param_name, TextReader& param,
                              std::optional<int> seed, const LoadSinks& sinks) {
  cold_start(s.params, s.net);
  const LoadFindings found = read_files(struc_name, struc, param_name, param, s, sinks);
  reset(s);
  hl_factors(s.params);
  setEqu(s.net);
  if (seed) reset_with_seed(s, *seed);
  return found;
}

}  // namespace frognet
