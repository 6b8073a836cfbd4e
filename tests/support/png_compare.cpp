/*
 * Reads and compares RGB pictures for tests. png_read_rgb decodes only a narrow PNG form (8-bit
 * RGB, no interlace, filter 0 on every row), and ppm_read reads a binary P6 file; both fill an
 * rgb_picture with rows of width × 3 bytes, top row first. picture_difference compares two
 * pictures channel by channel within a tolerance. golden_check compares against a reference PNG,
 * or rewrites that reference when SKYVOLTA_UPDATE_GOLDEN is present.
 */
#include "tests/support/png_compare.h"

#include "base/byte_order.h"
#include "base/env_switch.h"
#include "host/files/png_file.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace {

}  // namespace

bool png_read_rgb(const std::string& path, rgb_picture* out, std::string* why) {
    std::vector<uint8_t> f = file_read(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (f.size() < 8 || memcmp(f.data(), signature, 8) != 0) {
        *why = path + ": not a PNG";
        return false;
    }
    std::vector<uint8_t> idat;
    int width = 0, height = 0;
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so it
    // needs len + 12 bytes. A length running past the file's end stops the walk instead of reading
    // beyond it.
    for (size_t at = 8; at + 12 <= f.size();) {
        uint32_t len = load_be32(&f[at]);
        if (len > f.size() - at - 12) break;
        const uint8_t* type = &f[at + 4];
        const uint8_t* data = &f[at + 8];
        // The CRC covers the type and the data, not the length.
        if (crc32(0L, type, 4 + len) != load_be32(&f[at + 8 + len])) {
            *why = path + ": chunk CRC does not match";
            return false;
        }
        if (memcmp(type, "IHDR", 4) == 0 && len == 13) {
            width = int(load_be32(data));
            height = int(load_be32(data + 4));
            if (data[8] != 8 || data[9] != 2 || data[12] != 0) {
                *why = path + ": not 8-bit RGB without interlace";
                return false;
            }
        } else if (memcmp(type, "IDAT", 4) == 0) {
            // IDAT chunks are joined in file order, because zlib must inflate their concatenation
            // as one stream.
            idat.insert(idat.end(), data, data + len);
        }
        at += 12 + size_t(len);
    }
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        *why = path + ": no usable IHDR";
        return false;
    }
    // Each row carries a filter byte before its pixels. For width 2 a row is 1 + 6 = 7 bytes, and
    // the inflated data must be exactly height rows of that size.
    size_t row = size_t(width) * 3 + 1;
    std::vector<uint8_t> raw(row * size_t(height));
    uLongf raw_size = uLongf(raw.size());
    if (uncompress(raw.data(), &raw_size, idat.data(), uLong(idat.size())) != Z_OK || raw_size != raw.size()) {
        *why = path + ": damaged image data";
        return false;
    }
    out->width = width;
    out->height = height;
    out->rgb.resize(size_t(width) * 3 * size_t(height));
    for (int y = 0; y < height; y++) {
        if (raw[row * size_t(y)] != 0) {
            *why = path + ": a row uses a filter other than 0";
            return false;
        }
        // Drops the filter byte: for width 2, row y's 6 pixel bytes go from raw[7y + 1] to
        // rgb[6y].
        memcpy(&out->rgb[(row - 1) * size_t(y)], &raw[row * size_t(y) + 1], row - 1);
    }
    return true;
}

std::string picture_difference(const rgb_picture& got, const rgb_picture& want, int tolerance) {
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", reference " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    long bad = 0;
    std::string first;
    for (size_t i = 0; i < got.rgb.size(); i++) {
        if (std::abs(int(got.rgb[i]) - int(want.rgb[i])) <= tolerance) continue;
        // Only the first differing channel is described; the rest are only counted. For width 640,
        // i = 1925 is pixel 641, which is x 1, y 1, channel 2.
        if (bad++ == 0) {
            size_t pixel = i / 3;
            first = "pixel (" + std::to_string(pixel % size_t(got.width)) + ", " +
                    std::to_string(pixel / size_t(got.width)) + ") channel " + std::to_string(i % 3) + " is " +
                    std::to_string(got.rgb[i]) + ", reference " + std::to_string(want.rgb[i]);
        }
    }
    return bad ? first + " (" + std::to_string(bad) + " channel values differ)" : std::string();
}

std::string golden_check(const rgb_picture& got, const std::string& reference_path, int tolerance) {
    if (env_present("SKYVOLTA_UPDATE_GOLDEN")) {
        return png_write_rgb(reference_path.c_str(), got.width, got.height, got.rgb.data(), "[GOLDEN]")
                   ? std::string()
                   : "cannot write " + reference_path;
    }
    rgb_picture want;
    std::string why;
    if (!png_read_rgb(reference_path, &want, &why)) return why;
    return picture_difference(got, want, tolerance);
}

bool ppm_read(const std::string& path, rgb_picture* out) {
    std::vector<uint8_t> f = file_read(path);
    int w = 0, h = 0, max = 0, used = 0;
    std::string text(f.begin(), f.begin() + std::min<size_t>(f.size(), 32));
    // %n records the header's length without adding to sscanf's count of 3. The header must fit in
    // the first 32 bytes and give a maximum of 255.
    if (sscanf(text.c_str(), "P6\n%d %d\n%d\n%n", &w, &h, &max, &used) != 3 || max != 255) return false;
    // The pixel bytes must fill the rest of the file exactly: after an 11-byte header, a 2 x 1
    // picture needs a 17-byte file.
    if (f.size() != size_t(used) + size_t(w) * h * 3) return false;
    out->width = w, out->height = h;
    out->rgb.assign(f.begin() + used, f.end());
    return true;
}
