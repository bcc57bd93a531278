#include "programs/batch.h"
#include "programs/out_of_memory.h"

int main(int argc, char** argv) {
  return frognet::run_guarding_memory("frognet-batch", frognet::batch_main, argc, argv);
}
