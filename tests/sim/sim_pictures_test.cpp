/*
 * Decodes the pictures the simulated service sends and checks them by pixel. The QR picture is
 * read back into a grid of modules and compared with simQrCodeModules. It must also show the three
 * finder patterns and a quiet zone of at least four modules. The head image is checked for its
 * size, a background colour that differs between users, and a white glyph. Reading thresholds each
 * pixel's grey at 128, takes the bounding box of the dark pixels, and samples the centre of each
 * module.
 */
#include "sim/sim_pictures.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

namespace velmo {
namespace {

// The "JPEG" format is given explicitly, so a body that is not a JPEG decodes to a null image,
// which the tests assert against.
QImage decode(const std::string& jpeg) {
    return QImage::fromData(QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())), "JPEG");
}

// A threshold at mid-grey keeps JPEG ringing near pure black or white from flipping a module.
bool dark(const QImage& gray, int x, int y) { return qGray(gray.pixel(x, y)) < 128; }

// The QR code read back from the picture: its module grid sampled at module centres.
struct ReadBack {
    int left = 0;
    int top = 0;
    int scale = 0;
    std::vector<std::vector<bool>> modules;
};

// Only the left, right and top edges are found, because the code is square and the bottom follows
// from the scale. The scale is the dark width divided by the module count in integer division: a
// 21-module code 210 pixels wide gives 10. On an image with no dark pixel, right stays -1 and left
// stays at the width, so the scale comes out negative and the caller's ASSERT_GT stops the test.
ReadBack readBack(const QImage& image, std::size_t moduleCount) {
    ReadBack back;
    int left = image.width();
    int right = -1;
    int top = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!dark(image, x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
        }
    }
    back.left = left;
    back.top = top;
    back.scale = (right - left + 1) / static_cast<int>(moduleCount);
    back.modules.assign(moduleCount, std::vector<bool>(moduleCount));
    for (std::size_t row = 0; row < moduleCount; ++row) {
        for (std::size_t column = 0; column < moduleCount; ++column) {
            // Sampling at scale/2 inside each module hits its centre, away from the edges that
            // JPEG compression blurs.
            back.modules[row][column] = dark(image, left + static_cast<int>(column) * back.scale + back.scale / 2,
                                             top + static_cast<int>(row) * back.scale + back.scale / 2);
        }
    }
    return back;
}

// The finder pattern every QR code has in three corners: a dark ring, a light ring, a dark 3 x 3 core.
bool finderAt(const std::vector<std::vector<bool>>& modules, std::size_t row, std::size_t column) {
    for (std::size_t r = 0; r < 7; ++r) {
        for (std::size_t c = 0; c < 7; ++c) {
            const std::size_t ring = std::min(std::min(r, c), std::min(6 - r, 6 - c));
            if (modules[row + r][column + c] != (ring != 1)) return false;
        }
    }
    return true;
}

TEST(SimQrCodePicture, IsAJpegOfTheCodeWithAQuietZone) {
    for (const std::string uuid : {"gZ3iSPYh8A==", "4ZYgFG4_cg=="}) {
        SCOPED_TRACE(uuid);
        const std::string text = "https://login.weixin.qq.com/l/" + uuid;
        const std::string jpeg = simQrCodeJpeg(text);
        // At least three bytes are required, so the two-byte prefix check always has bytes to
        // compare and the image has something beyond its start marker.
        ASSERT_GT(jpeg.size(), 2u);
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        const QImage image = decode(jpeg);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 430);
        EXPECT_EQ(image.height(), 430);

        const auto expected = simQrCodeModules(text);
        // 21 modules is the smallest QR code, so a shorter grid means simQrCodeModules produced no
        // code at all.
        ASSERT_GE(expected.size(), 21u);
        const ReadBack back = readBack(image, expected.size());
        ASSERT_GT(back.scale, 0);
        // The picture is 430 pixels on a side. Left, top and right margins must each be at least
        // four modules wide, the quiet zone a reader needs to find the code.
        EXPECT_GE(back.left, 4 * back.scale);
        EXPECT_GE(back.top, 4 * back.scale);
        EXPECT_GE(430 - (back.left + back.scale * static_cast<int>(expected.size())), 4 * back.scale);
        EXPECT_TRUE(finderAt(back.modules, 0, 0));
        EXPECT_TRUE(finderAt(back.modules, 0, expected.size() - 7));
        EXPECT_TRUE(finderAt(back.modules, expected.size() - 7, 0));
        // Finder patterns alone prove only the shape; comparing the whole grid proves the picture
        // carries this text's code.
        EXPECT_EQ(back.modules, expected);
    }
}

// The two texts differ in a single character, so the encoding must depend on every character, not
// just the length or the prefix.
TEST(SimQrCodePicture, DifferentTextsGiveDifferentCodes) {
    EXPECT_NE(simQrCodeModules("https://login.weixin.qq.com/l/AAAAAAAAAA=="),
              simQrCodeModules("https://login.weixin.qq.com/l/AAAAAAAAAB=="));
}

// Two users with the same letter must differ in the background at pixel (2,2), so the colour comes
// from the user name.
TEST(SimHeadImage, IsASquareJpegWithAWhiteLetterOnAColour) {
    const QImage first = decode(simHeadImageJpeg("@aaaa", 'Z'));
    const QImage second = decode(simHeadImageJpeg("@bbbb", 'Z'));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(first.size(), QSize(132, 132));
    EXPECT_NE(first.pixel(2, 2), second.pixel(2, 2));
    // The top bar of a Z runs across the glyph's first row.
    const int cell = 132 / 10;
    const int top = (132 - 7 * cell) / 2 + cell / 2;
    EXPECT_GT(qGray(first.pixel(66, top)), 220);
    EXPECT_LT(qGray(first.pixel(2, 2)), 200);
}

}  // namespace
}  // namespace velmo
