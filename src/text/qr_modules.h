// The modules of a QR code, made with libqrencode: what the simulated
// service's login picture shows and what velmo-cli draws in a terminal.
#pragma once

#include <string_view>
#include <vector>

namespace velmo {

// The modules of the QR code for `text` (error correction level M, 8-bit mode), row by row; true is dark.
// Empty when libqrencode refuses the text. Safe to call from several threads.
std::vector<std::vector<bool>> qrCodeModules(std::string_view text);

}  // namespace velmo
