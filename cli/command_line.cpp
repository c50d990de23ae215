#include "cli/command_line.h"

#include <algorithm>
#include <ostream>

#include "measured/text_lines.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// "[--area A]", "[--json]": a setting as usage texts write it.
std::string UsageWord(const Option& option, bool required = false) {
  const std::string text =
      FlagOf(option) + (option.type == OptionType::Flag ? "" : " " + std::string(option.value));
  return required ? text : "[" + text + "]";
}

// Words joined into lines no wider than 78 columns, each after `indent`.
std::string Wrapped(const std::vector<std::string>& words, const std::string& first,
                    const std::string& indent) {
  std::string out = first, line = first;
  for (const std::string& w : words) {
    if (line.size() + 1 + w.size() > 78 && line != first && line != indent) {
      out += "\n" + indent;
      line = indent;
    } else if (line != first || !first.empty()) {
      out += " ";
      line += " ";
    }
    out += w;
    line += w;
  }
  return out + "\n";
}

// "--from/--to": the flags of the settings a refusal names ("from,to").
std::string FlagsOf(std::string_view settings) {
  std::string flags;
  for (size_t start = 0; start <= settings.size();) {
    const size_t comma = std::min(settings.find(',', start), settings.size());
    if (const Option* option = FindOption(settings.substr(start, comma - start)))
      flags += (flags.empty() ? "" : "/") + FlagOf(*option);
    start = comma + 1;
  }
  return flags;
}

// Sets `option` from `value`, its text on the command line.
void SetFromText(AnalysisRequest& request, const Option& option, const std::string& flag,
                 const std::string& value) {
  try {
    if (option.type == OptionType::Number && !(option.text && value == "file")) {
      double number;
      try {
        number = TextToDouble(value, ".");
      } catch (const Exception&) {
        throw UsageError{flag + " takes a number, not " + QuoteField(value)};
      }
      SetNumber(request, option, number);
    } else {
      SetText(request, option, value);
    }
  } catch (const SettingError& e) {
    throw UsageError{flag + ": " + e.what()};
  }
}

}  // namespace

Arguments ParseArguments(const Command& command, const std::vector<std::string>& args) {
  Arguments parsed;
  AnalysisRequest& request = parsed.request;
  bool files_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (files_only || a.size() < 2 || a.rfind("--", 0) != 0) {
      parsed.files.push_back(a);
      continue;
    }
    if (a == "--") {
      files_only = true;
      continue;
    }
    // --codata stands for --constants codata.
    const bool codata = a == "--codata";
    const Option* option = FindOption(codata ? "constants" : std::string_view(a).substr(2));
    // Only the dashed spelling is the flag's.
    if (!option || (!codata && a != FlagOf(*option)) || !Takes(command, *option))
      throw UsageError{"unknown option " + QuoteField(a)};
    if (option->type == OptionType::Flag) {
      SetFlag(request, *option, true);
      continue;
    }
    if (!codata && i + 1 >= args.size()) throw UsageError{a + " needs a value"};
    SetFromText(request, *option, a, codata ? "codata" : args[++i]);
  }
  if (command.required == "epsr" && request.settings.relative_permittivity == 0)
    throw UsageError{"--epsr is needed"};
  if (parsed.files.empty()) throw UsageError{"no file given"};
  try {
    FinishRequest(request);
  } catch (const SettingError& e) {
    throw UsageError{FlagsOf(e.Settings()) + ": " + e.what()};
  }
  return parsed;
}

std::optional<Arguments> ParseOrRefuse(std::string_view name, const std::vector<std::string>& args,
                                       std::ostream& err) {
  const Command& command = *FindCommand(name);
  try {
    return ParseArguments(command, args);
  } catch (const UsageError& e) {
    UsageRefusal(command, e.message, err);
    return std::nullopt;
  }
}

std::string CommandUsage(const Command& command, const std::string& prefix) {
  std::vector<std::string> words, output;
  for (std::string_view name : command.settings) {
    const Option& option = *FindOption(name);
    (option.stage == OptionStage::Output ? output : words)
        .push_back(UsageWord(option, name == command.required));
  }
  if (command.reading) words.push_back("[READING]");
  words.insert(words.end(), output.begin(), output.end());
  words.emplace_back(command.files);
  return Wrapped(words, prefix + "cvsweep " + std::string(command.name),
                 std::string(prefix.size() + 12, ' '));
}

std::string FitUsage() {
  std::string usage;
  for (const Command& command : AnalysisCommands()) usage += CommandUsage(command, "       ");
  std::vector<std::string> reading;
  for (const Option& option : AnalysisOptions())
    if (option.stage == OptionStage::Read) reading.push_back(UsageWord(option));
  return usage + Wrapped(reading, "  READING:", "           ") +
         "  --codata stands for --constants codata.\n";
}

std::string EscapedLines(const std::string& text) {
  std::string out;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start) out += '\n';
    out += ControlEscaped(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int UsageRefusal(const Command& command, const std::string& why, std::ostream& err) {
  err << "cvsweep: " << EscapedLines(why) << "\nusage:"
      << (command.reading ? "\n" + FitUsage() : " " + CommandUsage(command, "usage: ").substr(7));
  return 2;
}

}  // namespace cv
