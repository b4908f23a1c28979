#include "video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "hand_off.h"
#include "stage_time.h"
#include "usable_cpus.h"
#include "yuv_converter.h"

namespace {

// A YUV4MPEG2 stream holds the converted pictures themselves: FFmpeg's
// muxer takes each as a frame wrapped in a packet, so nothing is encoded.
const char* encoderName(const OutputSettings& settings)
{
    if (settings.kind == OutputKind::Y4m) {
        return "wrapped_avframe";
    }
    switch (codecOf(settings)) {
    case VideoCodec::H264: return "libx264";
    case VideoCodec::Av1: return "libsvtav1";
    case VideoCodec::Vp9:
    case VideoCodec::Default: break;
    }
    return "libvpx-vp9";
}
const char* muxerName(OutputKind kind)
{
    return kind == OutputKind::Mp4    ? "mp4"
           : kind == OutputKind::WebM ? "webm"
           : kind == OutputKind::Mkv  ? "matroska"
                                      : "yuv4mpegpipe";
}

// SVT-AV1's preset, from -1 (slowest) to 13. At 1920 x 1080, 600 frames:
// preset 10 at CRF 26 has the VP9 WebM's Y-PSNR in 0.46 of its bytes and
// 0.73 of its encoding time; 12 is faster, but at CRF 22 9% larger than 10
// for 0.26 dB less; 8 is 4% smaller in 1.65 times the time.
constexpr int Av1Preset = 10;

// What the encoders take beyond the frames: their own pictures
// (lookahead, references, threads' buffers) in memory, the least seen per
// pixel from 4096 x 4096 to 16384 x 12288 on 2 to 15 CPUs: x264 about 9.5
// (at the largest), libvpx about 105. In address space, where all that is
// mapped counts, touched or not (peaks under ulimit -v, one malloc arena,
// 64 x 48 to 4096 x 4096 on 1 to 15 CPUs, 60 frames or more so that the
// pipelines fill): x264, all frames in flight, about 64 bytes a pixel and
// 14 more for each of its threads, and 16 MB a thread whatever the size
// (76 bytes a pixel on one CPU and 265 on 15 at 4096 x 4096; 65 and 357 at
// 1920 x 1080); libvpx about 135 a pixel and 6 MB a thread. The
// converter's three YUV pictures take 4.5 bytes a pixel.
constexpr std::uint64_t X264BytesPerPixel = 9;
constexpr std::uint64_t VpxBytesPerPixel = 100;
constexpr std::uint64_t X264AddressPerPixel = 64;
constexpr std::uint64_t X264AddressPerPixelAndThread = 14;
constexpr std::uint64_t X264AddressPerThread = std::uint64_t{16} << 20;
constexpr std::uint64_t VpxAddressPerPixel = 140;
constexpr std::uint64_t VpxAddressPerThread = std::uint64_t{6} << 20;
// SVT-AV1 (640 x 360 and 1920 x 1080 on 1 and 15 CPUs, the least of what
// it touched and mapped beyond a WebM's run): in memory about 100 bytes a
// pixel and 20 more for each thread; in address space 156 MB, 392 MB for
// each thread, and 66 bytes a pixel and 132 for each thread (13.4 GB in
// all at 1920 x 1080 on 15 CPUs). It starts a few threads of its own
// besides its pool.
constexpr std::uint64_t SvtBytesPerPixel = 100;
constexpr std::uint64_t SvtBytesPerPixelAndThread = 20;
constexpr std::uint64_t SvtAddressBytes = std::uint64_t{156} << 20;
constexpr std::uint64_t SvtAddressPerThread = std::uint64_t{392} << 20;
constexpr std::uint64_t SvtAddressPerPixel = 66;
constexpr std::uint64_t SvtAddressPerPixelAndThread = 132;
constexpr std::uint64_t SvtMoreThreads = 8;
// Three pictures of 1.5 bytes a pixel, rounded up.
constexpr std::uint64_t PicturesPerPixel = 5;

// One codec thread per CPU we may use: more only adds pictures in flight.
unsigned codecThreads(const OutputSettings& settings) { return settings.threads > 0 ? settings.threads : usableCpus(); }

// The converter's threads: the conversion keeps pace with the drawing at
// every size.
unsigned convertingThreads(const OutputSettings& settings)
{
    return converterThreads(settings.width, settings.height, usableCpus());
}

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The libraries' own lines never reach the terminal: the errors they log
// (x264's and libvpx's through libavcodec, the muxers') while an output is
// open are kept by that output, and a failure says them in the tool's one
// line. A log lives as long as its output, and is open to lines meanwhile.
class LibraryLog {
public:
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    void keep(const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // libvpx says a failure in two lines, the second its detail.
        if (!text.empty() && errors_.size() < 400) {
            errors_ += (errors_.empty() ? "" : "; ") + text;
        }
    }
    // What was logged since the last call, else FFmpeg's words for code.
    std::string take(int code)
    {
        std::string text;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            text.swap(errors_);
        }
        return text.empty() ? avError(code) : text;
    }

private:
    std::mutex mutex_;
    std::string errors_;  // under mutex_
};

