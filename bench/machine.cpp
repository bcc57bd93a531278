// The benchmarks' main, and what the figures were measured on, printed with every run: the
// processor's name and the instruction set the cell update chose.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model/compute.h"
#include "hwy/targets.h"

namespace frognet {
namespace {

// "model name" of /proc/cpuinfo, with the family and model numbers that tell processor
// generations apart where the name does not (a virtual machine may show only "AMD EPYC").
std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, name, family, model;
  auto value = [](const std::string& l) {
    const auto colon = l.find(':');
    return colon == std::string::npos ? std::string() : l.substr(l.find_first_not_of(" \t", colon + 1));
  };
  while (std::getline(cpuinfo, line) && (name.empty() || family.empty() || model.empty())) {
    if (line.rfind("model name", 0) == 0) name = value(line);
    else if (line.rfind("cpu family", 0) == 0) family = value(line);
    else if (line.rfind("model", 0) == 0 && line.find("name") == std::string::npos) model = value(line);
  }
  if (name.empty()) return "unknown";
  if (!family.empty() && !model.empty()) name += " (family " + family + ", model " + model + ")";
  return name;
}

// FROGNET_BENCH_TARGET=AVX2 (or SSE4, SSSE3, ...) runs the update on that instruction set
// where the processor has a wider one too, so that one machine gives the figures of each.
// False when this build and processor have no such instruction set.
bool choose_target() {
  const char* want = std::getenv("FROGNET_BENCH_TARGET");
  if (!want || !*want) return true;
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if (std::string(hwy::TargetName(target)) == want) {
      hwy::SetSupportedTargetsForTest(target);
      return true;
    }
  }
  std::fprintf(stderr, "FROGNET_BENCH_TARGET=%s: no instruction set of this build and processor\n",
               want);
  return false;
}

}  // namespace
}  // namespace frognet

int main(int argc, char** argv) {
  if (!frognet::choose_target()) return 2;
  benchmark::AddCustomContext("processor", frognet::processor_name());
  benchmark::AddCustomContext("instruction set", frognet::compute_target());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
