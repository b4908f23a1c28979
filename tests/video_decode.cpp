// Videos decoded with libavformat and libavcodec, for the tests.
#include "video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>

// Reads the file packet by packet, empties the decoder after each one and converts its pictures as
// they come out. Without a readable file or video stream it returns early; later failures set
// error and fall through to the shared cleanup, so frames may then hold the pictures decoded
// before the failure.
Video decode(const std::string& path)
{
    Video video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        video.error = "cannot open " + path;
        // A failed avformat_open_input has already freed the context and left null, which this
        // call accepts; a failed stream probe leaves the context open, to be closed here.
        avformat_close_input(&format);
        return video;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        video.error = "no video stream in " + path;
        avformat_close_input(&format);
        return video;
    }
    const AVStream* stream = format->streams[index];
    video.codec = avcodec_get_name(stream->codecpar->codec_id);
    video.frameRate = stream->avg_frame_rate;
    // The container's duration counts microseconds: 10010000 gives 10.01 s.
    video.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
        video.error = "cannot open the decoder";
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    SwsContext* scaler = nullptr;
    auto take = [&]() {
        // A packet may yield no picture or several, so this runs until the decoder wants more
        // input, reaches its end or fails; each of these is a negative code.
        while (avcodec_receive_frame(decoder, picture) >= 0) {
            video.width = picture->width;
            video.height = picture->height;
            scaler = sws_getCachedContext(scaler, picture->width, picture->height,
                                          static_cast<AVPixelFormat>(picture->format), picture->width, picture->height,
                                          AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                          nullptr, nullptr, nullptr);
            // The container's label where it has one: a VP8 decoder calls
            // every picture BT.601, which is all VP8 itself can say, while
            // a WebM's Colour element tells what the encoder used.
            const AVCodecParameters* label = stream->codecpar;
            const int* matrix = sws_getCoefficients(label->color_space != AVCOL_SPC_UNSPECIFIED ? label->color_space
                                                                                                : picture->colorspace);
            const AVColorRange range =
                label->color_range != AVCOL_RANGE_UNSPECIFIED ? label->color_range : picture->color_range;
            // The source range follows the label and the output is full range; 0 and 1 << 16 (1.0
            // in 16.16 fixed point) leave brightness, contrast and saturation unchanged.
            sws_setColorspaceDetails(scaler, matrix, range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
            std::vector<unsigned char> rgb(static_cast<std::size_t>(picture->width) * picture->height * 3);
            uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {picture->width * 3};
            sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
#ifdef AV_FRAME_FLAG_KEY
            const bool key = (picture->flags & AV_FRAME_FLAG_KEY) != 0;
#else
            const bool key = picture->key_frame != 0;
#endif
            if (key) {
                // Taken before the picture is appended, so the count is its own index: 0 for the
                // first.
                video.keyFrames.push_back(video.frames.size());
            }
            video.frames.push_back(std::move(rgb));
        }
    };
    while (video.error.empty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) < 0) {
            video.error = "the decoder refused a packet";
        }
        av_packet_unref(packet);
        // Emptying the decoder here leaves it room for the next packet.
        take();
    }
    // A null packet starts the drain: pictures held back for reordering or by threading come out
    // in the last take().
    avcodec_send_packet(decoder, nullptr);
    take();
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return video;
}