// The logs of the outputs open now, written by LibraryLog's constructor
// and destructor; a line is kept under the same lock, so that no log goes
// while a line is added to it.
std::mutex openLogsMutex;
std::vector<LibraryLog*> openLogs;

LibraryLog::LibraryLog()
{
    const std::lock_guard<std::mutex> lock(openLogsMutex);
    openLogs.push_back(this);
}

LibraryLog::~LibraryLog()
{
    const std::lock_guard<std::mutex> lock(openLogsMutex);
    openLogs.erase(std::find(openLogs.begin(), openLogs.end(), this));
}

// The log of the output that context belongs to: an output's encoder and
// muxer carry it as their opaque. Null for a context of its own (a codec's
// private options, the scaler's), whose lines say nothing of their output.
LibraryLog* logOf(void* context)
{
    const AVClass* kind = context != nullptr ? *static_cast<const AVClass* const*>(context) : nullptr;
    if (kind != nullptr && kind == avcodec_get_class()) {
        return static_cast<LibraryLog*>(static_cast<AVCodecContext*>(context)->opaque);
    }
    if (kind != nullptr && kind == avformat_get_class()) {
        return static_cast<LibraryLog*>(static_cast<AVFormatContext*>(context)->opaque);
    }
    return nullptr;
}

// FFmpeg's log callback, one for the process: a line goes to the log of
// the output it is about, or, when that cannot be told, to every output
// open (a capture has one at a time).
void keepLoggedError(void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    text.erase(0, text.find_first_not_of(' '));
    const std::lock_guard<std::mutex> lock(openLogsMutex);
    LibraryLog* own = logOf(context);
    if (own != nullptr) {
        own->keep(text);
        return;
    }
    for (LibraryLog* log : openLogs) {
        log->keep(text);
    }
}

// Converted pictures between the conversion thread and the encoder thread,
// so that converting one frame overlaps encoding the one before: apart, at
// 1920 x 1080 the VP9 encoder's own thread alone keeps pace with the
// drawing. Three, so that the encoder, the slowest stage of every video,
// finds the next picture waiting even when one took the converter longer.
using PictureQueue = HandOff<AVFrame>;

class VideoOutput : public FrameOutput {
public:
    explicit VideoOutput(const OutputSettings& settings)
        : FrameOutput(VideoFrameBuffers, settings.width, settings.height), settings_(settings)
    {
    }
    ~VideoOutput() override
    {
        abandon();
        converter_.reset();
        for (AVFrame*& picture : pictureStore_) {
            av_frame_free(&picture);
        }
        av_packet_free(&packet_);
        avcodec_free_context(&encoder_);
        if (format_ != nullptr) {
            format_->pb = nullptr;
            avformat_free_context(format_);
        }
        closeFile();
    }

