#include "programs/batch.h"
#include "programs/out_of_memory.h"
#include <cstdio>
#include <string>

#include "platform/cell_update_choice.h"

int main(int argc, char** argv) {
  // Tests run the program on either version of the cell update (app/cell_update_choice.h).
  const std::string refused = frognet::cell_update_from_environment();
  if (!refused.empty()) {
    std::fprintf(stderr, "frognet-batch: %s\n", refused.c_str());
    return 2;
  }
  return frognet::run_guarding_memory("frognet-batch", frognet::batch_main, argc, argv);
}
