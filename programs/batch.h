#pragma once
// frognet-batch: the program logic on the headless backend, for scripts and tests.

namespace frognet {
int batch_main(int argc, char** argv);
}
