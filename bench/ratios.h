// What the benchmark programs share: a reporter that remembers each run's
// time per iteration, so a table of ratios can follow Google Benchmark's own,
// and the model-against-product run of the render and analysis benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Per benchmark name: the median of the repetitions where there are some,
// else the one run. CPU time (every thread of the process where the
// benchmark measures it so) or wall time.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  explicit TimesReporter(bool cpuTime) : cpuTime_(cpuTime) {}
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      const double time = cpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Iteration && !nanoseconds.count(name)) nanoseconds[name] = time;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") nanoseconds[name] = time;
    }
  }

 private:
  bool cpuTime_;
};

// Runs each job as "<job>/model" and "<job>/product" on a fresh Workload in
// the same run, then prints model, product and their ratio per job. A Job
// has `name`, and `model` and `product`, members of Workload to call.
template <typename Workload, typename Job, size_t N>
int RunModelAgainstProduct(int argc, char** argv, const Job (&jobs)[N], bool cpuTime) {
  for (const Job& job : jobs) {
    for (bool isModel : {true, false}) {
      std::string name = std::string(job.name) + (isModel ? "/model" : "/product");
      auto call = isModel ? job.model : job.product;
      benchmark::RegisterBenchmark(name.c_str(), [call](benchmark::State& state) {
        Workload work;
        for (auto _ : state) (work.*call)();
        // Every result the job left, in the workload and in what it points to.
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
      });
    }
  }
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter(cpuTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\n%-18s %12s %12s %8s   (native, %s time per call)\n", "job", "model", "product", "ratio",
         cpuTime ? "CPU" : "wall");
  for (const Job& job : jobs) {
    auto model = reporter.nanoseconds.find(std::string(job.name) + "/model");
    auto product = reporter.nanoseconds.find(std::string(job.name) + "/product");
    if (model == reporter.nanoseconds.end() || product == reporter.nanoseconds.end()) continue;
    printf("%-18s %9.2f us %9.2f us %7.2fx\n", job.name, model->second / 1000, product->second / 1000,
           model->second / product->second);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
