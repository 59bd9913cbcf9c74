// The default window icon's pixel data: what a window shows in its title bar.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "default_window_icon.hpp"

namespace {

using quillory::icons::DEFAULT_WINDOW_ICON;
using quillory::icons::DEFAULT_WINDOW_ICON_SIZE;

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(std::size_t x, std::size_t y) {
  const std::size_t i = (y * DEFAULT_WINDOW_ICON_SIZE + x) * 4;
  return {DEFAULT_WINDOW_ICON[i], DEFAULT_WINDOW_ICON[i + 1], DEFAULT_WINDOW_ICON[i + 2],
          DEFAULT_WINDOW_ICON[i + 3]};
}

// Colour families of the picture. They tell the tones apart in straight RGBA order, so a
// copy stored as BGRA (blue and red swapped) fails them.
bool is_coral(Rgba p) {
  return p.r >= 230 && p.g >= 80 && p.g <= 150 && p.b <= 110;
}
bool is_raspberry(Rgba p) {
  return p.r >= 150 && p.r <= 230 && p.g <= 50 && p.b >= 50 && p.b <= 120;
}
bool is_pink(Rgba p) {
  return p.r >= 220 && p.g >= 120 && p.b >= 160 && p.b > p.g;
}

TEST(DefaultWindowIcon, EveryPixelIsOpaque) {
  for (std::size_t i = 3; i < DEFAULT_WINDOW_ICON.size(); i += 4) {
    ASSERT_EQ(DEFAULT_WINDOW_ICON[i], 255) << "pixel " << i / 4;
  }
}

TEST(DefaultWindowIcon, ShowsACoralAndRaspberryHeartOnPink) {
  struct Probe {
    std::size_t x, y;
    bool (*is)(Rgba);
    const char* what;
  };
  const Probe probes[] = {
      {0, 0, is_pink, "top-left corner"},
      {31, 0, is_pink, "top-right corner"},
      {0, 31, is_pink, "bottom-left corner"},
      {31, 31, is_pink, "bottom-right corner"},
      {15, 2, is_pink, "above the heart's notch"},
      {16, 31, is_pink, "below the heart's tip"},
      {10, 12, is_coral, "left lobe"},
      {15, 20, is_coral, "left of the centre line"},
      {21, 12, is_raspberry, "right lobe"},
      {16, 20, is_raspberry, "right of the centre line"},
  };
  for (const Probe& probe : probes) {
    const Rgba p = pixel(probe.x, probe.y);
    EXPECT_TRUE(probe.is(p)) << probe.what << " (" << probe.x << ", " << probe.y << ") is " << p.r << ", "
                             << p.g << ", " << p.b;
  }
}

// Each half of the heart has one tone: no raspberry (even blended into the background) on
// the left, no coral on the right. Blends with pink keep the tone's signature: raspberry
// alone pulls green below 100, coral alone puts red more than 130 above blue.
TEST(DefaultWindowIcon, EachHalfOfTheHeartHasOneTone) {
  std::size_t coral = 0;
  std::size_t raspberry = 0;
  for (std::size_t y = 0; y < DEFAULT_WINDOW_ICON_SIZE; ++y) {
    for (std::size_t x = 0; x < DEFAULT_WINDOW_ICON_SIZE; ++x) {
      const Rgba p = pixel(x, y);
      if (x < DEFAULT_WINDOW_ICON_SIZE / 2) {
        EXPECT_GE(p.g, 100) << "raspberry on the left at (" << x << ", " << y << ")";
        coral += is_coral(p) ? 1 : 0;
      } else {
        EXPECT_LE(p.r - p.b, 130) << "coral on the right at (" << x << ", " << y << ")";
        raspberry += is_raspberry(p) ? 1 : 0;
      }
    }
  }
  // The heart is the picture's subject, not a speck: each half covers a good part of its side.
  EXPECT_GE(coral, 150U);
  EXPECT_GE(raspberry, 150U);
}

// The background lightens toward the centre: along the top row and the left column the
// brightness rises from the corner to the middle of the edge.
TEST(DefaultWindowIcon, BackgroundLightensTowardTheCentre) {
  auto brightness = [](Rgba p) { return p.r + p.g + p.b; };
  for (std::size_t i = 0; i + 1 < DEFAULT_WINDOW_ICON_SIZE / 2; ++i) {
    EXPECT_LE(brightness(pixel(i, 0)), brightness(pixel(i + 1, 0))) << "top row at " << i;
    EXPECT_LE(brightness(pixel(0, i)), brightness(pixel(0, i + 1))) << "left column at " << i;
  }
  EXPECT_LT(brightness(pixel(0, 0)) + 60, brightness(pixel(15, 0)));
}

}  // namespace
