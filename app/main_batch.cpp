/*
 * Hands the command line to batch_main and returns its exit code.
 */
#include "app/batch.h"

int main(int argc, char** argv) { return frognet::batch_main(argc, argv); }
