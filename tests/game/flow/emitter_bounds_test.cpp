// Every object and scenery emitter driven at the end of dspram and outside it, over a
// program ROM of random bytes: what does not fit is dropped, the words that land are the
// leading words of the full output, and the images on either side of dspram keep every
// byte.
#include "base/byte_order.h"
#include "game/flow/debug_pages.h"
#include "game/services/emitter_tables.h"
#include "game/services/ending_emitters.h"
#include "game/world/object_emitters.h"
#include "game/world/scene_chains.h"
#include "game/world/terrain_props.h"
#include "tests/game/services/emitter_fixture.h"

#include <random>

namespace {

// Work RAM offset of the twelve random longs that random_rom writes; fresh points all three object
// cells at WRAM_BASE plus this offset, and ending_backdrop_packets reads from the same address.
constexpr uint32_t OBJECT_AT = 0x9000;
// Program ROM offset of the one range record; random_rom writes it after the random fill so that
// every seed keeps it.
constexpr uint32_t RANGE_RECORDS = 0x39228;

class EmitterBoundsTest : public EmitterTest {
protected:
    // The same seed gives the same ROM image and object longs each time. The record and the longs
    // are laid down after the fill, since the fill rewrites every ROM byte.
    void random_rom(uint32_t seed) {
        std::mt19937 rng(seed);
        for (uint8_t& b : program_rom) b = uint8_t(rng());
        // One range record that holds t = 50, so that the range emitter writes.
        const int32_t record[5] = {0, 100, 1000, 2000, 0x1234};
        for (uint32_t k = 0; k < 5; k++)
            store_be32(&program_rom[RANGE_RECORDS + 4 * k], uint32_t(record[k]));
        // The 48 bytes from OBJECT_AT come from the same generator as the ROM bytes, so they too
        // depend only on the seed.
        for (uint32_t k = 0; k < 12; k++) wram_long_set(OBJECT_AT + 4 * k, int32_t(rng()));
    }

    // Puts back the work RAM cells the emitters read; the test hands it to
    // expect_writers_inside_dspram as the set-up callback.
    void fresh() {
        wram_long_set(W_DL_LAST_HEADER, 0);
        wram_long_set(W_DL_LAST_BANK, 0);
        wram_long_set(W_SUBPART_COUNT, 0);
        wram_long_set(W_OBJECT_LIST_LENGTH, 3);
        w_cell_set(W_KEYFRAME_COUNTER, 0);
        w_cell_set(W_LANDMARK_GATE, 0);
        wram_long_set(W_COURSE_NUMBER, 0);
        wram_long_set(W_CAMERA_CELL, 30);
        mode_word(0x0040);
        // All three cells get the same bus address, so the plain, rotating and compound emitters
        // read the same twelve longs.
        for (uint32_t cell : {W_OBJECT_PLAIN, W_OBJECT_ROTATING, W_OBJECT_COMPOUND})
            wram_long_set(cell, int32_t(WRAM_BASE + OBJECT_AT));
    }

    std::vector<dl_writer> writers() {
        // Static so that the capture-less lambdas below can name it.
        static const char* const lines[2] = {"SKY 1", "volta"};
        static const int32_t pos[3] = {1, 2, 3};
        return {
            {"object_packet_header", [] { dl_cursor_set(object_packet_header(OBJECT_RECORD_PLAIN, pos, dl_cursor_get())); }},
            {"object_packet_fill", [] { dl_cursor_set(object_packet_fill(dl_cursor_get())); }},
            {"fixed_model_packet", [] { fixed_model_packet(); }},
            {"object_packet_emit", [] { object_packet_emit(); }},
            {"object_packet_emit_rotating", [] { object_packet_emit_rotating(); }},
            {"object_packet_emit_compound", [] { object_packet_emit_compound(); }},
            {"train_packets_emit", [] { train_packets_emit(1, 9, 100); }, false, true},
            {"marker_object_render", [] { marker_object_render(nullptr); }},
            {"object_list_emit", [] { object_list_emit(); }},
            {"object_list_emit_staged", [] { object_list_emit_staged(); }},
            {"dl_emit_segment_chain", [] { dl_emit_segment_chain(-20480, 10000, 40); }},
            {"chain_scene_render", [] { chain_scene_render(); }},
            {"radial_packets", [] { radial_packets(100, 2000, 60); }},
            {"range_packets", [] { range_packets(50); }},
            {"dl_emit_object_list", [] { dl_emit_object_list(SYNTH_ENDING_LIST, 8, -0x6000); }},
            {"ending_backdrop_packets", [] { ending_backdrop_packets(WRAM_BASE + OBJECT_AT, SYNTH_BACKDROP_TABLE); }},
            {"terrain_props_dispatch (course 0)", [] { terrain_props_dispatch(); }},
            {"terrain_props_dispatch (course 2)",
             [] {
                 // Set inside the lambda so this entry differs from the course 0 one; fresh writes
                 // course 0 back.
                 wram_long_set(W_COURSE_NUMBER, 2);
                 terrain_props_dispatch();
             }},
            {"menu_text_draw", [] { menu_text_draw(1, 2, lines); }, false, true},
        };
    }
};

TEST_F(EmitterBoundsTest, NoEmitterStoresOutsideDspramUnderRandomRom) {
    // Stderr is captured here and dropped at the end, so the emitters' messages stay out of the
    // test log.
    testing::internal::CaptureStderr();
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        random_rom(seed);
        expect_writers_inside_dspram(writers(), [this] { fresh(); });
    }
    testing::internal::GetCapturedStderr();
    // The guard counter must have risen over the three seeds, so the runs did reach the guard and
    // did not all fit with room to spare.
    EXPECT_GT(dl_guard_count, 0u);
}

}  // namespace
