#include "tests/support/start_settings.h"

// The three are constant-initialised aggregates, so these copies see their start values
// whatever the order of static initialisation.
const host_settings_state start_host_settings = host_settings;
const joy_mapping start_joy_map = joy_map;
const encoder_settings start_encoder_config = encoder_config;
