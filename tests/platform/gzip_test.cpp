// tests/platform/gzip_test.cpp - gzip members through zlib: a member made here is read whole by
// the system's own gzip, carries its tag where asked, and the members of a file are walked to the
// end of the last whole one, whatever tears the end.
#include "platform/gzip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

using GzipTest = testsupport::Scratch;

// Runs the command through the system's shell and returns std::system's status. The tests only
// compare it with 0, because the form of any other value depends on the platform.
int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// The caller closes the file. A failed open is recorded with EXPECT, since ASSERT needs a function
// returning void, so the test still goes on with whatever file then holds.
platform::File Open(const std::string& name)
{
    platform::File file{};
    EXPECT_TRUE(platform::TryOpenStream(name, file)) << name;
    return file;
}

// A text of many lines, compressible but not trivially so.
std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "05-0" + std::to_string(i % 9 + 1) + "-1993 line " + std::to_string(i * 7919 % 10007) + "\r\n";
    return text;
}

TEST_F(GzipTest, AMemberIsWholeToTheSystemsGzipAndCarriesItsTag)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string tag;
    };
    // The binary case passes its length, 5, because a string built from the bare literal would end
    // at the leading NUL and be empty.
    const Case cases[] = {
        {"empty, untagged", "", ""},
        {"one line, tagged", "05-10-1993 today\r\n", "tansivex 2049 12 MAIL.LOG"},
        {"many lines, tagged", Lines(20000), "tansivex 1 2 name with blanks"},
        {"binary bytes, untagged", std::string("\0\x1a\xff\r\n", 5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> member;
        ASSERT_TRUE(platform::CompressMember(c.bytes, c.tag, member));
        WriteFile("M.GZ", std::string(member.data(), member.size()));
        // The test mode checks the member's CRC and length; the unpacking below then shows that
        // the bytes themselves, CR LF included, come back unchanged.
        ASSERT_EQ(Shell("gzip -t M.GZ"), 0);
        ASSERT_EQ(Shell("gzip -dc M.GZ > M.OUT"), 0);
        EXPECT_EQ(ReadFile("M.OUT"), c.bytes);
        const platform::File file = Open("M.GZ");
        std::string tag;
        EXPECT_EQ(platform::ReadFirstTag(file, tag), !c.tag.empty());
        if (!c.tag.empty()) {
            EXPECT_EQ(tag, c.tag);
        }
        platform::Close(file);
    }
}

// The walk's answers for files the system's gzip made, member by member, and then tore.
TEST_F(GzipTest, TheWalkEndsAtTheLastWholeMember)
{
    WriteFile("A", Lines(3000));
    WriteFile("B", "05-11-1993 second member\r\n");
    // Joined with && so that a failure of either gzip gives a status other than 0.
    ASSERT_EQ(Shell("gzip -6 -c A > A.GZ && gzip -6 -c B > B.GZ"), 0);
    const std::string a = ReadFile("A.GZ");
    const std::string b = ReadFile("B.GZ");
    struct Case {
        std::string name;
        std::string bytes;
        std::uint64_t wholeEnd;
        std::uint64_t members;
    };
    // A gzip member ends in eight bytes, the CRC and then the length, low byte first. B is 26
    // bytes long, so its last trailer byte is 0; making it 1 claims 16,777,242 bytes while the CRC
    // still fits, so only a check of the length finds the tear.
    const Case cases[] = {
        {"nothing", "", 0, 0},
        {"one member", a, a.size(), 1},
        {"two members", a + b, a.size() + b.size(), 2},
        {"second member cut short", a + b.substr(0, b.size() - 3), a.size(), 1},
        {"second member's header only", a + b.substr(0, 10), a.size(), 1},
        {"first member cut in its middle", a.substr(0, a.size() / 2), 0, 0},
        {"bytes of no member after one", a + "not gzip at all", a.size(), 1},
        {"a torn byte in the second member's trailer", a + b.substr(0, b.size() - 1) + "\x01", a.size(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("W.GZ", c.bytes);
        const platform::File file = Open("W.GZ");
        const platform::MemberWalk walk = platform::WalkMembers(file);
        EXPECT_EQ(walk.wholeEnd, c.wholeEnd);
        EXPECT_EQ(walk.members, c.members);
        EXPECT_FALSE(walk.tagged) << "the system's gzip writes no extra field";
        platform::Close(file);
    }
}

TEST_F(GzipTest, TheWalkReadsTheFirstMembersTagAndNoLaterOnes)
{
    std::vector<char> first;
    std::vector<char> second;
    ASSERT_TRUE(platform::CompressMember(Lines(10), "tansivex 7 8 X.LOG", first));
    ASSERT_TRUE(platform::CompressMember(Lines(5), "tansivex 9 9 OTHER.LOG", second));
    // Members laid end to end are themselves a valid gzip file. The two tags differ, so a walk
    // that let the later one replace the first would fail below.
    WriteFile("T.GZ", std::string(first.data(), first.size()) + std::string(second.data(), second.size()));
    ASSERT_EQ(Shell("gzip -t T.GZ"), 0);
    const platform::File file = Open("T.GZ");
    const platform::MemberWalk walk = platform::WalkMembers(file);
    EXPECT_EQ(walk.members, 2u);
    EXPECT_EQ(walk.wholeEnd, fs::file_size("T.GZ"));
    EXPECT_TRUE(walk.tagged);
    EXPECT_EQ(walk.tag, "tansivex 7 8 X.LOG");
    platform::Close(file);
}

}  // namespace
