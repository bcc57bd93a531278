#pragma once
// Screenshots: the framebuffer as a 640 x 480 RGB PNG in the palette colours.

#include <string>

#include "ui/screen.h"

namespace frognet {

// Writes `fb` to `path`. On failure a FileError ("cannot write "PATH": REASON"), and no file
// left behind: an existing file at `path` stays as it was.
void write_png(const std::string& path, const Framebuffer& fb);

// The first name `folder`frognet-shot-N.png (N = 1, 2, ...) that nothing has: no file, no
// folder and no link, a dangling one included, so that a screenshot never overwrites an
// earlier one nor goes where a link planted under the next name points. `folder` is ""
// for the working directory or ends in "/".
std::string first_free_shot_name(const std::string& folder);

}  // namespace frognet
