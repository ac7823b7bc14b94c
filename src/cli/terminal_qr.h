// A QR code drawn with half-block characters: two rows of modules to a line,
// so the login link's code fits an 80-column terminal and stays square.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The code for `text` with a quiet zone of four modules, one UTF-8 string per line: "█" both modules of a
// column dark, "▀" the upper one, "▄" the lower one, " " neither. With `colours` each line is black on
// white whatever the terminal's own colours, as a reader needs; without, the characters are the ink.
std::vector<std::string> qrHalfBlockLines(std::string_view text, bool colours);

}  // namespace velmo
