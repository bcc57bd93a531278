#include "ui/start_without_dialogs.h"

#include "ui/driver.h"

namespace frognet {

LoadFindings start_without_dialogs(Screen& scr, System& s, const std::string& struc_name,
                                   TextReader& struc, const std::string& param_name,
                                   TextReader& param, std::optional<int> seed,
                                   const LoadSinks& sinks) {
  open_and_cold_start(scr, s);
  const LoadFindings found = read_files(struc_name, struc, param_name, param, s, sinks);
  finish_start_up(scr, s);
  if (seed) {
    reset_with_seed(s, *seed);
    redraw_world(scr, s);
  }
  return found;
}

}  // namespace frognet
