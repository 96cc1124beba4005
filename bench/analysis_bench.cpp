// The analysis against its first form (tests/host/analysis_model.*), with
// Google Benchmark: each job as "<job>/model" and "<job>/product" in the same
// run, then the ratios. The windows are noise and tones at levels that put
// the bins all over the 255 steps, as music does.
#include "bench/ratios.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/analysis.h"
#include "host/analysis_tables.h"
#include "tests/host/analysis_model.h"

namespace {

constexpr int kWindows = 16;

struct Workload {
  SignalAnalyzer analyzer;
  std::vector<float> windows;        // kWindows windows of kFftSize samples
  std::vector<double> powers;        // kWindows spectra of kSpectreBins powers
  double re[kFftSize], im[kFftSize];
  FrameSignals signals = {};
  int next = 0;
  unsigned sink = 0;

  Workload() : windows(kWindows * kFftSize), powers(kWindows * kSpectreBins) {
    CreateAnalyzer(&analyzer);
    uint32_t seed = 2463534242u;
    for (int w = 0; w < kWindows; w++) {
      const double level = 1.0 / (1 << (w % 8));
      for (int i = 0; i < kFftSize; i++) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.2;
        const double tone = kCosineTable[(i * (3 + 7 * w)) & (kFftSize - 1)] * 0.5 +
                            kCosineTable[(i * (40 + w)) & (kFftSize - 1)] * 0.1;
        windows[w * kFftSize + i] = static_cast<float>(level * (tone + noise));
      }
      model::Spectrum(&analyzer, &windows[w * kFftSize], 1.0, re, im);
      for (int k = 0; k < kSpectreBins; k++) powers[w * kSpectreBins + k] = re[k] * re[k] + im[k] * im[k];
    }
  }
  const float* Window() { return &windows[(next++ % kWindows) * kFftSize]; }
  const double* Powers() { return &powers[(next++ % kWindows) * kSpectreBins]; }

  void AnalyzeProduct() {
    AnalyzeWindow(&analyzer, Window(), 1.0, &signals);
    sink += signals.spectre[next % kSpectreBins];
  }
  void AnalyzeModel() {
    model::AnalyzeWindow(&analyzer, Window(), 1.0, re, im, &signals);
    sink += signals.spectre[next % kSpectreBins];
  }
  void BytesProduct() {
    const double* p = Powers();
    for (int k = 0; k < kSpectreBins; k++) sink += SpectreByte(&analyzer, p[k]);
  }
  void BytesModel() {
    const double* p = Powers();
    for (int k = 0; k < kSpectreBins; k++) sink += model::SpectreByte(&analyzer, p[k]);
  }
};

struct Job {
  const char* name;
  void (Workload::*model)();
  void (Workload::*product)();
};

const Job kJobs[] = {
    {"AnalyzeWindow", &Workload::AnalyzeModel, &Workload::AnalyzeProduct},
    {"SpectreByte x513", &Workload::BytesModel, &Workload::BytesProduct},
};

}  // namespace

int main(int argc, char** argv) {
  return bench::RunModelAgainstProduct<Workload>(argc, argv, kJobs, /*cpuTime=*/true);
}
