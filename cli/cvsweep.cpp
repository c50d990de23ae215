/*
 * Runs the command line: a first argument that names a subcommand hands the rest to that
 * subcommand's runner, and anything else is taken as the plain sweep, with options and either no
 * numbers or four. The sweep goes through CalculateCommand either way. For CSV, CsvHost prints
 * rows while it runs, holding a capacitance point back until its 1/C^2 arrives or is known to be
 * absent; for JSON, RecordSweep finishes the run first and one document is written from the
 * record. An exception from the sweep gives exit status 1, with the results before it still
 * written.
 */
#include "cli/cvsweep.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/admittance_command.h"
#include "cli/analysis_commands.h"
#include "cli/command_line.h"
#include "cli/drt_command.h"
#include "cli/spectra_command.h"
#include "command/calculate_command.h"
#include "command/default_inputs.h"
#include "command/sweep_record.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

// Built during dynamic initialisation, so FitUsage() may run before other files' globals are
// constructed and must not depend on them.
const std::string kUsage = std::string("usage: cvsweep [--json] [--] [N EPS_R VBI A]\n") +
                           FitUsage() + "       cvsweep --help | --version\n";

// Printed after kUsage and a blank line. The defaults quoted in it repeat kDefaultInputs by hand,
// so a change there has to be made here too.
constexpr const char* kHelp =
    "Prints the depletion capacitance C(V) and 1/C^2 of a one-sided abrupt junction\n"
    "for 101 voltages from -5 V to +5 V.\n"
    "\n"
    "  N      doping density [m^-3]        (default 1e17)\n"
    "  EPS_R  relative permittivity        (default 10)\n"
    "  VBI    built-in potential [V]       (default 10)\n"
    "  A      junction area [m^2]          (default 1e-6)\n"
    "\n"
    "The four numbers are read as the window reads its boxes, except that the\n"
    "decimal point is always \".\", whatever the locale, so that scripts and the\n"
    "output read the same everywhere. Negative numbers may be given as they are\n"
    "(cvsweep -1e17 10 10 1e-6).\n"
    "\n"
    "Output: CSV with the header V,C,InvC2, one row per computed sample; an empty\n"
    "InvC2 where that value faulted. Notices and errors go to standard error.\n"
    "\n"
    "  --json     one JSON object with inputs, both curves, notices and error\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "curves: what a measured file holds, one line per curve: its layout and\n"
    "encoding, the columns used and their units, how C was obtained, frequency,\n"
    "sweep direction, block, points, area and temperature where the file states\n"
    "them. Files are recognised by their content: delimited tables, EC-Lab .mpt,\n"
    "Gamry .DTA, CH Instruments, Metrohm NOVA, PalmSens PSTrace, Keithley Clarius,\n"
    "B1500 EasyEXPERT, IC-CAP .mdm; UTF-8, UTF-16 and Latin-1; '-' is standard input.\n"
    "fit: one Mott-Schottky fit of 1/C^2 = a + b V per curve, over --from..--to or\n"
    "a chosen window: the widest run where the local doping N_CV keeps within\n"
    "10 % and no bend is significant (--window auto), or --window-points points\n"
    "around the least N_CV at V >= --window-bound (--window min). N = 2/(q eps0\n"
    "epsr A^2 |b|), Vbi = -a/b, with standard errors and, for a chosen window,\n"
    "the spread of N and Vbi over the windows near it; N_uncertainty is the\n"
    "larger, in SI units; either sign of b. --codata\n"
    "uses CODATA 2018 constants instead of the model's (eps0 = 8.8454e-12,\n"
    "q = 1.6e-19). --temperature T (or 'file') adds Vbi - sign(b) kT/q.\n"
    "--law power also fits C = C0/(1 - V/Vj)^m.\n"
    "profile: V, C, depletion width W and doping N from the local slope of\n"
    "1/C^2 (three points, or a line over --smooth K points), for one curve.\n"
    "mos: a MOS capacitor's high-frequency C-V curve: type from the shape (or\n"
    "--type), Cox by Maserjian's extrapolation, tox, N from the depletion slope of\n"
    "1/C^2, V_FB where C = C_FB (Debye length), V_T, V_midgap, Q_ox with --phi-ms,\n"
    "Rs from strong accumulation where G is read, Dit by high-low with --low FILE\n"
    "(or --dit terman|conductance). Refuses a junction's curve.\n"
    "spectra: the impedance spectra of each file, one per potential (Gamry .DTA,\n"
    "CH Instruments, ZPlot .z, PalmSens .pssession, EC-Lab .mpr/.mpt, Zahner .ism);\n"
    "--circuit rc|rq fits Rs-(Rp||C) or Rs-(Rp||CPE) to each, --ceff brug|hsu|q\n"
    "names the CPE's effective capacitance. --combine makes files and folders of\n"
    "spectra one data set for curves, fit and profile: C per frequency across\n"
    "them, or with --circuit the effective capacitance against the potential.\n"
    "spectra --kk: the linear Kramers-Kronig test of each spectrum (valid, M, mu,\n"
    "chi2, noise, residuals); kk: its residuals, a row per frequency. Spectra\n"
    "that fail it are left out of --combine and --circuit curves, each named on\n"
    "standard error; --keep-invalid keeps them.\n"
    "drt: the distribution of relaxation times of each spectrum, tau = 1/(2 pi f):\n"
    "R_inf, R_pol, lambda (modified GCV, or --lambda) and each peak's tau, f, R\n"
    "(its area) and whether it is spurious; --gamma prints gamma per tau.\n"
    "Reading: --model series|parallel takes C from impedance (the default for\n"
    "impedance is series), --rs subtracts a series resistance, --c-unit and\n"
    "--v-unit give units a file leaves out, --frequency and --direction pick\n"
    "curves, --reference (Ag/AgCl, SCE, Hg/HgO, ... or volts) moves potentials to\n"
    "the SHE scale and --ph further to RHE.\n"
    "admittance: C-f curves at many temperatures (a file per temperature, or a\n"
    "temperature column); C and G by the parallel model. Per curve the inflection\n"
    "frequency f0 of C = C_hf + dC/(1 + (f/f0)^2), fitted around the peak of\n"
    "-f dC/df; then Ea from ln(w0/T^2) (--no-t2: ln w0) against 1/T, xi and the\n"
    "capture cross-section sigma = xi/gamma (--mstar m*/m0); --dos the density of\n"
    "states Nt(E) (needs --vbi, --epsr and an area). CSV of the inflections, the\n"
    "Arrhenius result on standard error; --json: JSON lines of each kind.\n"
    "man cvsweep has every rule.\n"
    "\n"
    "Exit status: 0 done, 1 unreadable number, arithmetic fault, bad file,\n"
    "refused fit or write error, 2 usage error.\n";

