// The one parser of cvsweep's subcommands: their flags, values and files by
// the settings' table, and their usage texts from it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/analysis_request.h"

namespace cv {

// What a subcommand's arguments ask.
struct Arguments {
  AnalysisRequest request;  // finished (FinishRequest)
  std::vector<std::string> files;
};

// Why the arguments cannot be used: "--rs: the series resistance must be …",
// the flag before the rule's words, or "unknown option '--x'".
struct UsageError {
  std::string message;
};

// The arguments after `command`'s name: each a setting it takes ("--flag"
// and its value, "--switch"), "--" before files that begin with dashes, or a
// file. Throws UsageError. Safe to call concurrently.
Arguments ParseArguments(const Command& command, const std::vector<std::string>& args);

// The arguments of the subcommand `command`, or nullopt once their refusal
// and its usage are on `err` (the exit status is then 2).
std::optional<Arguments> ParseOrRefuse(std::string_view command,
                                       const std::vector<std::string>& args, std::ostream& err);

// `command`'s usage line(s), the first beginning with `prefix` ("usage: "),
// from its settings in the table.
std::string CommandUsage(const Command& command, const std::string& prefix);

// The usage lines of every subcommand that takes settings, and the reading settings.
std::string FitUsage();

// A message of several lines (the curves left out, one a line) with its line
// breaks kept and every other control character escaped.
std::string EscapedLines(const std::string& text);

// A refusal of `command`'s arguments on `err`: the C-V subcommands, which
// share the reading settings, show every usage, the others their own. Returns 2.
int UsageRefusal(const Command& command, const std::string& why, std::ostream& err);

}  // namespace cv
