// tests/support/scratch.h - what the unit tests of every folder share: a fresh scratch directory
// made current for each test, and whole files written and read back byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A new empty directory, current for the test (and for its death-test children), removed after
// it even when the test leaves read-only files behind.
class Scratch : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path scratch;

private:
    std::filesystem::path previous;
};

void WriteBytes(const std::filesystem::path& name, std::string_view bytes);
// Every byte of the file; nothing when there is no such file.
std::string ReadBytes(const std::filesystem::path& name);
// Every byte of the file, or "<missing>" when it cannot be opened, so that a file expected
// empty cannot pass for one that is not there.
std::string ReadBytesOrMissing(const std::filesystem::path& name);

}  // namespace testsupport
