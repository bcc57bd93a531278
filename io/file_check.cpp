/*
 * Finds what the program's own readers pass over by running them on a scratch system, with a
 * console that records findings instead of showing them. check_text and check_file each hand a
 * reader to check_reader, which settles the kind from the caller or the tags, reads, and sorts the
 * findings. The formatting functions turn that result, or a bare count, into text.
 */
#include "io/file_check.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "io/console.h"
#include "model/reset.h"
#include "model/state.h"
#include "io/param_file.h"
#include "io/reader_findings.h"
#include "io/struc_file.h"
#include "io/text_reader.h"
#include "model/error.h"

namespace frognet {

namespace {

// Keeps the readers' messages and notes as findings at the line the reader stands on.
class FindingConsole : public MessageLineConsole {
 public:
  FindingConsole(const TextReader& in, std::vector<Finding>& out) : in_(in), out_(out) {}
  // A message still lacking its line end is flushed here, because in the base destructor a call to
  // message_line would no longer reach this class.
  ~FindingConsole() override { end_line(); }
  void passed_over(int line, const std::string& what) override { out_.push_back({line, what}); }
  bool hears_passed_over() const override { return true; }
  void note(int line, const std::string& what) override { out_.push_back({line, what}); }

 private:
  // The line is taken when the message begins, since the reader may have moved on by the time the
  // message is complete.
  void line_begins() override { message_line_ = in_.line(); }
  void message_line(const std::string& line) override { out_.push_back({message_line_, line}); }
  const TextReader& in_;
  std::vector<Finding>& out_;
  int message_line_ = 0;
};

bool starts_with_tag(const std::string& line, std::span<const char* const> tags) {
  // The whole tag must equal the line's first 14 characters, so a line cut short within its tag
  // does not match, while text after the tag is ignored.
  for (const char* tag : tags)
    if (line.compare(0, 14, tag) == 0) return true;
  return false;
}

}  // namespace

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::structure: return "structure file";
    case FileKind::parameter: return "parameter file";
    default: return "unknown file";
  }
}

namespace {

// The kind of a text as the reader holds it (byte order mark skipped, CR LF as LF).
FileKind kind_of(const std::string& text) {
  int structure = 0, parameter = 0;
  size_t start = 0;
  while (start < text.size()) {
    // Carriage returns end lines here too: a file with old Mac line ends still shows its kind.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, std::min<size_t>(end - start, 14));
    const bool s = starts_with_tag(line, structure_tags());
    const bool p = starts_with_tag(line, parameter_tags());
    if (s != p) ++(s ? structure : parameter);  // ">stop" and ">end." belong to both
    start = end + 1;
  }
  // On a tie, structure wins if it has tags of its own: 2 against 2 gives structure. A text
  // holding only ">end." counts 0 against 0 and is unknown.
  if (structure == parameter) return structure > 0 ? FileKind::structure : FileKind::unknown;
  return structure > parameter ? FileKind::structure : FileKind::parameter;
}

FileCheck check_reader(TextReader& in, FileKind kind) {
  FileCheck check;
  check.looks_like = kind_of(in.text());
  check.kind = kind == FileKind::unknown ? check.looks_like : kind;
  {
    // The inner block ends the console's life before the sort, so a finding its destructor adds is
    // sorted with the others.
    FindingConsole con(in, check.findings);
    if (check.kind == FileKind::unknown) {
      // No reader runs in this branch, so the oddities of the text, which read_params notes for
      // itself, are noted here.
      note_text_oddities(con, in);
      con.passed_over(0, "no structure file or parameter file section at all: nothing "
                         "would be read");
    } else {
      auto s = std::make_unique<System>();
      cold_start(s->params, s->net);
      if (check.kind == FileKind::structure)
        read_structure(in, *s, con);
      else
        read_params(in, s->params, con);
    }
  }
  // Stable, so findings on the same line stay in the order they were reported.
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [](const Finding& x, const Finding& y) {
                     // Those about the whole file come after those about a line.
                     return (x.line == 0 ? INT_MAX : x.line) < (y.line == 0 ? INT_MAX : y.line);
                   });
  return check;
}

}  // namespace

// Goes through a TextReader so that the guess sees the same form of the text as check_reader does.
FileKind guess_file_kind(const std::string& text) { return kind_of(TextReader(text).text()); }

FileCheck check_text(const std::string& text, FileKind kind) {
  TextReader in(text);
  return check_reader(in, kind);
}

FileCheck check_file(const std::string& path, FileKind kind) {
  TextReader in;
  try {
    in = TextReader::load_file(path);
  } catch (const FileError& e) {
    throw FileError("cannot read", path, e.reason());
  }
  return check_reader(in, kind);
}

std::string format_findings(const std::string& name, const FileCheck& check) {
  std::string out;
  for (const Finding& f : check.findings) {
    if (f.line > 0)
      out += format("%s:%d: %s\n", name.c_str(), f.line, f.what.c_str());
    else
      out += format("%s: %s\n", name.c_str(), f.what.c_str());
  }
  return out;
}

std::string check_report(const std::string& name, const FileCheck& check) {
  const size_t n = check.findings.size();
  // One finding in p.zub read as parameters gives "p.zub: parameter file, 1 finding", then its
  // line. The inner format's temporary string lives until the outer call has used its c_str().
  return format("%s: %s, %s\n", name.c_str(),
                check.kind == FileKind::unknown ? "no structure or parameter file"
                                                : kind_name(check.kind),
                n == 0 ? "nothing passed over"
                       : format("%zu finding%s", n, n == 1 ? "" : "s").c_str()) +
         format_findings(name, check);
}

std::string findings_notice_text(const std::string& name, int count) {
  return format("%d %s passed over (frognet-batch --check %s)", count,
                count == 1 ? "line" : "lines", name.c_str());
}

std::string findings_notice(const std::string& name, int count) {
  return name + ": " + findings_notice_text(name, count);
}

}  // namespace frognet
