#include "text/ZEStreamingPNGWriter.h"

#include "core/Log.h"
#include "text/Rounding.h"

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zeb {
namespace {

constexpr std::size_t compressedBufferStep = 16384;
constexpr std::size_t idatThreshold = 32768;
// The largest width and height a PNG header can state.
constexpr double largestDimension = 2147483647.0;
// The zlib header of a 32 KiB window at the default level, as zlib itself writes it.
constexpr std::array<std::uint8_t, 2> zlibHeader{0x78, 0x9C};
constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// zlib's CRC-32, which PNG chunks use: far faster than a byte-wise table. zlib answers 0 for
// a null buffer whatever the running value, so no bytes leave the value as it is.
std::uint32_t crc32Of(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return crc;
    }
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Un-premultiplied colour for every (alpha, component) pair: component × (255 ÷ alpha) in double
// precision, rounded in single precision, keeping the low 8 bits. Alpha 0 keeps the component.
const std::array<std::uint8_t, 256 * 256>& unpremultiplyTable() {
    static std::array<std::uint8_t, 256 * 256> table;
    static std::once_flag built;
    std::call_once(built, [] {
        for (unsigned alpha = 0; alpha < 256; ++alpha) {
            for (unsigned component = 0; component < 256; ++component) {
                std::uint8_t value = static_cast<std::uint8_t>(component);
                if (alpha != 0) {
                    auto scaled = static_cast<float>(component * (255.0 / alpha));
                    value = static_cast<std::uint8_t>(
                        static_cast<unsigned>(roundHalfAwayFromZero(scaled)) & 0xFF);
                }
                table[alpha * 256 + component] = value;
            }
        }
    });
    return table;
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

std::array<std::uint8_t, 4> bigEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

bool isWritableSize(Dimensions size) {
    auto valid = [](double value) {
        return std::isfinite(value) && value >= 0 && value <= largestDimension;
    };
    return valid(size.width) && valid(size.height);
}

bool isReadableColourSlice(const SliceImage& image) {
    return image.pixels && image.bitsPerComponent == 8 && image.componentsPerPixel() == 4 &&
           image.bytesPerRow >= image.width * 4;
}

// The alpha bytes of a four-component slice as a one-component image.
SliceImage alphaOnlySlice(const SliceImage& image) {
    auto alpha = std::make_shared<std::vector<std::uint8_t>>(image.width * image.height);
    for (std::size_t y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = alpha->data() + y * image.width;
        for (std::size_t x = 0; x < image.width; ++x) {
            target[x] = source[x * 4 + 3];
        }
    }
    SliceImage result;
    result.width = image.width;
    result.height = image.height;
    result.bytesPerRow = image.width;
    result.bitsPerPixel = 8;
    result.bitsPerComponent = 8;
    result.pixels = alpha->data();
    result.owner = alpha;
    return result;
}

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// Straight RGBA of one premultiplied BGRA pixel read as a little-endian word. The table's rows
// for alpha 0 and 255 keep the colour, so every pixel may go through it.
inline std::uint32_t unpremultipliedPixel(std::uint32_t bgra, const std::uint8_t* table) {
    std::uint32_t alpha = bgra >> 24;
    const std::uint8_t* colours = table + alpha * 256;
    return colours[(bgra >> 16) & 0xFF] | (std::uint32_t{colours[(bgra >> 8) & 0xFF]} << 8) |
           (std::uint32_t{colours[bgra & 0xFF]} << 16) | (alpha << 24);
}

// Whether both pixels of a word pair are transparent or opaque: adding one to each alpha byte
// leaves its upper seven bits clear only for 0 and 255 (whose carry leaves the byte).
inline bool transparentOrOpaque(std::uint64_t twoPixels) {
    constexpr std::uint64_t alphas = 0xFF000000FF000000ULL;
    constexpr std::uint64_t one = 0x0100000001000000ULL;
    constexpr std::uint64_t upperSeven = 0xFE000000FE000000ULL;
    return (((twoPixels & alphas) + one) & upperSeven) == 0;
}

// BGRA to RGBA for both pixels of a word pair: blue and red trade places.
inline std::uint64_t swappedToRGBA(std::uint64_t twoPixels) {
    return (twoPixels & 0xFF00FF00FF00FF00ULL) | ((twoPixels >> 16) & 0x000000FF000000FFULL) |
           ((twoPixels & 0x000000FF000000FFULL) << 16);
}

// Premultiplied BGRA (Cairo's ARGB32 in memory) to straight RGBA, four pixels at a time. A
// group whose pixels are all transparent or opaque, most of a text page, only has its colours
// swapped with word operations; a group holding an edge or ink of a glyph goes through the
// table pixel by pixel. One test per group spares most of the branches, and their
// mispredictions, of a test per pixel.
void fillRGBAScanline(const std::uint8_t* __restrict source, std::size_t width, std::uint8_t* __restrict output,
                      const std::uint8_t* table) {
    auto unpremultiply = [&](std::size_t j) {
        std::uint32_t pixel;
        std::memcpy(&pixel, source + j * 4, 4);
        pixel = unpremultipliedPixel(pixel, table);
        std::memcpy(output + j * 4, &pixel, 4);
    };
    std::size_t j = 0;
    for (; j + 4 <= width; j += 4) {
        std::uint64_t first;
        std::uint64_t second;
        std::memcpy(&first, source + j * 4, 8);
        std::memcpy(&second, source + j * 4 + 8, 8);
        if (transparentOrOpaque(first) && transparentOrOpaque(second)) {
            first = swappedToRGBA(first);
            second = swappedToRGBA(second);
            std::memcpy(output + j * 4, &first, 8);
            std::memcpy(output + j * 4 + 8, &second, 8);
            continue;
        }
        for (std::size_t k = j; k < j + 4; ++k) {
            unpremultiply(k);
        }
    }
    for (; j < width; ++j) {
        unpremultiply(j);
    }
}

// Premultiplied BGRA to straight RGB, the alpha left out. Transparent and opaque pixels, most
// of a text image, keep their colour bytes.
void fillRGBScanline(const std::uint8_t* __restrict source, std::size_t width, std::uint8_t* __restrict output,
                     const std::uint8_t* table) {
    for (std::size_t j = 0; j < width; ++j, source += 4, output += 3) {
        if (static_cast<std::uint8_t>(source[3] - 1) >= 254) {
            output[0] = source[2];
            output[1] = source[1];
            output[2] = source[0];
            continue;
        }
        std::uint32_t pixel;
        std::memcpy(&pixel, source, 4);
        pixel = unpremultipliedPixel(pixel, table);
        output[0] = static_cast<std::uint8_t>(pixel);
        output[1] = static_cast<std::uint8_t>(pixel >> 8);
        output[2] = static_cast<std::uint8_t>(pixel >> 16);
    }
}

} // namespace

bool ZEStreamingPNGWriter::writePNGToURL(const std::string& path, Dimensions size,
                                         const RenderingBlock& renderingBlock) {
    return writePNGToURL(path, size, colorTypeRGBA, renderingBlock);
}

bool ZEStreamingPNGWriter::writeSplittedPNGToURL(const std::string& path,
                                                 const std::string& alphaPath, Dimensions size,
                                                 const RenderingBlock& renderingBlock) {
    return writePNGToURL(path, size, colorTypeRGB, renderingBlock) &&
           writePNGToURL(alphaPath, size, colorTypeGreyscale, renderingBlock);
}

bool ZEStreamingPNGWriter::writePNGToURL(const std::string& path, Dimensions size,
                                         unsigned colorType, const RenderingBlock& renderingBlock) {
    if (!renderingBlock) {
        return false;
    }
    Dimensions rounded{roundHalfAwayFromZero(static_cast<float>(size.width)),
                       roundHalfAwayFromZero(static_cast<float>(size.height))};
    if (!isWritableSize(rounded) || (colorType != colorTypeRGBA && colorType != colorTypeRGB &&
                                     colorType != colorTypeGreyscale)) {
        return false;
    }
    ZEStreamingPNGWriter writer(path, colorType, rounded);
    return writer.writeAllSlices(renderingBlock);
}

std::uint32_t ZEStreamingPNGWriter::crc32ForData(std::span<const std::uint8_t> data) {
    return crc32Of(0, data);
}

ZEStreamingPNGWriter::ZEStreamingPNGWriter(std::string destinationPath, unsigned colorType,
                                           Dimensions imageSize)
    : _destinationPath(std::move(destinationPath)), _colorType(colorType), _imageSize(imageSize) {}

ZEStreamingPNGWriter::~ZEStreamingPNGWriter() {
    if (streamStarted) {
        deflateEnd(&stream);
    }
    discardFile();
}

bool ZEStreamingPNGWriter::writeAllSlices(const RenderingBlock& renderingBlock) {
    auto width = static_cast<std::uint64_t>(_imageSize.width);
    auto height = static_cast<std::uint64_t>(_imageSize.height);
    // An image without pixels has no valid PNG form: nothing to write.
    if (width == 0 || height == 0) {
        return commit();
    }
    std::uint64_t sliceCount = (height + sliceHeight - 1) / sliceHeight;
    for (std::uint64_t k = 0; k < sliceCount; ++k) {
        std::uint64_t top = k * sliceHeight;
        std::uint64_t rows = k + 1 == sliceCount ? height - top : sliceHeight;
        auto slice = renderingBlock(SliceRect{
            0, static_cast<double>(top), static_cast<double>(width), static_cast<double>(rows)});
        if (!slice) {
            discardFile();
            return false;
        }
        bool added = _colorType == colorTypeGreyscale && isReadableColourSlice(*slice)
                         ? addSlice(alphaOnlySlice(*slice))
                         : addSlice(*slice);
        if (!added) {
            discardFile();
            return false;
        }
    }
    return commit();
}

bool ZEStreamingPNGWriter::sliceFits(const SliceImage& image) const {
    unsigned expectedComponents = _colorType == colorTypeGreyscale ? 1 : 4;
    std::uint64_t top = currentSliceNumber * sliceHeight;
    auto expectedRows =
        std::min<std::uint64_t>(sliceHeight, static_cast<std::uint64_t>(_imageSize.height) - top);
    return image.pixels && image.bitsPerComponent == 8 &&
           image.componentsPerPixel() == expectedComponents &&
           image.width == static_cast<std::uint64_t>(_imageSize.width) &&
           image.height == expectedRows && image.bytesPerRow >= image.width * expectedComponents;
}

bool ZEStreamingPNGWriter::addSlice(const SliceImage& image) {
    if (!sliceFits(image)) {
        ZLOG_ERROR("PNG slice {} does not match the image size", currentSliceNumber);
        return false;
    }
    if (currentSliceNumber == 0) {
        if (!initFileHandles()) {
            return false;
        }
        // zlib's own format (default level, 32 KiB window, memory level 8), framed here so that
        // the Adler-32 of the data comes from a vectorised routine: zlib's scalar one takes a
        // twentieth of the writer's time. The bytes written are the same.
        int result = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (result != Z_OK) {
            ZLOG_ERROR("!!!! could not init deflate, reason {}", result);
            return false;
        }
        adler = 1; // the Adler-32 of no bytes
        appendPending(zlibHeader);
        streamStarted = true;
    }
    writeScanlines(image);
    ++currentSliceNumber;
    return !failed;
}

void ZEStreamingPNGWriter::writeScanlines(const SliceImage& image) {
    for (std::size_t i = 0; i < image.height && !failed; ++i) {
        fillScanline(image.row(i), image.width);
        deflateBytes(scanline, Z_NO_FLUSH);
        if (pendingSize >= idatThreshold) {
            writePendingIDAT();
        }
    }
}

// One scanline: filter type 0, then RGBA, RGB or grey bytes per pixel.
void ZEStreamingPNGWriter::fillScanline(const std::uint8_t* source, std::size_t width) {
    std::size_t outputBytesPerPixel =
        _colorType == colorTypeRGBA ? 4 : (_colorType == colorTypeRGB ? 3 : 1);
    scanline.resize(width * outputBytesPerPixel + 1);
    std::uint8_t* output = scanline.data();
    *output++ = 0;
    if (_colorType == colorTypeGreyscale) {
        std::copy(source, source + width, output);
        return;
    }
    const std::uint8_t* table = unpremultiplyTable().data();
    if (_colorType == colorTypeRGBA) {
        fillRGBAScanline(source, width, output, table);
    } else {
        fillRGBScanline(source, width, output, table);
    }
}

// Runs deflate over the bytes, growing the compressed buffer by 16 KiB whenever the pending
// output fills it, until all input is consumed and output space is left over.
void ZEStreamingPNGWriter::deflateBytes(std::span<const std::uint8_t> bytes, int flush) {
    if (compressedData.empty()) {
        compressedData.resize(compressedBufferStep);
    }
    if (!bytes.empty()) {
        adler = static_cast<std::uint32_t>(libdeflate_adler32(adler, bytes.data(), bytes.size()));
    }
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    do {
        if (pendingSize == compressedData.size()) {
            compressedData.resize(compressedData.size() + compressedBufferStep);
        }
        stream.next_out = compressedData.data() + pendingSize;
        stream.avail_out = static_cast<uInt>(compressedData.size() - pendingSize);
        if (deflate(&stream, flush) == Z_STREAM_ERROR) {
            failed = true;
            return;
        }
        pendingSize = compressedData.size() - stream.avail_out;
    } while (stream.avail_out == 0 || stream.avail_in != 0);
}

void ZEStreamingPNGWriter::appendPending(std::span<const std::uint8_t> bytes) {
    if (compressedData.size() < pendingSize + bytes.size()) {
        compressedData.resize(pendingSize + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), compressedData.begin() + static_cast<std::ptrdiff_t>(pendingSize));
    pendingSize += bytes.size();
}

// The buffer is kept for the next chunk: only its pending count starts again.
void ZEStreamingPNGWriter::writePendingIDAT() {
    writePNGChunkID("IDAT", {compressedData.data(), pendingSize}, _destinationFileHandle);
    pendingSize = 0;
}

bool ZEStreamingPNGWriter::initFileHandles() {
    _destinationFileHandle = fileHandleForPNGStreamAtPath(_destinationPath, _colorType);
    return _destinationFileHandle != nullptr && !failed;
}

// Creates the file (under a temporary name beside the destination) with signature and IHDR.
FILE* ZEStreamingPNGWriter::fileHandleForPNGStreamAtPath(const std::string& path,
                                                         unsigned colorType) {
    std::string pattern = path + ".XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        ZLOG_ERROR("Could not create PNG file {}", path);
        return nullptr;
    }
    temporaryPath = pattern;
    fchmod(descriptor, 0644);
    FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        close(descriptor);
        failed = true;
        return nullptr;
    }
    failed = std::fwrite(pngSignature.data(), 1, pngSignature.size(), file) != pngSignature.size();
    std::vector<std::uint8_t> header;
    appendBigEndian(header, static_cast<std::uint32_t>(_imageSize.width));
    appendBigEndian(header, static_cast<std::uint32_t>(_imageSize.height));
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0, 0});
    writePNGChunkID("IHDR", header, file);
    return file;
}

