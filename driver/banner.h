// driver/banner.h - the start-up banner: the 4000-byte screen image, and the copyright notice
// that the fatal stop also writes.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace driver {

constexpr std::string_view CopyrightNotice = "Copyright (C) 2026 The TANSIVEX authors";

std::array<std::uint8_t, 4000> BannerImage();

}  // namespace driver
