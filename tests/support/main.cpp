// tests/support/main.cpp - the main of every test program. Under continuous integration (the
// environment variable CI set and not empty) a skipped test fails, naming the reason it gave
// for the skip, so that a check that could not run never passes for one that ran. By hand a skip
// stays a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {
namespace {

bool UnderContinuousIntegration()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// GoogleTest tells its listeners of a test's end in the reverse order of their adding, so this
// one, added after the printer, hears of it first: the failure it adds still belongs to the test,
// and the printer then reports the test failed rather than skipped.
class SkipFails : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestResult& result = *test.result();
        if (!result.Skipped())
            return;
        struct Skip { std::string file; int line; std::string reason; };
        std::vector<Skip> skips;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped())
                skips.push_back({part.file_name() != nullptr ? part.file_name() : "", part.line_number(),
                                 part.message()});
        }
        for (const Skip& skip : skips)
            ADD_FAILURE_AT(skip.file.c_str(), skip.line) << "skipped, which CI does not allow: " << skip.reason;
    }
};

}  // namespace
}  // namespace testsupport

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testsupport::UnderContinuousIntegration())
        testing::UnitTest::GetInstance()->listeners().Append(new testsupport::SkipFails);
    return RUN_ALL_TESTS();
}
