// A quad sink for tests: each record the walk hands over is appended to the
// std::vector<quad_record> that `data` points at.
#pragma once
#include "render/quad_geometry.h"

#include <vector>

inline void quad_list_append(const quad_record* q, void* data) {
    static_cast<std::vector<quad_record>*>(data)->push_back(*q);
}
