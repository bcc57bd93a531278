/*
 * Opens the screen first, fills the system from the two readers and redraws the world from it; the
 * load's findings are returned only after that drawing.
 */
#include "ui/start_without_dialogs.h"

#include "ui/driver.h"

namespace frognet {

LoadFindings start_without_dialogs(Screen& scr, System& s, const std::string& struc_name,
                                   TextReader& struc, const std::string& param_name,
                                   TextReader& param, std::optional<int> seed,
                                   const LoadSinks& sinks) {
  open_screen(scr);
  const LoadFindings found = start_from_files(s, struc_name, struc, param_name, param, seed, sinks);
  redraw_world(scr, s);
  return found;
}

}  // namespace frognet
