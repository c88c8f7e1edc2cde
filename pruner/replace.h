// pruner/replace.h - putting the kept part in the log's place, and finishing a replacement that
// an earlier run left unfinished.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "pruner/file_trouble.h"
#include "pruner/own_files.h"
#include "pruner/replace_record.h"

namespace pruner {

struct Job;

// Ends the run with the file-trouble stop, the log untouched and the work file erased, when the
// file system tells that the disk cannot take the rewrite of the job's log from the work file (on
// the disk, tailFrom as ReplaceLog takes it); returns when it can, or when the file system cannot
// tell.
// Called before anything is done for the rewrite, so that no byte is archived for a log the
// rewrite then cannot touch.
void RefuseRewriteWithoutRoom(const Job& job, platform::File work, std::string_view workName, std::uint64_t tailFrom);

// How a rewrite of a log ended. Spoiled: another program cut the log short during it, so it was
// given up, the log left as that program made it and the record and the work file set aside
// under names of their own; the run record says so already, and the stop's reason is noted
// (platform::NoteStop) for the file-trouble stop that ends the run, or for a run that skips the
// log instead to take back. Where no name was free to set them aside, they hold the directory's
// names, and the run ends at once with the file-trouble stop.
enum class Rewritten : std::uint8_t { Done, Spoiled };

// Done only when the job's log holds exactly the work file's bytes followed by whatever was
// appended to the log from tailFrom on, and the work file is gone. work is open and on the disk;
// the log is the job's as the pass holds it, open and locked; both stay the caller's to close,
// work excepted, which is closed here, whatever the answer. The signals held during the rewrite
// are released.
Rewritten ReplaceLog(Job& job, platform::File work, std::string_view workName, std::uint64_t tailFrom);

// A replacement record that a run cannot finish: which log it names and why, in words.
struct StuckReplacement {
    bool stuck;
    bool ofActivityLog;   // the record's log is the activity log itself
    std::string logPath;  // as the record names it
    std::string reason;
    // A rewrite that another program spoiled, given up and set aside rather than stuck: what the
    // note and the run record say of it, one line each; empty otherwise.
    std::vector<std::string> setAside;
};
// Before anything else of a run: a replacement record left by a run that ended inside its
// replacement is carried out to its end. When it cannot be, nothing is touched and the answer
// says why; the record and the work file stay for the user to decide.
StuckReplacement FinishInterruptedReplacement();
// What the run says of a stuck replacement, on standard error and in its run record: which log,
// why, and what the user can do, one line each, not yet cut to the length of a text.
std::vector<std::string> StuckReplacementLines(const StuckReplacement& stuck);
// True when a replacement record is waiting for the next run; logName receives the log it names,
// spoiled whether it is of a rewrite that another program spoiled, which the run sets aside.
bool InterruptedReplacement(std::string& logName, bool& spoiled);
// Why the log cannot be pruned when it carries the mark of a rewrite that some run left
// unfinished, wherever its record is: such a log holds a half-written front. Empty when it
// carries none, or only this folder's own record's.
std::string MarkRefusal(platform::File log, std::string_view logName);
// The run-time error report's line that the refusal of such a log shows.
std::string MarkStopLine();
// Ends the run with access denied (5), that line and the refusal, when there is one.
void RefuseLogInRewrite(platform::File log, std::string_view logName);


}  // namespace pruner
