// The parts that the tools' words are made of: numbers as text, one after another, and places.
#pragma once

#include "input.hpp"
#include "numbers.hpp"

#include <string>
#include <type_traits>

namespace enh {

// The decimal digits of n, which may pass long long.
inline std::string wide_text(wide n) {
    std::string digits;
    for (wide m = n; digits.empty() || m != 0; m /= 10)
        digits += static_cast<char>('0' + static_cast<int>(m < 0 ? -(m % 10) : m % 10));
    if (n < 0) digits += '-';
    return {digits.rbegin(), digits.rend()};
}

// The parts one after another, integers as std::to_string writes them.
template <class... Parts> std::string cat(const Parts&... parts) {
    std::string text;
    auto add = [&text]<class Part>(const Part& part) {
        if constexpr (std::is_same_v<Part, wide>)
            text += wide_text(part);
        else if constexpr (std::is_integral_v<Part>)
            text += std::to_string(part);
        else
            text += part;
    };
    (add(parts), ...);
    return text;
}

// "name:line:column".
inline std::string place(const char* name, Position p) {
    return cat(name, ":", p.line, ":", p.column);
}

} // namespace enh
