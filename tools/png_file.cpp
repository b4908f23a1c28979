#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "atomic_file.h"

namespace {

// Where libpng's output goes: a buffer in front of the file, and the reason
// for the first failure, which libpng itself only knows as "Write Error".
struct Sink {
    AtomicFile* file;
    std::string error;
    std::vector<unsigned char> buffer;
};

constexpr std::size_t SinkBufferSize = 1 << 16;

bool drain(Sink& sink)
{
    if (!sink.buffer.empty() && sink.error.empty() &&
        !sink.file->write(sink.buffer.data(), sink.buffer.size(), sink.error)) {
        return false;
    }
    sink.buffer.clear();
    return sink.error.empty();
}

void writeBytes(png_structp png, png_bytep data, png_size_t size)
{
    Sink& sink = *static_cast<Sink*>(png_get_io_ptr(png));
    if (sink.buffer.size() + size > SinkBufferSize && !drain(sink)) {
        png_error(png, "write failed");
    }
    if (size >= SinkBufferSize) {
        if (!sink.file->write(data, size, sink.error)) {
            png_error(png, "write failed");
        }
        return;
    }
    sink.buffer.insert(sink.buffer.end(), data, data + size);
}

void flushBytes(png_structp png)
{
    if (!drain(*static_cast<Sink*>(png_get_io_ptr(png)))) {
        png_error(png, "write failed");
    }
}

// libpng's own handlers print to stderr; the caller reports instead.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// Nothing with a destructor may be created between setjmp and the calls that
// can fail: libpng reports errors by longjmp.
bool encodeRows(png_structp png, png_infop info, int width, int height, const unsigned char* topRow,
                std::ptrdiff_t stride, Sink& sink)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &sink, writeBytes, flushBytes);
    // One filter and zlib level 5: on the water's frames libpng's default
    // (level 6, the best of five filters for each row) took 2.3 to 2.4 times
    // as long for files 2-15% larger, and the encoders were what the drawing
    // waited for. Sub suits rows of smooth shading. The pixels are the same
    // whatever is chosen; only the bytes differ.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 5);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, topRow + y * stride);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool encodePng(AtomicFile& file, int width, int height, const unsigned char* topRow, std::ptrdiff_t stride,
               std::string& error)
{
    Sink sink{&file, {}, {}};
    sink.buffer.reserve(SinkBufferSize);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = file.path() + ": out of memory";
        return false;
    }
    const bool encoded = encodeRows(png, info, width, height, topRow, stride, sink);
    png_destroy_write_struct(&png, &info);
    if (encoded && drain(sink)) {
        return true;
    }
    error = sink.error.empty() ? file.path() + ": PNG encoding failed" : sink.error;
    return false;
}

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb, std::string& error)
{
    AtomicFile file;
    return file.create(path, error) &&
           encodePng(file, width, height, rgb.data(), static_cast<std::ptrdiff_t>(width) * 3, error) &&
           file.commit(error);
}

bool readPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