    bool start(std::string& error) override
    {
        if (!file_.create(settings_.path, error)) {
            return false;
        }
        // Opened on a thread below the drawing's priority: the codec's and
        // the converter's own threads, started now, inherit it, as the two
        // threads below do by setting it.
        bool opened = false;
        try {
            std::thread([&] {
                yieldToTheDrawing();
                opened = open(error);
            }).join();
        } catch (const std::system_error& failure) {
            error = settings_.path + ": could not start the video's threads: " + failure.code().message();
        }
        if (!opened) {
            file_.discard();
            return false;
        }
        try {
            threads_.emplace_back([this] {
                yieldToTheDrawing();
                convertFrames();
            });
            threads_.emplace_back([this] {
                yieldToTheDrawing();
                encodeFrames();
            });
        } catch (const std::system_error& failure) {
            error = settings_.path + ": could not start the video's threads: " + failure.code().message();
            pictures_.stop();
            abandon();
            file_.discard();
            return false;
        }
        return true;
    }

private:
    // The file's bytes go through file_, as every output's do: a write
    // error names the file, and no byte is written once commits stop.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int writeBytes(void* opaque, const std::uint8_t* bytes, int size)
#else
    static int writeBytes(void* opaque, std::uint8_t* bytes, int size)
#endif
    {
        auto* self = static_cast<VideoOutput*>(opaque);
        std::string error;
        if (self->file_.write(bytes, static_cast<std::size_t>(size), error)) {
            return size;
        }
        const std::lock_guard<std::mutex> lock(self->writeErrorMutex_);
        if (self->writeError_.empty()) {
            self->writeError_ = error;
        }
        return AVERROR(EIO);
    }

    static std::int64_t seekTo(void* opaque, std::int64_t offset, int whence)
    {
        const int fd = static_cast<VideoOutput*>(opaque)->file_.fd();
        if (whence == AVSEEK_SIZE) {
            struct stat info {};
            return fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
        }
        const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
    }

    // The first write error, else what the libraries said of status.
    std::string failure(int status)
    {
        {
            const std::lock_guard<std::mutex> lock(writeErrorMutex_);
            if (!writeError_.empty()) {
                return writeError_;
            }
        }
        return settings_.path + ": " + log_.take(status);
    }

    bool openFile()
    {
        constexpr int BufferBytes = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
        if (buffer == nullptr) {
            return false;
        }
        io_ = avio_alloc_context(buffer, BufferBytes, 1, this, nullptr, writeBytes, file_.direct() ? nullptr : seekTo);
        if (io_ == nullptr) {
            av_free(buffer);
            return false;
        }
        return true;
    }

    // Writes out what is buffered; a negative status on a write error,
    // which failure then names.
    int flushFile()
    {
        avio_flush(io_);
        return io_->error;
    }

