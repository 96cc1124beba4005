// The effect against its model, with Google Benchmark: each job as
// "<job>/model" and "<job>/product" in the same run, then the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/workloads.h"

namespace {

// Remembers the time per call of every run so the ratios can follow the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const bench::Job& job : bench::kJobs) {
    for (bool isModel : {true, false}) {
      std::string name = std::string(job.name) + (isModel ? "/model" : "/product");
      auto call = isModel ? job.model : job.product;
      benchmark::RegisterBenchmark(name.c_str(), [call](benchmark::State& state) {
        bench::Workload work;
        for (auto _ : state) (work.*call)();
        benchmark::DoNotOptimize(work.sink);
        benchmark::DoNotOptimize(work.frame->image[12345]);
      });
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\n%-16s %12s %12s %8s   (native, time per call)\n", "job", "model", "product", "ratio");
  for (const bench::Job& job : bench::kJobs) {
    auto model = reporter.nanoseconds.find(std::string(job.name) + "/model");
    auto product = reporter.nanoseconds.find(std::string(job.name) + "/product");
    if (model == reporter.nanoseconds.end() || product == reporter.nanoseconds.end()) continue;
    printf("%-16s %9.2f us %9.2f us %7.2fx\n", job.name, model->second / 1000, product->second / 1000,
           model->second / product->second);
  }
  benchmark::Shutdown();
  return 0;
}
