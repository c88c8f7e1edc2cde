// tests/support/text.h - text as the tests of every folder write and compare it: lines in CR LF,
// the program's fixed texts that tests in several folders expect, stamp lines with their date
// or time masked, and bytes made readable for a failure message.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Lines each followed by CR LF, as the program writes its text files.
std::string CrLf(const std::vector<std::string>& lines);

// The copyright notice at the right end of the banner's last row, which the fatal stop writes too.
constexpr std::string_view Copyright = "Copyright (C) 2026 The TANSIVEX authors";
// What a fatal stop writes when standard output is no terminal: an empty line, the message,
// "TANSIVEX Terminating!", the error level and the copyright notice, each ended by LF.
std::string FatalOutput(std::string_view message, int code);

// A stamp line of the activity log, "----------  MM-DD-YY  HH:MM:SS" with a digit for each
// letter and nothing else on its line, masked in either of two ways. Lines end at LF, with or
// without a CR before it; any other line, a stamp of the wrong shape included, stays as it is.
// MaskTimes masks the time alone, for runs whose date is pinned; Stamp gives such a line.
std::string MaskTimes(std::string_view text);
std::string Stamp(std::string_view dateStamp);
// MaskStamps masks date and time, for runs on the real clock; MaskedStamp is such a line.
std::string MaskStamps(std::string_view text);
constexpr std::string_view MaskedStamp = "----------  mm-dd-yy  hh:mm:ss";

// Bytes made readable: CR and LF as \r and \n, a backslash doubled, any other byte below 32 or
// above 126 as \xNN.
std::string Visible(std::string_view bytes);

}  // namespace testsupport
