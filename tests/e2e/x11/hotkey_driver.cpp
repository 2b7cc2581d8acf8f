// Registers F6 and F7 and prints a line each time one fires, until standard input closes.
// Prints what start() reported, then "ready".
#include "platform/backends.h"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    std::unique_ptr<quillmere::Hotkeys> keys = quillmere::make_hotkeys();
    const std::string problem = keys->start(
        [] {
            std::printf("F6\n");
            std::fflush(stdout);
        },
        [] {
            std::printf("F7\n");
            std::fflush(stdout);
        });
    if (!problem.empty())
        std::printf("problem: %s\n", problem.c_str());
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    keys.reset();
    std::printf("stopped\n");
    return 0;
}
