#pragma once

// A video of the frames handed, in the order handed, at settings.fps:
// yuv420p pictures coded as H.264, VP9 or AV1 in MP4, WebM or Matroska, or
// the pictures themselves in YUV4MPEG2. Each frame is converted to YUV
// (BT.709, studio range, chroma centred; yuv_converter.h) by one thread
// and its helpers and encoded, or for YUV4MPEG2 written, on another (with
// the codec's own threads). The file appears complete, under its
// name, at finish; a pipe or a device is written as the frames come.

#include <cstddef>
#include <memory>
#include <string>

#include "frame_output.h"
#include "output_settings.h"

// True when this libavcodec and libavformat can write a video of kind;
// else false with one line in error naming the encoder or muxer they lack.
bool canWriteVideo(const OutputSettings& settings, std::string& error);

std::unique_ptr<FrameOutput> makeVideoOutput(const OutputSettings& settings);

// What a video output of settings takes: its frame buffers, the three YUV
// pictures, and the encoder's own pictures and threads. The encoders' share
// is the least measured for them (they hold more with more threads).
MemoryNeed videoOutputNeed(const OutputSettings& settings);

// The frame buffers a video output keeps: one is filled while the
// converting thread works on another and a third waits.
constexpr std::size_t VideoFrameBuffers = 3;

// The constant rate factor used when settings.quality is -1.
int defaultQuality(VideoCodec codec);
// AV1's: at 1920 x 1080, SVT-AV1 at CRF 26 has the VP9 WebM's Y-PSNR
// at its default in 0.46 of its bytes (docs/performance.md).
constexpr int DefaultAv1Crf = 26;
