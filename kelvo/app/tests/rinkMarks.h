#pragma once

// What the rink rehearsals touch and read: where a component row's keys lie on a judge's screen,
// the expert screen's button that serves the rink, and the lines, marks and numbers as the
// stations write them.

#include <cstddef>
#include <cstdio>
#include <string>

namespace vtest {

// Where a component row's keys lie, as fractions of the row: the whole numbers in its lowest
// sixth, thirteen columns wide each; the quarters above them.
struct Key {
    double fx;
    double fy;
};

inline Key wholeKey(int n)
{
    return Key{(n + 1) / 13.0 + 1 / 30.0, 1 - 1 / 12.0};
}

inline Key quarterKey(int quarter)
{
    static const double columns[] = {7.0, 8.5, 10.0};
    return Key{columns[quarter - 1] / 13 + 1 / 24.0, 1 - 2 / 6.0};
}

// The expert screen's button, named "serve", that makes the judges' hub serve the rink.
constexpr const char kServeButton[] =
    "<uiButton name=\"serve\" x=\"0.05\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x2E6EB4\""
    " text=\"Serve the rink\" cmd=\"zav_expert_comm rink\" />";

// A line as the stations frame it for the judges: STX text ETX.
inline std::string framed(const std::string& text)
{
    return "\x02" + text + "\x03";
}

// A judge's number in two digits, as the messages carry it.
inline std::string judgeNumber(int number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// A mark as the controller sends it: the value padded with blanks to five characters.
inline std::string padded(std::string value)
{
    value.resize(value.size() < 5 ? 5 : value.size(), ' ');
    return value;
}

inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace vtest
