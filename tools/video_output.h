#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "capture_options.h"
#include "frame_output.h"

// Empty when this libavcodec and libavformat can write a video kind; else
// one line naming the encoder or muxer they lack.
std::string missingVideoEncoder(OutputKind kind);

// A video of the frames submitted, in the order submitted, at options.fps:
// H.264 (yuv420p) in MP4, VP9 (yuv420p) in WebM, or the yuv420p pictures
// themselves in YUV4MPEG2, converted to YUV on one thread and encoded (or
// for YUV4MPEG2 written) on another (and the codec's threads). The file
// appears complete at finish.
std::unique_ptr<FrameOutput> makeVideoOutput(const CaptureOptions& options);

// The frame buffers a video output keeps: the reader thread fills one while
// the converting thread works on another and a third waits (the two YUV
// pictures between converting and encoding, and the codec's own queue of
// pictures, come on top).
constexpr std::size_t VideoFrameBuffers = 3;

// The constant rate factor used when --crf is not given.
int defaultCrf(OutputKind kind);
