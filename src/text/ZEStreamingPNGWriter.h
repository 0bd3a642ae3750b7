#pragma once

#include "text/Dimensions.h"
#include "text/SliceImage.h"
#include "text/SliceRect.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zeb {

// Writes a PNG file band by band without ever holding the whole image: the rendering block is
// asked for 20-row slices from the top, each slice's rows become unfiltered scanlines of one
// continuous deflate stream, and the compressed bytes go to the file as IDAT chunks once 32 KiB
// have accumulated. The file appears at its path only when it is complete; a write that fails
// leaves nothing behind.
class ZEStreamingPNGWriter {
public:
    // Returns the slice of exactly the given rectangle, or nothing when it cannot be produced.
    using RenderingBlock = std::function<std::optional<SliceImage>(const SliceRect&)>;

    static constexpr unsigned colorTypeGreyscale = 0;
    static constexpr unsigned colorTypeRGB = 2;
    static constexpr unsigned colorTypeRGBA = 6;
    static constexpr unsigned sliceHeight = 20;

    // `size` is in pixels and rounded half away from zero. An image without rows or columns
    // writes no file and succeeds.
    static bool writePNGToURL(const std::string& path, Dimensions size, unsigned colorType,
                              const RenderingBlock& renderingBlock);
    static bool writePNGToURL(const std::string& path, Dimensions size,
                              const RenderingBlock& renderingBlock);
    // The colour without alpha to `path`, then the alpha values as greyscale to `alphaPath`.
    static bool writeSplittedPNGToURL(const std::string& path, const std::string& alphaPath,
                                      Dimensions size, const RenderingBlock& renderingBlock);

    static std::uint32_t crc32ForData(std::span<const std::uint8_t> data);

private:
    ZEStreamingPNGWriter(std::string destinationPath, unsigned colorType, Dimensions imageSize);
    ~ZEStreamingPNGWriter();
    ZEStreamingPNGWriter(const ZEStreamingPNGWriter&) = delete;
    ZEStreamingPNGWriter& operator=(const ZEStreamingPNGWriter&) = delete;

    bool writeAllSlices(const RenderingBlock& renderingBlock);
    bool addSlice(const SliceImage& image);
    bool sliceFits(const SliceImage& image) const;
    void writeScanlines(const SliceImage& image);
    void fillScanline(const std::uint8_t* source, std::size_t width);
    bool initFileHandles();
    FILE* fileHandleForPNGStreamAtPath(const std::string& path, unsigned colorType);
    void writePNGChunkID(const char* chunkID, std::span<const std::uint8_t> data, FILE* fileHandle);
    void deflateBytes(std::span<const std::uint8_t> bytes, int flush);
    void appendPending(std::span<const std::uint8_t> bytes);
    void writePendingIDAT();
    bool commit();
    bool finalizePNGStreamForFileHandle(FILE* fileHandle);
    void discardFile();

    std::string _destinationPath;
    std::string temporaryPath;
    FILE* _destinationFileHandle = nullptr;
    unsigned _colorType;
    Dimensions _imageSize;
    std::uint64_t currentSliceNumber = 0;
    std::vector<std::uint8_t> compressedData;
    // Compressed bytes at the start of `compressedData` not yet written as an IDAT chunk.
    std::size_t pendingSize = 0;
    // Adler-32 of the uncompressed stream, for the zlib trailer.
    std::uint32_t adler = 0;
    z_stream stream{};
    bool streamStarted = false;
    bool failed = false;
    std::vector<std::uint8_t> scanline;
};

} // namespace zeb
