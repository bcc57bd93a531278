#include "platform/cell_update_choice.h"

#include <cstdint>
#include <cstdlib>

#include "hwy/targets.h"

namespace frognet {

bool choose_cell_update(const std::string& version) {
  if (version == "vector") {
    hwy::SetSupportedTargetsForTest(0);  // back to what the processor offers
    return true;
  }
  if (version != "step-by-step") return false;
  // compute() built without vectors (Highway's emulated or scalar target) is the
  // step-by-step version; every build has one of the two as its last resort.
  hwy::SetSupportedTargetsForTest(0);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if (target == HWY_SCALAR || target == HWY_EMU128) {
      hwy::SetSupportedTargetsForTest(target);
      return true;
    }
  }
  return false;
}

std::string cell_update_from_environment() {
  const char* version = std::getenv("FROGNET_CELL_UPDATE");
  if (version == nullptr || *version == '\0' || choose_cell_update(version)) return "";
  if (std::string(version) == "step-by-step")
    return "FROGNET_CELL_UPDATE=step-by-step: this build has no step-by-step cell update to "
           "choose (its compiler flags leave out every target without vectors)";
  return std::string("FROGNET_CELL_UPDATE=") + version +
         ": the cell update is \"vector\" or \"step-by-step\"";
}

}  // namespace frognet
