// What a video file holds, for the page's recording tests:
//
//   tidewell-video-probe FILE [INDEX PICTURE.png]
//
// prints {"codec": ..., "width": ..., "height": ..., "frames": ..., "seconds": ...,
// "keys": [the indices of the key frames]} and, given INDEX, writes that
// frame (0 the first) as a PNG.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "png_file.h"
#include "video_decode.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: tidewell-video-probe FILE [INDEX PICTURE.png]\n");
        return 2;
    }
    const Video video = decode(argv[1]);
    if (!video.error.empty()) {
        std::fprintf(stderr, "tidewell-video-probe: %s\n", video.error.c_str());
        return 1;
    }
    std::string keys;
    for (const std::size_t key : video.keyFrames) {
        keys += (keys.empty() ? "" : ", ") + std::to_string(key);
    }
    std::printf(
        "{\"codec\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %zu, \"seconds\": %.6f, \"keys\": [%s]}\n",
        video.codec.c_str(), video.width, video.height, video.frames.size(), video.seconds, keys.c_str());
    if (argc == 4) {
        const long index = std::strtol(argv[2], nullptr, 10);
        if (index < 0 || static_cast<std::size_t>(index) >= video.frames.size()) {
            std::fprintf(stderr, "tidewell-video-probe: no frame %s\n", argv[2]);
            return 1;
        }
        std::string error;
        if (!writePng(argv[3], video.width, video.height, video.frames[static_cast<std::size_t>(index)], error)) {
            std::fprintf(stderr, "tidewell-video-probe: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
