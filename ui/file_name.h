#pragma once
// File names typed on the screen. The screen's text is code page 437; the file system's
// names are UTF-8, so "café.zub" typed names the file "café.zub".

#include <string>

namespace frognet {

std::string file_name_from_screen(const std::string& typed);

}  // namespace frognet
