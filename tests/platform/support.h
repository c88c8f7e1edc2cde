// tests/platform/support.h - what the platform tests share: a fresh scratch directory per test,
// files read and written byte for byte, and the plain console output of code run in a child.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platformtest {

// A new empty directory, current for the test and removed after it.
class Scratch : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path scratch;

private:
    std::filesystem::path previous;
};

void WriteBytes(const std::filesystem::path& name, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& name);

// Runs body in a death-test child whose standard output goes to a file (so the console is
// plain), ends the child with ExitProcess(0) and returns every byte the child wrote.
std::string PlainOutputOf(const std::function<void()>& body);

}  // namespace platformtest