void ZEStreamingPNGWriter::writePNGChunkID(const char* chunkID, std::span<const std::uint8_t> data,
                                           FILE* fileHandle) {
    std::span<const std::uint8_t> type(reinterpret_cast<const std::uint8_t*>(chunkID), 4);
    auto length = bigEndian(static_cast<std::uint32_t>(data.size()));
    auto crc = bigEndian(crc32Of(crc32Of(0, type), data));
    bool written =
        std::fwrite(length.data(), 1, 4, fileHandle) == 4 &&
        std::fwrite(type.data(), 1, 4, fileHandle) == 4 &&
        (data.empty() || std::fwrite(data.data(), 1, data.size(), fileHandle) == data.size()) &&
        std::fwrite(crc.data(), 1, 4, fileHandle) == 4;
    failed = failed || !written;
}

bool ZEStreamingPNGWriter::commit() {
    if (!_destinationFileHandle) {
        return true;
    }
    bool finished = finalizePNGStreamForFileHandle(_destinationFileHandle);
    _destinationFileHandle = nullptr;
    if (!finished || std::rename(temporaryPath.c_str(), _destinationPath.c_str()) != 0) {
        discardFile();
        return false;
    }
    temporaryPath.clear();
    return true;
}

bool ZEStreamingPNGWriter::finalizePNGStreamForFileHandle(FILE* fileHandle) {
    deflateBytes({}, Z_FINISH);
    appendPending(bigEndian(adler));
    writePendingIDAT();
    deflateEnd(&stream);
    streamStarted = false;
    compressedData = {};
    writePNGChunkID("IEND", {}, fileHandle);
    bool flushed = std::fflush(fileHandle) == 0 && fsync(fileno(fileHandle)) == 0;
    bool closed = std::fclose(fileHandle) == 0;
    return !failed && flushed && closed;
}

void ZEStreamingPNGWriter::discardFile() {
    if (_destinationFileHandle) {
        std::fclose(_destinationFileHandle);
        _destinationFileHandle = nullptr;
    }
    if (!temporaryPath.empty()) {
        std::remove(temporaryPath.c_str());
        temporaryPath.clear();
    }
}

} // namespace zeb
