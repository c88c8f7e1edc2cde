// tests/pruner/support.cpp - the screen made plain again, and a log replaced by names.
#include "tests/pruner/support.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "pruner/replace.h"
#include "pruner/search_key.h"

namespace prunertest {

void ResetScreen()
{
    // The window and attribute are set before the clear, so that the blanking covers the whole
    // screen in 0x07 whatever window or colour an earlier test left.
    platform::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
    platform::SetTextAttribute(0x07);
    platform::ClearWindow();
}

void ReplaceByName(std::string_view workName, std::string_view logName)
{
    platform::File work{};
    if (!platform::TryOpenPrivate(workName, work))
        pruner::FileTroubleStop(workName);
    pruner::Job job{{}, std::string(logName), {}, 0, nullptr, 0, pruner::CutMatch::CutOffDay, pruner::JobWrites::Real,
                    {false, ".", {}, 0}, {{}, false}, {}};
    if (!platform::TryOpenLog(logName, job.log.file))
        pruner::FileTroubleStop(logName);
    pruner::ReplaceLog(job, work, workName, platform::FileSize(job.log.file));
    platform::Close(job.log.file);
}

namespace {

// The job of a real run for the log, its log opened and locked here as the job's check opens it.
pruner::Job JobNamed(const pruner::LogTypeRule& rule, std::string_view logName, std::uint16_t daysToKeep,
                     pruner::CutMatch match, pruner::JobWrites writes)
{
    pruner::Job job{std::string(rule.keyword), std::string(logName), std::to_string(daysToKeep), 0, &rule,
                    daysToKeep, match, writes, {false, ".", {}, 0}, {{}, false}, {}};
    if (!pruner::TryOpenJobLog(logName, job.log.file))
        platform::RunTimeError(platform::AccessDenied);
    job.log.held = true;
    return job;
}

}  // namespace

void RunPassNamed(const platform::Date& today, const pruner::LogTypeRule& rule, std::string_view logName,
                  std::uint16_t daysToKeep, pruner::CutMatch match)
{
    pruner::Job job = JobNamed(rule, logName, daysToKeep, match, pruner::JobWrites::Real);
    pruner::RunPruningPassOn(today, job);
    pruner::ReleaseJobLog(job);
}

pruner::PassPreview PreviewNamed(const platform::Date& today, const pruner::LogTypeRule& rule,
                                 std::string_view logName, std::uint16_t daysToKeep, pruner::CutMatch match)
{
    pruner::Job job = JobNamed(rule, logName, daysToKeep, match, pruner::JobWrites::LeftOut);
    const pruner::PassPreview preview = pruner::PreviewPass(today, job);
    pruner::ReleaseJobLog(job);
    return preview;
}

// Seven days back from Monday 10 May 1993 is Monday 3 May 1993, the day every key given here is
// of; a key of another day would make the pass search for something else than the test says.
void PruneNamed(const pruner::LogTypeRule& rule, std::string_view key, std::string_view logName)
{
    constexpr platform::Date May10 = {1993, 5, 10, 1};
    ASSERT_EQ(pruner::BuildSearchKey(rule, {5, 3, 93, 1}), key) << "not the key of 3 May 1993";
    RunPassNamed(May10, rule, logName, 7);
}

}  // namespace prunertest
