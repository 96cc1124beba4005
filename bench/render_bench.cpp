// The effect against its model, with Google Benchmark: each job as
// "<job>/model" and "<job>/product" in the same run, then the ratios.
#include "bench/ratios.h"
#include "bench/workloads.h"

int main(int argc, char** argv) {
  return bench::RunModelAgainstProduct<bench::Workload>(argc, argv, bench::kJobs, /*cpuTime=*/false);
}
