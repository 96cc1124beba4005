// The four timed jobs, each as the plug-in does it ("product") and as the
// test model does it ("model"), shared by the Google Benchmark program and
// the plain timing program that runs under Wine.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "plugin/raster.h"
#include "plugin/renderer.h"
#include "tests/render/model.h"

namespace bench {

struct Workload {
  EffectInstance instance;
  std::unique_ptr<FrameContext> frame;
  uint8_t row[kSignalRowLength];
  model::ModuleState modelState;
  int32_t index = 0;
  uint32_t sink = 0;

  Workload() : frame(new FrameContext) {
    memset(frame.get(), 0, sizeof *frame);
    uint32_t seed = 2463534242u;
    auto next = [&seed] {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return seed;
    };
    memset(&instance, 0, sizeof instance);
    for (int k = 0; k < 7; k++) {
      instance.phase[k] = static_cast<float>(next() % 32768);
      instance.speed[k] = static_cast<float>(next() % 32768) * 3.0518509e-06f;
    }
    for (uint8_t& v : frame->sampleSignal) v = static_cast<uint8_t>(next());
    for (uint8_t& v : frame->spectreSignal) v = static_cast<uint8_t>(next());
    for (uint32_t& p : frame->image) p = next() & 0xFFFFFF;
    for (uint8_t& v : row) v = static_cast<uint8_t>(next() % 200);
  }

  void RenderFrameProduct() {
    frame->signalSelector = static_cast<uint8_t>(1 + (index++ & 1));
    RenderFrame(&instance, frame.get());
  }
  void RenderFrameModel() {
    frame->signalSelector = static_cast<uint8_t>(1 + (index++ & 1));
    model::RenderFrame(modelState, &instance, frame.get());
  }
  // The colour of one frame: the product computes the one entry it draws,
  // the model builds the whole table and picks from it.
  void ColourProduct() {
    index = index + 1 >= 400 ? 0 : index + 1;
    sink += ColourTableEntry(&instance, index);
  }
  void ColourModel() {
    index = index + 1 >= 400 ? 0 : index + 1;
    uint32_t table[400];
    model::BuildColourTable(instance, table);
    sink += table[index];
  }
  void PlotSignalProduct() { PlotSignal(row, frame->image, sink++ & 0xFFFFFF); }
  void PlotSignalModel() { model::PlotSignal(row, frame->image, sink++ & 0xFFFFFF); }
  void ZoomProduct() { ZoomBlurField(6, 10, 314, 197, frame->image); }
  void ZoomModel() { model::ZoomBlurField(modelState, 6, 10, 314, 197, frame->image); }
};

struct Job {
  const char* name;
  void (Workload::*product)();
  void (Workload::*model)();
};

const Job kJobs[] = {
    {"RenderFrame", &Workload::RenderFrameProduct, &Workload::RenderFrameModel},
    {"ColourOfFrame", &Workload::ColourProduct, &Workload::ColourModel},
    {"PlotSignal", &Workload::PlotSignalProduct, &Workload::PlotSignalModel},
    {"ZoomBlurField", &Workload::ZoomProduct, &Workload::ZoomModel},
};

}  // namespace bench
