/*
 * Turns a text into a square grid of QR modules through libqrencode, one call at a time under a
 * function-wide lock, copying the library's byte-per-module matrix into rows of booleans before
 * freeing it.
 */
#include "text/qr_modules.h"

#include <qrencode.h>

#include <memory>
#include <mutex>
#include <string>

namespace velmo {

std::vector<std::vector<bool>> qrCodeModules(std::string_view text) {
    // libqrencode is not documented as safe for calls from several threads at once.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string zeroEnded(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(zeroEnded.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    const auto width = static_cast<std::size_t>(code->width);
    std::vector<std::vector<bool>> modules(width, std::vector<bool>(width));
    for (std::size_t row = 0; row < width; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            // Only bit 0 of each libqrencode byte, the dark bit, is kept.
            modules[row][column] = (code->data[row * width + column] & 1) != 0;
        }
    }
    return modules;
}

}  // namespace velmo