    void closeFile()
    {
        if (io_ != nullptr) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    bool open(std::string& error)
    {
        const std::string& path = settings_.path;
        const char* encoderName = ::encoderName(settings_);
        const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
        // An MP4 with its index at the front reads the file back by this
        // name to move the media behind the index.
        const std::string url = file_.direct() ? path : file_.temporaryPath();
        if (codec == nullptr ||
            avformat_alloc_output_context2(&format_, nullptr, muxerName(settings_.kind), url.c_str()) < 0) {
            error = path + ": no " + encoderName + " encoder or " + muxerName(settings_.kind) + " muxer";
            return false;
        }
        format_->opaque = &log_;
        stream_ = avformat_new_stream(format_, nullptr);
        encoder_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        if (stream_ == nullptr || encoder_ == nullptr || packet_ == nullptr) {
            error = path + ": out of memory";
            return false;
        }
        encoder_->opaque = &log_;
        const AVRational rate{settings_.fps.num, settings_.fps.den};
        encoder_->width = settings_.width;
        encoder_->height = settings_.height;
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->time_base = av_inv_q(rate);
        encoder_->framerate = rate;
        encoder_->sample_aspect_ratio = AVRational{1, 1};
        // Converted with the BT.709 matrix into studio range, and labelled
        // so, so that players turn it back into the colours drawn.
        encoder_->colorspace = AVCOL_SPC_BT709;
        encoder_->color_primaries = AVCOL_PRI_BT709;
        encoder_->color_trc = AVCOL_TRC_BT709;
        encoder_->color_range = AVCOL_RANGE_MPEG;
        encoder_->chroma_sample_location = AVCHROMA_LOC_CENTER;
        encoder_->thread_count = static_cast<int>(codecThreads(settings_));
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* codecOptions = nullptr;
        const VideoCodec coded = codecOf(settings_);
        if (settings_.kind != OutputKind::Y4m) {
            const int crf = settings_.quality >= 0 ? settings_.quality : defaultQuality(coded);
            av_dict_set_int(&codecOptions, "crf", crf, 0);
            speedOptions(coded, &codecOptions);
        }
        int status = avcodec_open2(encoder_, codec, &codecOptions);
        av_dict_free(&codecOptions);
        if (status < 0) {
            error = path + ": the " + encoderName + " encoder could not start: " + log_.take(status);
            return false;
        }
        status = avcodec_parameters_from_context(stream_->codecpar, encoder_);
        stream_->time_base = encoder_->time_base;
        stream_->avg_frame_rate = rate;
        stream_->r_frame_rate = rate;
        stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
        if (status >= 0 && !openFile()) {
            error = path + ": out of memory";
            return false;
        }
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVDictionary* muxing = nullptr;
        if (settings_.kind == OutputKind::Mp4) {
            // The index at the front: a browser starts playing before the
            // whole file has arrived.
            av_dict_set(&muxing, "movflags", "+faststart", 0);
        }
        if (status >= 0) {
            status = avformat_write_header(format_, &muxing);
        }
        av_dict_free(&muxing);
        if (status >= 0) {
            status = flushFile();
        }
        if (status < 0) {
            error = failure(status);
            return false;
        }
        for (AVFrame*& picture : pictureStore_) {
            picture = av_frame_alloc();
            if (picture == nullptr) {
                error = path + ": out of memory";
                return false;
            }
            picture->format = encoder_->pix_fmt;
            picture->width = settings_.width;
            picture->height = settings_.height;
            if (av_frame_get_buffer(picture, 0) < 0) {
                error = path + ": out of memory";
                return false;
            }
            pictures_.add(picture);
        }
        converter_ = std::make_unique<YuvConverter>(convertingThreads(settings_));
        return true;
    }

    // Each encoder at the speed that keeps up with the drawing.
    void speedOptions(VideoCodec coded, AVDictionary** options) const
    {
        switch (coded) {
        case VideoCodec::H264: av_dict_set(options, "preset", "veryfast", 0); return;
        case VideoCodec::Av1:
            av_dict_set_int(options, "preset", Av1Preset, 0);
            // Its own thread pool, held to the CPUs this process may use.
            av_dict_set(options, "svtav1-params", ("lp=" + std::to_string(encoder_->thread_count)).c_str(), 0);
            return;
        case VideoCodec::Vp9:
        case VideoCodec::Default: break;
        }
        // Constant quality needs the bit rate left open; realtime with row
        // threads is the libvpx mode fast enough to keep up.
        av_dict_set(options, "b", "0", 0);
        av_dict_set(options, "deadline", "realtime", 0);
        av_dict_set(options, "cpu-used", "8", 0);
        av_dict_set(options, "row-mt", "1", 0);
    }

    // Records the first error and ends both threads.
    void failVideo(const std::string& error)
    {
        fail(error);
        pictures_.stop();
    }

    // The conversion thread: each frame, in order, into a YUV picture.
    void convertFrames()
    {
        Frame* frame = nullptr;
        long sequence = 0;
        while (queue_.pop(frame, sequence)) {
            AVFrame* picture = pictures_.acquire();
            // The codec may still hold a reference to the picture's last
            // contents: then it gets new buffers rather than being
            // overwritten.
            if (picture == nullptr || av_frame_make_writable(picture) < 0) {
                queue_.release(frame);
                if (picture != nullptr) {
                    failVideo(settings_.path + ": out of memory");
                }
                return;
            }
            const TopDownRows rows = topDownRows(frame->pixels.data(), settings_.width, settings_.height);
            YuvPlanes planes;
            for (int p = 0; p < 3; ++p) {
                planes.plane[p] = picture->data[p];
                planes.step[p] = picture->linesize[p];
            }
            {
                const Timed timed(converting_);
                converter_->convert({rows.top, rows.step, frame->format}, settings_.width, settings_.height, planes);
            }
            queue_.release(frame);
            picture->pts = sequence;
            pictures_.push(picture);
        }
        // Closed: the encoder thread finishes the video; stopped: it gives up.
        if (queue_.stopped()) {
            pictures_.stop();
        } else {
            pictures_.close();
        }
    }

    // The encoder thread: pictures to the codec and packets to the file,
    // which is committed once the codec has given its last.
    void encodeFrames()
    {
        try {
            encodeEach();
        } catch (const std::bad_alloc&) {
            failVideo(settings_.path + ": out of memory");
        }
    }

    void encodeEach()
    {
        AVFrame* picture = nullptr;
        bool any = false;
        std::string error;
        while (pictures_.pop(picture)) {
            bool sent = false;
            {
                const Timed timed(encoding_);
                sent = send(picture, error);
            }
            pictures_.release(picture);
            if (!sent) {
                failVideo(error);
                return;
            }
            any = true;
        }
        if (pictures_.stopped()) {
            return;
        }
        // With no frame (Esc before the first) there is no video to give.
        if (!any) {
            closeUnused();
            return;
        }
        if (!send(nullptr, error)) {
            failVideo(error);
            return;
        }
        int status = av_write_trailer(format_);
        if (status >= 0) {
            status = flushFile();
        }
        if (status < 0) {
            failVideo(failure(status));
            return;
        }
        ended_ = true;
    }

    // SVT-AV1 cannot be closed, nor told the end, before it has had a
    // picture: it waits for a packet for ever. It is given one, and what it
    // makes of it is dropped.
    void closeUnused()
    {
        if (codecOf(settings_) != VideoCodec::Av1 || settings_.kind == OutputKind::Y4m) {
            return;
        }
        AVFrame* picture = pictureStore_[0];
        if (av_frame_make_writable(picture) < 0) {
            return;
        }
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? picture->height : picture->height / 2;
            std::fill_n(picture->data[p], static_cast<std::size_t>(picture->linesize[p]) * rows, p == 0 ? 16 : 128);
        }
        picture->pts = 0;
        int status = avcodec_send_frame(encoder_, picture);
        if (status >= 0) {
            status = avcodec_send_frame(encoder_, nullptr);
        }
        while (status >= 0) {
            status = avcodec_receive_packet(encoder_, packet_);
            av_packet_unref(packet_);
        }
    }

