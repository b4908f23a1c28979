#pragma once

// Drawn frames (RGBA or BGRA) into the encoders' pictures: BT.709, studio
// range, 4:2:0 with each chroma sample at the centre of its 2 x 2 pixels
// (the siting the videos declare). Rows are split into bands converted at
// once on threads of the converter's own, so that a large frame takes no
// longer to convert than to draw.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "pixel_format.h"

// A picture's three planes and the step in bytes from a row to the next.
struct YuvPlanes {
    unsigned char* plane[3] = {};  // Y, then Cb and Cr at half the width and height
    std::ptrdiff_t step[3] = {};
};

// The pixels to convert: where the top row starts and the step from a row
// to the one below it (negative for GL's bottom-up rows).
struct PixelRows {
    const unsigned char* top = nullptr;
    std::ptrdiff_t step = 0;
    PixelFormat format = PixelFormat::Rgba;
};

// Converts rows [first, end) of an even-sized width x height frame; first
// and end are even. The one conversion every output uses, on any thread.
void convertRows(const PixelRows& pixels, int width, int first, int end, const YuvPlanes& out);

class YuvConverter {
public:
    // Converts on `threads` threads in all, the calling one among them; may
    // throw std::system_error if a thread cannot be started. The helpers
    // take the caller's priority.
    explicit YuvConverter(unsigned threads);
    YuvConverter(const YuvConverter&) = delete;
    YuvConverter& operator=(const YuvConverter&) = delete;
    ~YuvConverter();

    // The whole even-sized frame, on every thread; one call at a time.
    void convert(const PixelRows& pixels, int width, int height, const YuvPlanes& out);

    unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

private:
    void help(unsigned band);
    void endHelpers();
    void convertBand(unsigned band);

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The frame being converted, under mutex_ while a round is set.
    PixelRows pixels_;
    int width_ = 0, height_ = 0;
    YuvPlanes out_;
    long round_ = 0;       // counts the frames handed to the helpers
    unsigned busy_ = 0;    // helpers still on this round's bands
    bool ending_ = false;  // the helpers are to return
};

// The threads a converter of width x height frames is given out of cpus:
// one for each million pixels (a millisecond's work), at most half the
// CPUs.
unsigned converterThreads(int width, int height, unsigned cpus);
