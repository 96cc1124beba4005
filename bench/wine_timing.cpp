// The effect against its model in the 32-bit Windows build, timed with the
// steady clock (Google Benchmark is not built for mingw here). Each job runs
// model and product alternately in rounds and reports the best round.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/workloads.h"

namespace {

double BestNanosecondsPerCall(bench::Workload& work, void (bench::Workload::*call)(), int calls) {
  double best = 1e300;
  for (int round = 0; round < 7; round++) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; i++) (work.*call)();
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() / calls < best) best = elapsed.count() / calls;
  }
  return best;
}

}  // namespace

int main() {
  // Set by bench/run-wine-bench.sh when Wine runs in a software-emulated
  // machine: there the two codes slow down by different factors, so their
  // ratio would mislead and is left out.
  const char* emulated = getenv("VORTAFEN_BENCH_EMULATED");
  const bool showRatio = emulated == nullptr || *emulated == '\0';
  printf("%-16s %12s %12s %8s   (vortafen.dll's code, i686 SSE2, time per call)\n", "job", "model", "product",
         showRatio ? "ratio" : "");
  if (!showRatio)
    printf("timed under software emulation: not comparable with native timings, so no ratio is shown\n");
  for (const bench::Job& job : bench::kJobs) {
    bench::Workload work;
    const int calls = 400;
    double model = BestNanosecondsPerCall(work, job.model, calls);
    double product = BestNanosecondsPerCall(work, job.product, calls);
    if (showRatio)
      printf("%-16s %9.2f us %9.2f us %7.2fx\n", job.name, model / 1000, product / 1000, model / product);
    else
      printf("%-16s %9.2f us %9.2f us\n", job.name, model / 1000, product / 1000);
  }
  return 0;
}
