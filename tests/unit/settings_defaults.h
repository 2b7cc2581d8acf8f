#pragma once

#include <string>

// The settings file that holds the defaults, byte for byte.
inline const std::string DEFAULTS_FILE = "{\n"
                                         "    \"speed\": 15.0,\n"
                                         "    \"randomness\": 20,\n"
                                         "    \"typo_chance\": 3.0,\n"
                                         "    \"word_retype\": 2.0,\n"
                                         "    \"sentence_retype\": 1.0,\n"
                                         "    \"pause_chance\": 2.0,\n"
                                         "    \"pause_min\": 10,\n"
                                         "    \"pause_max\": 300\n"
                                         "}";
