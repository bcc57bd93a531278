#pragma once
// Replacing a file so that a failure never costs the old one.

#include <string>

namespace frognet {

// Writes `text` to a new file beside `path` (every write, the flush to disk and the close
// checked) and renames it over `path`. An existing file keeps its permissions, and one that
// may not be written, or is no regular file, is refused as opening it for writing would be.
// False on any failure; `path` is then untouched and no temporary file is left.
bool replace_file(const std::string& path, const std::string& text);

}  // namespace frognet
