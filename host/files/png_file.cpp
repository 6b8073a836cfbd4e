/*
 * Writes an RGB picture as an 8-bit truecolour PNG of three chunks. png_write_rgb checks the size,
 * has png_idat_build prefix and compress every row into one buffer, then writes the signature and
 * the IHDR, IDAT and IEND chunks through png_write_chunk into a user_file_out whose commit reports
 * any failed write. On failure errno holds the reason.
 */
#include "host/files/png_file.h"

#include "base/byte_order.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace {

// The rows with their filter byte 0, compressed at level 6; null on failure.
uint8_t* png_idat_build(int width, int height, const uint8_t* rgb, uLongf* packed_size) {
    // Each row gets one filter byte ahead of its width*3 bytes: width 2 gives rows of 7 bytes.
    size_t row = size_t(width) * 3 + 1, raw_size = row * size_t(height);
    uint8_t* raw = static_cast<uint8_t*>(malloc(raw_size));
    // compressBound is the most compress2 can need, so the output buffer is never too small.
    uLongf bound = compressBound(uLong(raw_size));
    uint8_t* packed = raw ? static_cast<uint8_t*>(malloc(bound)) : nullptr;
    if (packed) {
        for (int y = 0; y < height; y++) {
            raw[row * size_t(y)] = 0;
            memcpy(raw + row * size_t(y) + 1, rgb + (row - 1) * size_t(y), row - 1);
        }
        *packed_size = bound;
        // packed_size goes in as the buffer's capacity and comes back as the compressed length.
        if (compress2(packed, packed_size, raw, uLong(raw_size), 6) != Z_OK) {
            free(packed);
            packed = nullptr;
        }
    }
    free(raw);
    return packed;
}

// Writes one chunk: length, type, data and the CRC-32 of type and data (big-endian). A
// failed write is kept in out and reported by its commit.
void png_write_chunk(user_file_out* out, const char* type, const uint8_t* data, uint32_t length) {
    uint8_t head[8], tail[4];
    store_be32(head, length);
    memcpy(head + 4, type, 4);
    // The CRC covers type then data, never the length.
    uLong crc = crc32(0L, head + 4, 4);
    if (length) crc = crc32(crc, data, length);
    store_be32(tail, uint32_t(crc));
    user_file_out_write(out, head, 8);
    user_file_out_write(out, data, length);
    user_file_out_write(out, tail, 4);
}

}  // namespace

bool png_write_rgb(const char* path, int width, int height, const uint8_t* rgb, const char* tag, unsigned mode) {
    if (width <= 0 || height <= 0) {
        if (tag) fprintf(stderr, "%s cannot write %s: the picture is %dx%d\n", tag, path, width, height);
        errno = EINVAL;
        return false;
    }
    uLongf packed_size = 0;
    uint8_t* packed = png_idat_build(width, height, rgb, &packed_size);
    if (!packed) {
        if (tag) fprintf(stderr, "%s cannot write %s: %s\n", tag, path, strerror(ENOMEM));
        errno = ENOMEM;
        return false;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Bytes 10 to 12 (compression, filter, interlace) stay 0: the standard methods and no
    // interlace.
    uint8_t ihdr[13] = {};
    store_be32(ihdr, uint32_t(width));
    store_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    user_file_out out;
    bool ok = user_file_out_open(&out, path, tag, mode);
    if (ok) {
        user_file_out_write(&out, signature, 8);
        png_write_chunk(&out, "IHDR", ihdr, 13);
        png_write_chunk(&out, "IDAT", packed, uint32_t(packed_size));
        png_write_chunk(&out, "IEND", nullptr, 0);
        ok = user_file_out_commit(&out);
    }
    // errno is kept around free so the caller sees the reason from the open or the writes.
    int error = errno;
    free(packed);
    errno = error;
    return ok;
}
