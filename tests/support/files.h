// tests/support/files.h - what the tests of every folder share about files: a fresh scratch
// directory made current for each test, whole files written and read back byte for byte, and
// the opens the tests make through the platform's trust rules.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/where.h"

namespace testsupport {

// A new empty directory, current for the test (and for its death-test children). It is removed
// afterwards, even when the test leaves read-only files behind; when the test failed it is
// kept for a look and its path is printed.
class Scratch : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path scratch;

private:
    std::filesystem::path previous;
};

void WriteFile(const std::filesystem::path& name, std::string_view bytes);
// Every byte of the file, or "<NAME cannot be read>" when it cannot be opened, so that a file
// expected empty cannot pass for one that is not there.
std::string ReadFile(const std::filesystem::path& name);
bool Exists(const std::filesystem::path& name);
void MakeReadOnly(const std::filesystem::path& name);  // clears every write permission bit
// Everything in the current directory goes, so the next run of a table's case starts from the
// same files.
void ClearDirectory();
// The names in the current directory, sorted.
std::vector<std::string> Listing();

// Opens through the trust rules the program's own opens go through, ending the run with the
// run-time error report on a failure as they do. An existing file for reading and writing, its
// name found in any case:
platform::File OpenStream(std::string_view name, platform::Where where = platform::Where::current());
// A file for writing, made when absent and emptied when there:
platform::File CreateText(std::string_view name, platform::Where where = platform::Where::current());

}  // namespace testsupport
