// The simulator's built-in picture font: 5 x 7 glyphs for the printable
// ASCII characters, enough for a device's name, address, stream and clock.
// Built in so that the simulator reads no font file and needs no GUI
// library. Internal to devicesim (and its tests, which render the same text
// to find it in a decoded picture).
#pragma once

#include <cstdint>
#include <string>

namespace devicesim::font {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kAdvance = 6;  // one blank column between characters

// The seven rows of c, top first, the leftmost pixel in bit 4; null for a
// character the font does not have.
const uint8_t* Glyph(char c);

// Writes text into an 8-bit plane (width x height, rows stride bytes apart)
// at (x, y) with every glyph pixel a scale x scale square of value; pixels
// beyond the plane are left out. A character the font lacks shows as "?",
// and a UTF-8 sequence counts as one such character.
void DrawText(uint8_t* plane, int stride, int width, int height, int x, int y, int scale,
              const std::string& text, uint8_t value);

}  // namespace devicesim::font

namespace devicesim::picture {

// Where the generated live picture writes its lines of text: line 0 the
// device's name, 1 its address, stream and size, 2 the clock. The text
// grows with the picture so that it reads at every size.
struct TextPlace {
    int x = 0, y = 0, scale = 1;
};
TextPlace TextLine(int pictureWidth, int line);

// Luma of the picture's text.
constexpr uint8_t kTextLuma = 235;

}  // namespace devicesim::picture
