// driver/banner.h - the start-up banner: the 4000-byte screen image, and the copyright notice
// that the fatal stop also writes.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace driver {

constexpr std::string_view CopyrightNotice = "Copyright (C) 2026 The TANSIVEX authors";

// The output window: the banner's rows 18 to 23, in white on black.
constexpr std::uint8_t OutputWindowTop = 18;
constexpr std::uint8_t OutputWindowBottom = 23;
constexpr std::uint8_t OutputWindowAttribute = 0x0F;

std::array<std::uint8_t, platform::ScreenBytes> BannerImage();

}  // namespace driver