    void discard() override { file_.discard(); }

    // On finish's thread, the writers joined: the video, whole, under its
    // name.
    bool complete(std::string& error) override
    {
        if (!ended_) {
            return true;
        }
        if (!file_.commit(error, true)) {
            return false;
        }
        wrote();
        return true;
    }

    // Hands the codec one picture (nullptr: the end) and writes out every
    // packet it has ready.
    bool send(AVFrame* picture, std::string& error)
    {
        int status = avcodec_send_frame(encoder_, picture);
        while (status >= 0) {
            status = avcodec_receive_packet(encoder_, packet_);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return true;
            }
            if (status < 0) {
                break;
            }
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            status = av_interleaved_write_frame(format_, packet_);
        }
        error = failure(status);
        return false;
    }

    std::string stageTimes() const override
    {
        char text[120];
        std::snprintf(text, sizeof text, "converting to YUV %.2f s on %u threads, encoding %.2f s (%s, %d threads)",
                      converting_.seconds(), converter_->threads(), encoding_.seconds(), encoderName(settings_),
                      encoder_->thread_count);
        return text;
    }

    StageTime converting_, encoding_;
    const OutputSettings settings_;
    LibraryLog log_;      // what the libraries said of this output
    bool ended_ = false;  // the encoder thread wrote the trailer: complete commits
    AtomicFile file_;
    AVIOContext* io_ = nullptr;  // writes into file_
    std::mutex writeErrorMutex_;
    std::string writeError_;  // the first write error, under writeErrorMutex_
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVFrame* pictureStore_[3] = {};  // being converted, converted and waiting, or being encoded
    PictureQueue pictures_;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<YuvConverter> converter_;
};

}  // namespace

