#pragma once
// The file checker: reads a structure or parameter file with the program's own readers and
// lists, line by line, everything they passed over or read only in part, together with the
// messages they give. What `frognet-batch --check` prints, and what the Python module asks.

#include <string>
#include <vector>

namespace frognet {

enum class FileKind { unknown, structure, parameter };
const char* kind_name(FileKind kind);  // "structure file", "parameter file", "unknown file"

struct Finding {
  int line;  // from 1; 0 for the file as a whole
  std::string what;
};

struct FileCheck {
  FileKind kind = FileKind::unknown;  // the kind the file was read as
  FileKind looks_like = FileKind::unknown;  // the kind its tags belong to
  std::vector<Finding> findings;  // in line order, those about the whole file last
};

// The kind whose tags stand at the starts of the text's lines (more of one kind's own
// tags than of the other's), or unknown when neither kind's tags are there.
FileKind guess_file_kind(const std::string& text);

// Reads `text` as `kind` (as its tags say when unknown) on a fresh system.
FileCheck check_text(const std::string& text, FileKind kind = FileKind::unknown);
// The same for a file. Throws FileError ("cannot read "PATH": reason") when it cannot be
// read.
FileCheck check_file(const std::string& path, FileKind kind = FileKind::unknown);

// The findings, one per line: "NAME:LINE: what" ("NAME: what" for the whole file).
std::string format_findings(const std::string& name, const FileCheck& check);
// What `frognet-batch --check` prints for the file: "NAME: KIND, N findings" (or "nothing
// passed over"; KIND is "no structure or parameter file" when neither kind's tags are
// there), then the findings.
std::string check_report(const std::string& name, const FileCheck& check);
// The one line a run prints for a file that had findings:
// "NAME: 3 lines passed over (frognet-batch --check NAME)".
std::string findings_notice(const std::string& name, int count);
// The same notice without the leading file name: "3 lines passed over (...)".
std::string findings_notice_text(const std::string& name, int count);

}  // namespace frognet
