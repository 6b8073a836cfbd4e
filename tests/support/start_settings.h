// The host's settings as the program starts, before any case changes them: a case that
// changes them puts these back.
#pragma once
#include "host/files/device_settings.h"
#include "host/files/settings.h"

extern const host_settings_state start_host_settings;
extern const joy_mapping start_joy_map;
extern const encoder_settings start_encoder_config;
