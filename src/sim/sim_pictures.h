// The pictures the simulated service hands out, as real JPEG files: the login
// QR code and head images. Clients save and show them, so they must decode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The modules of the QR code for `text` (error correction level M), row by
// row; true is dark. Empty when libqrencode refuses the text.
std::vector<std::vector<bool>> simQrCodeModules(std::string_view text);

// A `size` x `size` JPEG of that QR code, centred with a white quiet zone of
// at least four modules, every module the same whole number of pixels wide.
// Empty when the code does not fit.
std::string simQrCodeJpeg(std::string_view text, int size = 430);

// A `size` x `size` JPEG: a square in a colour chosen by `colourSeed` with
// `letter` (A-Z, 0-9; anything else shows "?") drawn in white.
std::string simHeadImageJpeg(std::string_view colourSeed, char letter, int size = 132);

}  // namespace velmo
