#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <string>
#include <vector>

// A video file's frames as decoded by FFmpeg's libraries.
struct Video {
    std::string codec;  // the coding format's name: h264, vp9, av1, rawvideo
    int width = 0, height = 0;
    AVRational frameRate{0, 1};
    double seconds = 0;                              // the file's duration
    std::vector<std::vector<unsigned char>> frames;  // RGB, top row first
    std::vector<std::size_t> keyFrames;              // which of them were coded as key frames
    std::string error;
};

// Every frame of the file's video stream, turned back into RGB with the
// matrix and range the file labels the stream with (the container's label,
// else the pictures'). On failure, error says why.
Video decode(const std::string& path);
