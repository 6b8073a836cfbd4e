// Where the menu's widgets lie from the window's top left: the built-in font's fixed
// layout, the same in every window the tests open (640 x 480 and 800 x 720).
#pragma once

struct menu_point {
    int x, y;
};
constexpr menu_point FILE_HEADER{25, 10}, DISPLAY_HEADER{80, 10}, AUDIO_HEADER{140, 10}, LEVELS_HEADER{193, 10},
                     MAPS_HEADER{244, 10}, CONTROLS_HEADER{302, 10}, BILLBOARDS_HEADER{446, 10}, RECORD_HEADER{518, 10};
constexpr menu_point TEST_MODE{60, 36}, SERVICE_BUTTON{80, 59}, RESTART{30, 82}, EXIT{28, 105};
constexpr menu_point WIDESCREEN_BOX{64, 36}, WIDE_HUD_BOX{64, 76}, RATE_DOWN{69, 493}, RATE_UP{345, 493}, MODE_800x600{100, 253},
                     NATIVE_ROW{100, 219}, ASPECT_STRETCH{100, 385}, ASPECT_16_9{100, 454}, WINDOWED{100, 93},
                     FULLSCREEN_DESKTOP{100, 116}, FULLSCREEN_EXCLUSIVE{100, 139};
constexpr menu_point ADVANCED_DAY_3{200, 99}, ADVANCED_DAY_4{200, 122}, NOVICE_LEVEL_1{200, 162}, NOVICE_LEVEL_2{200, 185},
                     ENDING_CLEARED{200, 248}, ENDING_BAD{290, 248}, PHASE_COMBO{250, 271}, GO_TO_PHASE{385, 271};
constexpr menu_point MAP_COURSE_2{250, 99}, EXIT_MAP_VIEW{260, 145};
constexpr menu_point FREEPLAY_BOX{282, 36}, CONTROLS_SAVE{290, 266}, CONTROLS_DEFAULTS{348, 266}, PEDAL_BUTTON{402, 243};
constexpr menu_point SHOW_BILLBOARDS{480, 36};
constexpr menu_point RECORD_BUTTON{540, 36};
constexpr int PHASE_9_ROW = 496;     // in the open phase list
constexpr int PHASE_LAST_ROW = 523;  // in the open phase list scrolled to its end
constexpr int PHASE_ROW_PITCH = 22;  // a phase row and the spacing below it
constexpr menu_point VOLUME_HALF{215, 77}, AUDIO_SAVE{138, 100};