// Streams CSV rows as the sweep gives them, so that the rows before a fault
// are printed and notices interleave with rows in order.
class CsvHost : public CalculateHost {
 public:
  // The two series keep a reference to this host, so a copy of the host would have series that
  // still write through the original.
  CsvHost(std::vector<std::string> texts, std::ostream& out, std::ostream& err)
      : texts_(std::move(texts)), out_(out), err_(err), capacitance_(*this), inverse_(*this) {}
  // The index is not checked: texts_ must hold four entries, which RunCvsweep makes sure of before
  // it builds a host.
  std::string InputText(int box) override { return texts_[static_cast<size_t>(box)]; }
  // The cast gives both branches the common base type, as the two nested structs are unrelated to
  // each other.
  PointSeries& Series(int index) override {
    return index == 0 ? static_cast<PointSeries&>(capacitance_) : inverse_;
  }
  std::string_view Separator() override { return "."; }
  // Rows are flushed before the notice so that the two streams keep their order when they share a
  // terminal. A point still pending is not printed here, so a notice raised between a point and
  // its 1/C^2 comes out ahead of that row.
  void ShowNotice(std::string_view text) override {
    out_.flush();
    err_ << "notice: " << text << '\n';
    err_.flush();
  }
  // Prints the capacitance point still waiting for its 1/C^2, with that field empty.
  void FlushPending() {
    // With a pending point {v, c} the row is "v,c,", which keeps three fields for CSV readers;
    // with none pending nothing is written, so an extra call does no harm.
    if (pending_)
      out_ << ShortestText((*pending_)[0]) << ',' << ShortestText((*pending_)[1]) << ",\n";
    pending_.reset();
  }

 private:
  struct Capacitance : PointSeries {
    explicit Capacitance(CsvHost& host) : host(host) {}
    CsvHost& host;
    // Only the waiting point can be dropped; rows already streamed stay in the output.
    void Clear() override { host.pending_.reset(); }
    // A point still waiting when the next one comes got no 1/C^2, so it is printed first with that
    // field empty. For C at V1, C at V2, then 1/C^2 at V2, the output is a row for V1 ending in a
    // comma and a full row for V2.
    void AddXY(double x, double y) override {
      host.FlushPending();
      host.pending_ = std::array<double, 2>{x, y};
    }
  };
  struct Inverse : PointSeries {
    explicit Inverse(CsvHost& host) : host(host) {}
    CsvHost& host;
    void Clear() override {}
    void AddXY(double x, double y) override {
      // The sweep gives each 1/C^2 point right after its capacitance point.
      (void)x;
      // V and C come from the pending point, not from x. The dereference needs pending_ to be set,
      // which holds only from a capacitance point until the next flush, clear or 1/C^2 point.
      host.out_ << ShortestText((*host.pending_)[0]) << ',' << ShortestText((*host.pending_)[1])
                << ',' << ShortestText(y) << '\n';
      // Without the reset the next capacitance point, or the final flush, would print this row a
      // second time with an empty InvC2.
      host.pending_.reset();
    }
  };

