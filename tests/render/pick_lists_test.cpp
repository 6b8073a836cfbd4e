// The menu's pick lists, the seam-test list parser and the viewer controls.
#include "render/pick_lists.h"

#include "board/board_memory.h"
#include "board/sprite_records.h"
#include "render/renderer_switches.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

namespace {

// Builds a zeroed quad record carrying only a model code, which is all the object list groups by.
quad_record coded(uint32_t code) {
    quad_record q{};
    q.model_code = code;
    return q;
}

TEST(PickLists, ObjectsAreDistinctCodesWithCountsSortedByCode) {
    // Six quads over three codes in unsorted order, so the build must both count repeats and sort,
    // giving 70 twice, 71 once and 90 three times.
    std::vector<quad_record> quads = {coded(90), coded(70), coded(90), coded(71), coded(70), coded(90)};
    object_list_build(quads.data(), int(quads.size()));
    ASSERT_EQ(object_count(), 3);
    const int32_t want[3][2] = {{70, 2}, {71, 1}, {90, 3}};
    for (int i = 0; i < 3; i++) {
        int32_t code, n;
        object_info(i, &code, &n);
        EXPECT_EQ(code, want[i][0]);
        EXPECT_EQ(n, want[i][1]);
    }
    // The outputs start at 5 so the check proves an index past the end writes -1 and 0 rather than
    // leaving them untouched.
    int32_t code = 5, n = 5;
    object_info(object_count(), &code, &n);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(n, 0);
    // At most 512 codes are listed.
    std::vector<quad_record> many;
    // Every one of the 600 codes is distinct, so only the cap limits the count.
    for (uint32_t c = 0; c < 600; c++) many.push_back(coded(c));
    object_list_build(many.data(), int(many.size()));
    EXPECT_EQ(object_count(), OBJECT_LIST_MAX);
}

TEST(PickLists, BillboardsMatchTheNearestLayerOfTheSameKeyOnce) {
    board_memory_clear();
    sprite_call_list_reset();
    // Collecting is on only between these two calls, so exactly these three sprite calls reach the
    // list the billboard build matches against.
    sprite_call_list_collect(true);
    sprite_call(7, 12, 100, 100, 0x10, 0x20, 0x20, 0, 1);
    sprite_call(7, 13, 300, 100, 0x10, 0x20, 0x20, 0, 1);
    sprite_call(7, 14, 300, 100, 0x99, 0x20, 0x20, 0, 1);  // no layer with this key
    sprite_call_list_collect(false);
    // The key is built from the calls' first argument 7 and fifth argument 0x10, matching the
    // first two calls; the third call's 0x99 has no layer.
    const uint32_t key = 7 * 0x200000 + 0x10;
    // The layer at x 290 lies nearest the call at 300 (tile 13) and the one at 95 nearest the call
    // at 100 (tile 12); the key + 1 layer matches nothing, leaving two billboards that carry the
    // layers' positions and sizes.
    const sprite_layer layers[3] = {{key, 290, 95, 33, 34, 0, 0, 0}, {key, 95, 98, 30, 31, 1, 0, 0},
                                    {key + 1, 100, 100, 5, 5, 2, 0, 0}};
    billboard_list_build(layers, 3);
    ASSERT_EQ(billboard_count(), 2);
    int32_t tile, x, y, w, h;
    billboard_info(0, &tile, &x, &y, &w, &h);
    EXPECT_EQ(tile, 12);
    EXPECT_EQ(x, 95);
    EXPECT_EQ(w, 30);
    billboard_info(1, &tile, nullptr, nullptr, &w, nullptr);  // out pointers are optional
    EXPECT_EQ(tile, 13);
    EXPECT_EQ(w, 33);
    // An index past the list writes -1 for the tile and 0 through each pointer given.
    billboard_info(2, &tile, &x, nullptr, nullptr, &h);
    EXPECT_EQ(tile, -1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(h, 0);
    // Clears the collected calls so they do not reach later tests.
    sprite_call_list_reset();
}

TEST(SeamTestParse, RangesUpToSixteenItems) {
    // A lone code becomes a range whose low and high are equal.
    seam_test_parse("5,10-12");
    EXPECT_EQ(seam_test.active, 1);
    ASSERT_EQ(seam_test.count, 2);
    EXPECT_EQ(seam_test.low[0], 5);
    EXPECT_EQ(seam_test.high[0], 5);
    EXPECT_EQ(seam_test.low[1], 10);
    EXPECT_EQ(seam_test.high[1], 12);
    seam_test_parse("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_EQ(seam_test.count, 16);
    EXPECT_EQ(seam_test.high[15], 16);
    // In "-2147483648-7" the leading minus belongs to the low number, and the second dash starts
    // the high.
    seam_test_parse("2147483647,-2147483648-7");  // 32-bit codes at their limits
    ASSERT_EQ(seam_test.count, 2);
    EXPECT_EQ(seam_test.low[0], INT32_MAX);
    EXPECT_EQ(seam_test.low[1], INT32_MIN);
    EXPECT_EQ(seam_test.high[1], 7);
    // Resets the global state so later tests see the seam test off.
    seam_test = seam_test_state{};
}

// A list not of the form, read whole, arms nothing: the switches' line, the test off.
TEST(SeamTestParse, AListNotOfItsFormIsRefused) {
    const char* const lists[] = {
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17",  // a seventeenth
        "3 4,9", "", "4-", "4-5-6", "5,", ",5", "5x",
        "4294967301,-4294967296-7",  // past 32 bits: never the limits nor a wrapped 5
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        // Arming with "5" first shows each refused list clears an earlier one rather than just
        // leaving it empty.
        seam_test_parse("5");
        testing::internal::CaptureStderr();
        seam_test_parse(list);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("[ENV] SKYVOLTA_SEAMTEST=\"") + list +
                      "\" is no list of up to 16 model codes or ranges, like 5,10-12 -- ignored\n");
        EXPECT_EQ(seam_test.active, 0);
        EXPECT_EQ(seam_test.count, 0);
    }
}

TEST(ViewerControls, FreeCameraLevelViewAndModelClasses) {
    renderer_reset();
    float x = 0, y = 0;
    // x and y accumulate in the caller's floats (100 + 1000, -50 + 0); free_camera.z ends at 3
    // after calls passing 3 and then 0.
    free_camera_offset_add(100, -50, 3, &x, &y);
    free_camera_offset_add(1000, 0, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 1100);
    EXPECT_FLOAT_EQ(y, -50);
    EXPECT_FLOAT_EQ(free_camera.z, 3);
    renderer_reset();
    EXPECT_FLOAT_EQ(free_camera.x, 0);

    testing::internal::CaptureStdout();
    // The line printed names the new state, so the expectation depends on the prior value; the
    // second toggle restores it.
    bool was = level_view;
    level_view_toggle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), was ? "[LEVEL] Level view OFF\n" : "[LEVEL] Level view ON\n");
    level_view_toggle();

    // 113 and 186 are class 1 while 137 and 162 are class 0, so the class does not follow code
    // order.
    EXPECT_EQ(model_code_class_test(137), 0);
    EXPECT_EQ(model_code_class_test(162), 0);
    EXPECT_EQ(model_code_class_test(186), 1);
    EXPECT_EQ(model_code_class_test(113), 1);
}

}  // namespace