bool canWriteVideo(const OutputSettings& settings, std::string& error)
{
    if (avcodec_find_encoder_by_name(encoderName(settings)) == nullptr ||
        av_guess_format(muxerName(settings.kind), nullptr, nullptr) == nullptr) {
        error = std::string("this libavcodec and libavformat have no ") + encoderName(settings) + " encoder or " +
                muxerName(settings.kind) + " muxer";
        return false;
    }
    return true;
}

int defaultQuality(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::H264: return 20;
    case VideoCodec::Av1: return DefaultAv1Crf;
    case VideoCodec::Vp9:
    case VideoCodec::Default: break;
    }
    return 28;
}

std::unique_ptr<FrameOutput> makeVideoOutput(const OutputSettings& settings)
{
    // The libraries' own notes would add lines to stderr; failures reach
    // the user as one line through the caller.
    av_log_set_callback(keepLoggedError);
    return std::make_unique<VideoOutput>(settings);
}

MemoryNeed videoOutputNeed(const OutputSettings& settings)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(settings.width) * settings.height;
    const unsigned codec = codecThreads(settings);
    MemoryNeed need;
    const std::uint64_t buffers = VideoFrameBuffers * pixels * BytesPerPixel;
    switch (settings.kind == OutputKind::Y4m ? VideoCodec::Default : codecOf(settings)) {
    case VideoCodec::H264:
        need.memory = buffers + pixels * X264BytesPerPixel;
        need.addressSpace = buffers +
                            pixels * (X264AddressPerPixel + X264AddressPerPixelAndThread * codec + PicturesPerPixel) +
                            codec * X264AddressPerThread;
        // x264 starts a few threads more than it is given.
        need.threads = codec + 4;
        break;
    case VideoCodec::Vp9:
        need.memory = buffers + pixels * VpxBytesPerPixel;
        need.addressSpace = buffers + pixels * (VpxAddressPerPixel + PicturesPerPixel) + codec * VpxAddressPerThread;
        need.threads = codec + 4;
        break;
    case VideoCodec::Av1:
        need.memory = buffers + pixels * (SvtBytesPerPixel + SvtBytesPerPixelAndThread * codec);
        need.addressSpace = buffers + SvtAddressBytes + codec * SvtAddressPerThread +
                            pixels * (SvtAddressPerPixel + SvtAddressPerPixelAndThread * codec + PicturesPerPixel);
        need.threads = codec + SvtMoreThreads;
        break;
    case VideoCodec::Default:
        // Nothing is encoded: the muxer writes each picture as it is.
        need.memory = buffers + pixels * PicturesPerPixel;
        need.addressSpace = need.memory;
        break;
    }
    // Converting and encoding, and the converter's helpers.
    need.threads += 1 + convertingThreads(settings);
    return need;
}
