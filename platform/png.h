#pragma once
// Screenshots: the framebuffer as a 640 x 480 RGB PNG in the palette colours.

#include <string>

#include "display/screen.h"

namespace frognet {

// Writes `fb` to `path`. On failure returns false, sets `error` (when given) and leaves no
// file behind: an existing file at `path` stays as it was.
bool write_png(const std::string& path, const Framebuffer& fb, std::string* error);

}  // namespace frognet
