#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

// The stand-in tools' command lines: every option is read before anything
// starts, so --help prints the usage and a mistyped option starts nothing.
struct ToolOption {
    const char* name;
    int* number = nullptr;  // a whole number from min to max
    long min = 0;
    long max = 0;
    std::string* text = nullptr;  // or any text (a file name)
};

// -1 to go on; otherwise the exit code: 0 once --help or -h printed `usage`,
// 2 once an unknown option or a bad value was refused (on the error output).
inline int readToolOptions(int argc, char** argv, const char* tool, const char* usage,
                           std::initializer_list<ToolOption> options)
{
    const auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n%s", tool, why.c_str(), usage);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        const auto known =
            std::find_if(options.begin(), options.end(), [&option](const ToolOption& o) { return option == o.name; });
        if (known == options.end())
            return refuse("unknown option " + option);
        if (i + 1 >= argc)
            return refuse(option + " needs a value");
        const char* value = argv[++i];
        if (known->text) {
            *known->text = value;
            continue;
        }
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(value, &end, 10);
        if (errno != 0 || end == value || *end != '\0' || v < known->min || v > known->max)
            return refuse(option + " takes a whole number from " + std::to_string(known->min) + " to " +
                          std::to_string(known->max) + ", not " + value);
        *known->number = int(v);
    }
    return -1;
}
