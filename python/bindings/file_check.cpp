// The file checker for Python: what `frognet-batch --check` prints for a file's text, and
// the kind of file its tags say it is. Sweeps ask it before any run.

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "c_locale.h"
#include "io/file_check.h"

namespace py = pybind11;

namespace frognet::py_bind {

void bind_file_check(py::module_& m) {
  m.def(
      "check_text",
      [](const py::bytes& text, const std::string& name) {
        const FileCheck check = check_text(std::string(text));
        const char* kind = check.kind == FileKind::structure   ? "structure"
                           : check.kind == FileKind::parameter ? "parameter"
                                                               : "unknown";
        return std::make_pair(std::string(kind), check_report(name, check));
      },
      py::arg("text"), py::arg("name"), py::call_guard<CLocaleScope>(),
      "(kind, report): \"structure\", \"parameter\" or \"unknown\" (neither kind's tags), and "
      "the lines frognet-batch --check prints for the file under `name`.");
}

}  // namespace frognet::py_bind
