// pruner/own_files.h - the names of the program's own files in the current directory, and how
// long a run waits for what another run or program holds: one home for the pass, the
// replacement, the activity log and the run sequence.
#pragma once
#include <string_view>

namespace pruner {

constexpr std::string_view ActivityLogName = "TANSIVEX.LOG";
constexpr std::string_view WorkFileName = "TANSIVEX.TMP";
// While a log is being rewritten it names the log and the work file that holds its kept part, so
// that a run after a crash can finish the rewrite.
constexpr std::string_view RecordName = "TANSIVEX.RPL";
// Where a record of an append to an archive under way is kept: the archive's device, inode and
// length before the append, on the disk before the first byte is appended.
constexpr std::string_view ArchiveRecordName = "TANSIVEX.ARC";
// The run lock: one run at a time in a directory.
constexpr std::string_view RunLockName = "TANSIVEX.LCK";
// The mark a log carries while it is rewritten, whose value is the replacement record's absolute
// path: a run from any folder sees that the log is half rewritten.
constexpr std::string_view RewriteMarkName = "user.tansivex.rewrite";

// How long a job waits for a log that another program holds locked, and a run for another run in
// the same directory to end.
constexpr unsigned LogLockMilliseconds = 3000;
constexpr unsigned RunLockMilliseconds = 60000;

}  // namespace pruner
