// pruner/archive.h - keeping what a job cuts: every cut byte compressed, once, into the log's
// archive file NAME-YYYYMMDD.gz in the archive folder, and the archive files older than the days
// asked for removed. The job's setting, and the calls the job, the pass and the replacement make.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/archive_files.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace pruner {

struct Job;

// What the run's archive options ask of each job.
struct ArchiveSetting {
    bool on;
    std::string folder;       // as a log's name is written; "." for the log's own folder
    std::string shownFolder;  // in front of the file's name in the job's lines; empty for the log's own
    std::uint16_t keepDays;   // archive files dated more days back are removed; 0: none is
};

// The archive of one job under way, which the job holds (Job::archiving): the folder and the
// archive file while the job has them open, what the log's archive files are known by, and what
// went in.
struct JobArchive {
    ArchiveSetting setting;   // the job's, for the lines and the removal of old archive files
    bool open;                // the folder is open
    platform::ArchiveFolder folder;
    platform::Date today;
    std::string logFileName;  // as it is on disk
    std::string tag;          // what the first member of each of the log's archive files carries
    platform::LogOwner owner;
    platform::File archive;
    bool archiveOpen;
    std::string archiveName;
    std::uint64_t archived;   // bytes before compression
    platform::File record;
    bool recordOpen;
};

// The job's archive folder opened and checked, before the pass, when its setting asks for an
// archive: a folder that is not there ends the run with path not found (3), one the trust rules
// refuse with access denied (5). The job holds its log.
void OpenJobArchive(const platform::Date& today, Job& job);
// The bytes the job cuts appended to the archive, before the log is touched: those before cutAt,
// then, for a text that a Ctrl-Z ended, those from the Ctrl-Z up to tailFrom. When this returns
// they are on the disk, the archive's folder too, and a record says where the append began; a
// run that ends before the log's rewrite is recorded takes the append back.
void ArchiveCutBytes(Job& job, std::uint64_t cutAt, std::uint64_t tailFrom);
// The rewrite is recorded: from now on the cut will be made, by this run or the next.
void KeepArchivedBytes();
// The log holds its new content on the disk: the record of the append goes, and the job's
// descriptor of it, for a job's rewrite; job is null for a rewrite an earlier run left.
void ForgetArchiveRecord(JobArchive* job);
// After the job's size line: the line saying what was archived, the archive files older than
// the days asked for removed with a line each, and the folder given back.
void EndJobArchive(JobArchive& job);
// For a job whose rewrite was given up (pruner/replace.h) instead: the archive file and the
// folder given back as they stand, with no line and no archive file removed, so that they are
// as the file-trouble stop leaves them; the append stays for good.
void AbandonJobArchive(JobArchive& job);

// The refusal of the job's archive folder, as its job would stop on it: the error (0 when the
// folder would be taken), the run-time error report's line of that stop, and why. Nothing stays
// open; for a run that skips an entry whose job would be refused.
struct ArchiveFolderRefusal {
    std::uint8_t code;
    std::string line;
    std::string reason;
};
ArchiveFolderRefusal RefusalOfArchiveFolder(const platform::Date& today, const Job& job);

// What a dry run says the archive would get and lose: cutAt and the job's log as the preview read it.
void PreviewJobArchive(const platform::Date& today, const Job& job, bool cuts, std::uint64_t cutAt);

// What the check before a run finds of an archive: the code the run would stop with (0 when it
// would go on), and the line the check reports, if any; a note on standard error says why.
struct ArchiveCheck {
    std::uint8_t code;
    std::string line;
    bool skippable = false;  // a refusal of the folder or file: where faulty entries are skipped, so is this one
};
// The job's archive as the run would take it, before and after its pass: its folder, and, when
// the pass cuts, the archive file the cut bytes would go to. Nothing is made, written or locked.
ArchiveCheck CheckJobArchive(const platform::Date& today, const Job& job, bool cuts, std::uint64_t cutAt);

// Before the jobs of a real run: an append that a run left unsettled, with no rewrite recorded
// after it, is taken back (the log was never cut).
void SettleInterruptedArchive();
// What a dry run says of it.
bool InterruptedArchive();
// What the check finds of it: the code the run's settling would stop with, and what it would do.
ArchiveCheck CheckInterruptedArchive();

}  // namespace pruner
