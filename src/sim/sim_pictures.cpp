/*
 * Draws the simulator's pictures, a QR code for a login link and a coloured head image showing one
 * letter, and returns each as JPEG bytes. Both drawing functions hold one process-wide mutex while
 * they build the module grid or image and encode it through jpegOf. The QR picture scales the grid
 * from qrCodeModules into a white square. The head picture takes its colour from a hash of a seed
 * text and paints a 5 by 7 glyph in white cells.
 */
#include "sim/sim_pictures.h"

#include "text/qr_modules.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velmo {
namespace {

// Connection threads ask for pictures at the same time; libqrencode and Qt's
// image writer plugins are not documented as safe for that, so one at a time.
std::mutex& pictureMutex() {
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe even when threads reach it together.
    static std::mutex mutex;
    return mutex;
}

// The smallest white margin, in modules, that the QR picture must leave around the code.
constexpr int quietModules = 4;

std::string jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 92; an empty string stands for a failed encode.
    if (!image.save(&buffer, "JPEG", 92)) return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// 5 x 7 glyphs, one row per entry, the leftmost pixel in bit 4.
using Glyph = std::array<std::uint8_t, 7>;

Glyph glyphFor(char letter) {
    static constexpr std::array<Glyph, 26> letters{{
        {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
        {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
        {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
        {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
        {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
        {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
        {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
        {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
        {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
        {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
        {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
        {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
        {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
    }};
    static constexpr std::array<Glyph, 10> digits{{
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
        {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
        {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
        {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
        {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
        {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    }};
    static constexpr Glyph question{0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};
    // Lower-case letters share the capitals' glyphs; anything that is neither a letter nor a digit
    // gets the question mark.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') return letters[static_cast<std::size_t>(letter - 'A')];
    if (letter >= '0' && letter <= '9') return digits[static_cast<std::size_t>(letter - '0')];
    return question;
}

// FNV-1a: the same name always gets the same colour.
std::uint32_t hashOf(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

std::vector<std::vector<bool>> simQrCodeModules(std::string_view text) { return qrCodeModules(text); }

std::string simQrCodeJpeg(std::string_view text, int size) {
    std::lock_guard lock(pictureMutex());
    const auto modules = qrCodeModules(text);
    const int width = static_cast<int>(modules.size());
    // An empty module grid, or a size too small for one pixel per module including both margins,
    // yields an empty string.
    if (width == 0 || size < width + 2 * quietModules) return {};
    // Each module becomes a square of whole pixels and the code is centred: a 25-module grid in
    // 430 pixels gives scale 430 / 33 = 13, a 325-pixel code and an offset of 52, which is at
    // least the 4 * 13 margin.
    const int scale = size / (width + 2 * quietModules);
    const int offset = (size - scale * width) / 2;

    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < scale * width; ++y) {
        uchar* line = image.scanLine(offset + y);
        // Pixel rows and columns map back to modules by integer division by the scale.
        const auto& row = modules[static_cast<std::size_t>(y / scale)];
        for (int x = 0; x < scale * width; ++x) {
            if (row[static_cast<std::size_t>(x / scale)]) line[offset + x] = 0;
        }
    }
    return jpegOf(image);
}

std::string simHeadImageJpeg(std::string_view colourSeed, char letter, int size) {
    std::lock_guard lock(pictureMutex());
    const std::uint32_t hash = hashOf(colourSeed);
    // Mid-tone colours, so the white letter stands out on every one of them.
    const int red = 60 + static_cast<int>(hash & 0x7F);
    const int green = 60 + static_cast<int>((hash >> 8) & 0x7F);
    const int blue = 60 + static_cast<int>((hash >> 16) & 0x7F);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(qRgb(red, green, blue));

    const Glyph glyph = glyphFor(letter);
    // Cells are a tenth of the size and the glyph is centred: at size 100 a cell is 10 pixels and
    // the glyph 50 by 70, starting 25 from the left and 15 from the top.
    const int cell = size / 10;
    const int left = (size - 5 * cell) / 2;
    const int top = (size - 7 * cell) / 2;
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
            // Column 0 tests bit 4 and column 4 tests bit 0, matching the glyph rows' layout.
            if ((glyph[static_cast<std::size_t>(row)] & (0x10 >> column)) == 0) continue;
            for (int y = 0; y < cell; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(top + row * cell + y));
                for (int x = 0; x < cell; ++x) line[left + column * cell + x] = qRgb(255, 255, 255);
            }
        }
    }
    return jpegOf(image);
}

}  // namespace velmo
