// tests/pruner/support.h - what the pruner's file tests share: a fresh scratch directory as the
// current directory for each test, whole files written and read back byte for byte, and the
// screen's rows as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// Each test runs in an empty directory of its own, removed afterwards; the pass and the
// replacement use the relative name TANSIVEX.TMP, so it has to be the current directory.
class ScratchTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::filesystem::path previous;
    std::filesystem::path directory;
};

void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);  // "<missing>" when there is no such file
bool Exists(const std::string& name);

// Lines each followed by CR LF.
std::string CrLf(std::initializer_list<std::string_view> lines);

// The TBS stamp MM-DD-YYYY of the day daysBack days before today by the platform's clock,
// worked out with the standard library's calendar rather than the program's.
std::string TbsStamp(int daysBack);

// Row 1 to 25 of screen memory: its 80 characters, and the attribute of one column.
std::string ScreenRow(int row);
std::uint8_t ScreenAttribute(int column, int row);
// The whole screen as the window, attribute 0x07, blank, the cursor at (1,1).
void ResetScreen();

}  // namespace support
