#include "png_file.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "atomic_file.h"

namespace {

// libdeflate at level 4 with the Sub filter on every row: on the water's
// frames that took about a ninth of the time of libpng's default (zlib
// level 6, the best of five filters for each row), for files 1-15% smaller
// than that wrote. libdeflate compresses a whole buffer at once, so each
// frame is filtered into memory of its own first; zlib's streaming at level
// 5 made files as small in twice the time.
constexpr int DeflateLevel = 4;
// IDAT chunks of at most this many bytes: PNG chunks must stay below 2^31.
constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

void putBigEndian(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// One chunk: length, type, data and the CRC of type and data.
bool writeChunk(AtomicFile& file, const char* type, const unsigned char* data, std::size_t size, std::string& error)
{
    unsigned char head[8];
    putBigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    // (Given no buffer, libdeflate_crc32 starts a new CRC instead.)
    if (size > 0) {
        crc = libdeflate_crc32(crc, data, size);
    }
    unsigned char tail[4];
    putBigEndian(tail, crc);
    return file.write(head, sizeof head, error) && (size == 0 || file.write(data, size, error)) &&
           file.write(tail, sizeof tail, error);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Filters the rows of pixels Bytes wide (RGB, or 4 bytes with red at byte
// Red and blue at byte Blue) into filtered as RGB rows, each led by its
// filter type. Sub: each byte less the same channel of the pixel to its
// left.
template <int Bytes, int Red, int Blue>
void filterRows(int width, int height, const unsigned char* topRow, std::ptrdiff_t stride, unsigned char* filtered)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = topRow + y * stride;
        unsigned char* out = filtered + static_cast<std::size_t>(y) * (rowBytes + 1);
        out[0] = 1;
        unsigned char left[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = row + static_cast<std::ptrdiff_t>(x) * Bytes;
            const unsigned char rgb[3] = {pixel[Red], pixel[1], pixel[Blue]};
            for (int c = 0; c < 3; ++c) {
                out[1 + 3 * x + c] = static_cast<unsigned char>(rgb[c] - left[c]);
                left[c] = rgb[c];
            }
        }
    }
}

bool encodeFiltered(AtomicFile& file, int width, int height, const unsigned char* topRow, std::ptrdiff_t stride,
                    void (*filter)(int, int, const unsigned char*, std::ptrdiff_t, unsigned char*), std::string& error)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t filteredBytes = (rowBytes + 1) * static_cast<std::size_t>(height);
    std::unique_ptr<unsigned char[]> filtered(new (std::nothrow) unsigned char[filteredBytes]);
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(DeflateLevel));
    if (filtered == nullptr || compressor == nullptr) {
        error = file.path() + ": out of memory";
        return false;
    }
    filter(width, height, topRow, stride, filtered.get());
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredBytes);
    std::unique_ptr<unsigned char[]> compressed(new (std::nothrow) unsigned char[bound]);
    if (compressed == nullptr) {
        error = file.path() + ": out of memory";
        return false;
    }
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredBytes, compressed.get(), bound);
    filtered.reset();
    if (size == 0) {
        error = file.path() + ": PNG encoding failed";
        return false;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 8-bit RGB, deflate, adaptive filtering (per row), no interlace.
    unsigned char header[13] = {};
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;
    header[9] = 2;
    if (!file.write(signature, sizeof signature, error) || !writeChunk(file, "IHDR", header, sizeof header, error)) {
        return false;
    }
    for (std::size_t at = 0; at < size; at += ChunkBytes) {
        if (!writeChunk(file, "IDAT", compressed.get() + at, std::min(ChunkBytes, size - at), error)) {
            return false;
        }
    }
    return writeChunk(file, "IEND", nullptr, 0, error);
}

}  // namespace

bool encodePng(AtomicFile& file, int width, int height, const unsigned char* topRow, std::ptrdiff_t stride,
               std::string& error)
{
    return encodeFiltered(file, width, height, topRow, stride, filterRows<3, 0, 2>, error);
}

bool encodePng(AtomicFile& file, int width, int height, const unsigned char* topRow, std::ptrdiff_t stride,
               PixelFormat format, std::string& error)
{
    return encodeFiltered(file, width, height, topRow, stride,
                          format == PixelFormat::Rgba
                              ? filterRows<4, redByte(PixelFormat::Rgba), blueByte(PixelFormat::Rgba)>
                              : filterRows<4, redByte(PixelFormat::Bgra), blueByte(PixelFormat::Bgra)>,
                          error);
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
