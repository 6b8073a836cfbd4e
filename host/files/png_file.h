// PNG files of RGB pictures: signature, IHDR, one IDAT of zlib level 6, IEND.
#pragma once
#include "base/user_files.h"

#include <cstdint>

// Writes width x height RGB bytes (top row first) as a PNG through a temporary file that
// takes the name only when whole (`mode` as user_file_write's). False with one line
// "<tag> cannot write <path>: <reason>", the file at path as it was; under
// USER_FILE_NO_CLOBBER a name already taken gives false with errno EEXIST and no line. A
// null tag says nothing: the caller says the failure in its own words.
bool png_write_rgb(const char* path, int width, int height, const uint8_t* rgb, const char* tag,
                   unsigned mode = USER_FILE_KEEP_LINK);