  std::vector<std::string> texts_;
  std::ostream& out_;
  std::ostream& err_;
  // The {V, C} of a row not yet written; both series and the host share it, and it is empty
  // between complete rows.
  std::optional<std::array<double, 2>> pending_;
  Capacitance capacitance_;
  Inverse inverse_;
};

void PrintError(std::ostream& err, const Exception& e) {
  err << "error: " << ErrorBoxText(e.Message()) << '\n';
}

// The header goes out before any input is converted, so even an unreadable first number leaves a
// header line on `out`. The status is 1 for any Exception that CalculateCommand lets out.
int RunCsv(std::vector<std::string> texts, std::ostream& out, std::ostream& err) {
  CsvHost host(std::move(texts), out, err);
  SweepState state;
  out << "V,C,InvC2\n";
  try {
    CalculateCommand(state, host);
  } catch (const Exception& e) {
    // The order matters: first the point whose 1/C^2 never came, then a flush, then the error, so
    // that the message follows the last row computed.
    host.FlushPending();
    out.flush();
    PrintError(err, e);
    return 1;
  }
  // The last point has no successor to push it out, so it would be lost here if it had no 1/C^2.
  host.FlushPending();
  return 0;
}

// Nothing is written until the run has ended. Notices appear only in the document, not on `err`,
// while an error goes to both; the document is written after a failure too, with whatever inputs
// and points were recorded.
int RunJson(std::vector<std::string> texts, std::ostream& out, std::ostream& err) {
  const SweepRecord record = RecordSweep({texts[0], texts[1], texts[2], texts[3]});
  // Stays JSON null after a run without an error, so the "error" key is present either way.
  nlohmann::ordered_json error = nullptr;
  if (record.error) {
    err << "error: " << ErrorBoxText(record.error->message) << '\n';
    // nlohmann turns a braced list of pairs that each begin with a string into an object, here and
    // for `doc` below.
    error = {{"class", record.error->class_name}, {"message", record.error->message}};
  }
  nlohmann::ordered_json doc = {{"inputs", record.inputs},
                                {"capacitance", record.capacitance},
                                {"inverse_square", record.inverse_square},
                                {"notices", record.notices},
                                {"error", error}};
  // An indent of -1 keeps the document on one line and `false` leaves UTF-8 unescaped. The replace
  // handler puts U+FFFD for invalid UTF-8, where the default handler would throw, for example when
  // a message quotes a badly encoded argument.
  out << doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  return record.error ? 1 : 0;
}

// Options are "--word" and "-letter"; a leading "-" followed by anything else
// ("-1e17", "-.5", "-") is a number, as a user would type it.
bool LooksLikeOption(const std::string& arg) {
  // An empty argument and a lone "-" end here as numbers. Only the second character decides after
  // that: "-1e17" has a digit and is a number, "-h" is an option, and so is "-inf", which needs
  // "--" before it to be read as a number.
  if (arg.size() < 2 || arg[0] != '-') return false;
  char c = arg[1];
  return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Subcommand names count only as the first argument: in "--json fit" the word "fit" is taken as
// one of the four numbers, and the count check below refuses it.
int RunCvsweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && args[0] == "fit")
    return RunFit(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "profile")
    return RunProfile(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "mos")
    return RunMos(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "curves")
    return RunCurves(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "spectra")
    return RunSpectra(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "kk")
    return RunKk(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "drt")
    return RunDrt(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "admittance")
    return RunAdmittance(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  bool json = false;
  bool options_done = false;
  std::vector<std::string> texts;
  for (const std::string& arg : args) {
    // Only the first "--" is dropped; a second one is kept as a number's text.
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && LooksLikeOption(arg)) {
      if (arg == "--json") {
        json = true;
      } else if (arg == "--help" || arg == "-h") {
        // Help and version end the run as soon as they are met, so arguments after them are not
        // checked, while an unknown option before them is refused first.
        out << kUsage << '\n' << kHelp;
        return 0;
      } else if (arg == "--version") {
        out << "cvsweep " << CVPLOT_VERSION << '\n';
        return 0;
      } else {
        err << "cvsweep: unknown option '" << arg << "'\n" << kUsage;
        return 2;
      }
    } else {
      texts.push_back(arg);
    }
  }
  // The defaults replace a wholly empty list only: "--json" alone runs on them, but three numbers
  // are not filled up to four.
  if (texts.empty()) texts.assign(kDefaultInputs.begin(), kDefaultInputs.end());
  // Both runners index texts 0 to 3 without a check, so exactly four must get past this point.
  if (texts.size() != 4) {
    err << "cvsweep: expected 4 numbers (N EPS_R VBI A), got " << texts.size() << '\n' << kUsage;
    return 2;
  }
  // The texts are still unconverted here, so an unreadable number comes back from the runner as
  // status 1, not as the usage status 2.
  return json ? RunJson(std::move(texts), out, err) : RunCsv(std::move(texts), out, err);
}

}  // namespace cv
