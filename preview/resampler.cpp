// libswresample with the same layout in and out: a change of rate, nothing else.
#include "preview/resampler.h"

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

// Wraps a libswresample context together with running counts of frames in and out. Resample
// appends each block's output and keeps the counts; FlushResampler uses them to bring the total to
// its exact length, and so comes after the last block and before CloseResampler. Both convert
// through Convert, which leaves the counts to its callers.
bool OpenResampler(int channels, int fromRate, int toRate, Resampler* resampler) {
  *resampler = Resampler();
  if (channels <= 0 || fromRate <= 0 || toRate <= 0) return false;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  SwrContext* context = nullptr;
  int code = swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, toRate, &layout, AV_SAMPLE_FMT_FLT,
                                 fromRate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  if (code < 0 || !context || swr_init(context) < 0) {
    swr_free(&context);
    return false;
  }
  resampler->context = context;
  resampler->channels = channels;
  resampler->fromRate = fromRate;
  resampler->toRate = toRate;
  return true;
}

// Grows *out by the upper bound libswresample gives, converts into the new tail, then shrinks to
// what really came. Null samples with 0 frames drain the filter.
static long Convert(Resampler* resampler, const float* samples, long frames, std::vector<float>* out) {
  const int room = swr_get_out_samples(resampler->context, static_cast<int>(frames));
  if (room < 0) return -1;
  if (room == 0) return 0;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(room) * resampler->channels);
  // Taken after the resize, which may move the vector's storage.
  uint8_t* target = reinterpret_cast<uint8_t*>(out->data() + at);
  const uint8_t* source = reinterpret_cast<const uint8_t*>(samples);
  int got =
      swr_convert(resampler->context, &target, room, samples ? &source : nullptr, static_cast<int>(frames));
  out->resize(at + static_cast<size_t>(got > 0 ? got : 0) * resampler->channels);
  return got;
}

long Resample(Resampler* resampler, const float* samples, long frames, std::vector<float>* out) {
  if (!resampler->context || frames <= 0) return 0;
  long got = Convert(resampler, samples, frames, out);
  // Counted even when nothing comes out yet, as the final length is worked out from it.
  resampler->framesIn += frames;
  if (got > 0) resampler->framesOut += got;
  return got;
}

long FlushResampler(Resampler* resampler, std::vector<float>* out) {
  if (!resampler->context) return 0;
  // 1000 frames from 44100 to 48000 Hz make 1088.4, so 1088 are expected in all.
  const int64_t expected =
      av_rescale_rnd(resampler->framesIn, resampler->toRate, resampler->fromRate, AV_ROUND_NEAR_INF);
  const size_t start = out->size();
  int64_t produced = resampler->framesOut;
  // The filter keeps back the last few dozen input frames until more
  // follow, and lets out nothing at all of a stream shorter than that (a
  // few seconds at a few hertz); silence after the end brings them out,
  // and what comes of the silence itself is cut off below.
  const long kSilenceFrames = 64;
  std::vector<float> silence(static_cast<size_t>(kSilenceFrames) * resampler->channels, 0.0f);
  for (int round = 0; round < 4 && produced < expected; round++) {
    // The silence is not added to framesIn, so the expected length stays put.
    long got = Convert(resampler, silence.data(), kSilenceFrames, out);
    if (got < 0) break;
    produced += got;
  }
  if (produced < expected) {
    long got = Convert(resampler, nullptr, 0, out);
    if (got > 0) produced += got;
  }
  if (produced > expected) {
    const int64_t excess = produced - expected;
    const int64_t appended =
        static_cast<int64_t>((out->size() - start) / static_cast<size_t>(resampler->channels));
    // With 1100 produced and 1088 expected, the last 12 go. Only frames appended by this call can
    // be cut; what Resample gave out earlier stays, hence the floor of 0.
    const int64_t keep = appended > excess ? appended - excess : 0;
    out->resize(start + static_cast<size_t>(keep) * resampler->channels);
    produced = resampler->framesOut + keep;
  }
  const long appended = static_cast<long>(produced - resampler->framesOut);
  resampler->framesOut = produced;
  return appended;
}

void CloseResampler(Resampler* resampler) {
  // swr_free accepts a null context, so closing after a failed open or a second time does nothing
  // more.
  swr_free(&resampler->context);
  *resampler = Resampler();
}
