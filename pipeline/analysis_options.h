// Every setting of every analysis, described once with its rule, and the
// cvsweep subcommands that take them. The command line's flags and usage,
// Python's keyword arguments and the workbench's boxes come from this table
// or are checked against it; each front-end turns its own input into a
// number, a text or a yes, and the rules here decide, with messages that name
// the setting, not a front-end's spelling. All of it is constant data and pure
// functions: safe to call concurrently.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cv {

struct AnalysisRequest;

// Flag: a switch with no value ("--json"; True/False in Python).
enum class OptionType { Number, Text, Flag };

// Where a setting acts: on reading the files, on the C-V fit, the profile,
// the MOS capacitor's analysis, the spectra, admittance spectroscopy, the DRT,
// or on the output alone.
enum class OptionStage { Read, Fit, Profile, Mos, Spectra, Admittance, Drt, Output };

struct Option {
  std::string_view name;  // the keyword: "c_unit" (Python); the flag is "--c-unit"
  OptionType type;
  OptionStage stage;
  std::string_view value;  // what the value is, for usage texts: "F", "up|down|any"
  std::string_view unit;   // "Hz", "m²", "" where none
  std::string_view help;   // one line
  // The rule and the place of the value, one of them by the type: `text` also
  // takes a Number's word (the temperature's "file"). Each throws SettingError.
  void (*number)(AnalysisRequest&, double) = nullptr;
  void (*text)(AnalysisRequest&, const Option&, std::string_view) = nullptr;
  void (*flag)(AnalysisRequest&, bool) = nullptr;
  std::string_view keyword = {};  // Python's spelling, where the name is a Python word
};

// The settings, in the order usage texts list them.
std::span<const Option> AnalysisOptions();

// The setting called `name` (keyword or flag spelling, "c_unit" or "c-unit"), or null.
const Option* FindOption(std::string_view name);

// The command-line spelling of a setting: "--c-unit".
std::string FlagOf(const Option& option);

// Python's keyword of a setting: its name, or "lam" for "lambda".
std::string_view KeywordOf(const Option& option);

// A cvsweep subcommand and the settings it takes.
struct Command {
  std::string_view name;                       // "fit"
  std::span<const std::string_view> settings;  // its own, in usage order
  bool reading = false;                        // every Read setting too, as [READING]
  std::string_view required = {};              // a setting it cannot do without: "epsr"
  std::string_view files = "FILE...";          // what follows the settings in its usage
};

// The subcommands that take settings, in the order usage texts list them.
std::span<const Command> AnalysisCommands();

// The subcommand called `name`, or null.
const Command* FindCommand(std::string_view name);

// Whether `command` takes `option`.
bool Takes(const Command& command, const Option& option);

// Sets a Number setting. Throws SettingError.
void SetNumber(AnalysisRequest& request, const Option& option, double value);
// Sets a Text setting ("up", "pF", "2,3", "file" for the temperature). Throws SettingError.
void SetText(AnalysisRequest& request, const Option& option, std::string_view value);
// Sets a Flag setting on or off. Throws SettingError for a setting that is no flag.
void SetFlag(AnalysisRequest& request, const Option& option, bool on);

}  // namespace cv
