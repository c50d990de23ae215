#include "reference/x87_reference.h"

#include <mpfr.h>

#include <charconv>
#include <stdexcept>

namespace ref {
namespace {

struct Fault {
  const char* cls;
};

// An MPFR number held in one format at a time.
class Num {
 public:
  explicit Num(mpfr_prec_t prec) { mpfr_init2(v_, prec); }
  ~Num() { mpfr_clear(v_); }
  Num(Num&& o) noexcept {
    mpfr_init2(v_, mpfr_get_prec(o.v_));
    mpfr_swap(v_, o.v_);
  }
  Num& operator=(Num&& o) noexcept {
    mpfr_swap(v_, o.v_);
    return *this;
  }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// x87 extended: 64-bit significand, exponents of normal numbers from -16382
// to 16383, subnormals down to 2^-16445. In MPFR's convention (0.5 <= m < 1)
// that is emin = -16444 with subnormalisation, emax = 16384.
constexpr mpfr_exp_t kExtEmin = -16444, kExtEmax = 16384;
// IEEE double: 53 bits, subnormals down to 2^-1074.
constexpr mpfr_exp_t kDblEmin = -1073, kDblEmax = 1024;

// Brings a just-computed value into a format's range, with its subnormals.
void Fit(mpfr_ptr r, int inex, mpfr_exp_t emin, mpfr_exp_t emax) {
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  inex = mpfr_check_range(r, inex, MPFR_RNDN);
  mpfr_subnormalize(r, inex, MPFR_RNDN);
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
}

class Ext {
 public:
  Ext() : n_(64) {}
  explicit Ext(double d) : n_(64) { mpfr_set_d(n_.get(), d, MPFR_RNDN); }
  mpfr_ptr get() { return n_.get(); }
  mpfr_srcptr get() const { return n_.get(); }
  void Check() const {
    if (mpfr_inf_p(n_.get())) throw std::logic_error("extended intermediate overflowed");
  }

 private:
  Num n_;
};

Ext Mul(const Ext& a, const Ext& b) {
  Ext r;
  Fit(r.get(), mpfr_mul(r.get(), a.get(), b.get(), MPFR_RNDN), kExtEmin, kExtEmax);
  r.Check();
  return r;
}
Ext Sub(const Ext& a, const Ext& b) {
  Ext r;
  Fit(r.get(), mpfr_sub(r.get(), a.get(), b.get(), MPFR_RNDN), kExtEmin, kExtEmax);
  return r;
}
Ext Div(const Ext& a, const Ext& b) {
  if (mpfr_zero_p(b.get())) throw Fault{mpfr_zero_p(a.get()) ? "EInvalidOp" : "EZeroDivide"};
  Ext r;
  Fit(r.get(), mpfr_div(r.get(), a.get(), b.get(), MPFR_RNDN), kExtEmin, kExtEmax);
  r.Check();
  return r;
}
Ext Sqrt(const Ext& a) {
  if (mpfr_sgn(a.get()) < 0) throw Fault{"EInvalidOp"};
  Ext r;
  Fit(r.get(), mpfr_sqrt(r.get(), a.get(), MPFR_RNDN), kExtEmin, kExtEmax);
  return r;
}
double Store(const Ext& x) {
  Num d(53);
  Fit(d.get(), mpfr_set(d.get(), x.get(), MPFR_RNDN), kDblEmin, kDblEmax);
  if (mpfr_inf_p(d.get())) throw Fault{"EOverflow"};
  return mpfr_get_d(d.get(), MPFR_RNDN);  // exact: d already is a double
}
// The double nearest to a decimal constant.
double Constant(const char* text) {
  Num d(53);
  Fit(d.get(), mpfr_set_str(d.get(), text, 10, MPFR_RNDN), kDblEmin, kDblEmax);
  return mpfr_get_d(d.get(), MPFR_RNDN);
}

}  // namespace

std::string Repr(double x) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

SweepTrace Sweep(const Inputs& in, double initial) {
  static const double kEps0 = Constant("8.8454e-12");
  static const double kStep = Constant("0.1");
  SweepTrace t{{}, "", initial, initial, initial};
  try {
    Ext k = Mul(Ext(kEps0), Ext(in.eps));
    k = Mul(k, Ext(in.q));
    k = Mul(k, Ext(in.n));
    k = Mul(k, Ext(0.5));
    const double kd = Store(k);
    if (!(kd >= 0.0)) {
      t.events.push_back("notice 虚数になるので無理");
      return t;
    }
    t.bias_voltage = -5.0;
    while (t.bias_voltage <= 5.0) {
      const double v = t.bias_voltage;
      if (in.vbi >= v) {
        const double q = Store(Div(Ext(kd), Sub(Ext(in.vbi), Ext(v))));
        const Ext s = Sqrt(Ext(q));
        t.capacitance = Store(Mul(s, Ext(in.a)));
        t.events.push_back("C " + Repr(v) + "," + Repr(t.capacitance));
        const Ext c(t.capacitance);
        t.inverse_square = Store(Div(Ext(1.0), Mul(c, c)));
        t.events.push_back("R " + Repr(v) + "," + Repr(t.inverse_square));
      } else {
        t.events.push_back("notice 無理");
      }
      Ext next;
      Fit(next.get(), mpfr_add(next.get(), Ext(t.bias_voltage).get(), Ext(kStep).get(), MPFR_RNDN),
          kExtEmin, kExtEmax);
      t.bias_voltage = Store(next);
    }
  } catch (const Fault& f) {
    t.fault = f.cls;
  }
  return t;
}

std::string Convert(const std::string& s, char sep) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') i++;
  std::string canon;
  if (i < n && (s[i] == '+' || s[i] == '-')) canon += s[i++];
  canon += '0';  // keeps a bare "." or "-." a number for MPFR
  size_t digits = 0;
  while (i < n && digit(s[i])) canon += s[i++], digits++;
  bool point = false;
  if (i < n && s[i] == sep) {
    point = true;
    canon += '.';
    i++;
    size_t frac = 0;
    while (i < n && digit(s[i])) canon += s[i++], digits++, frac++;
    if (frac == 0) canon += '0';
  }
  if (digits == 0 && !point) return "EConvertError";
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    std::string exp = "e";
    if (i < n && (s[i] == '+' || s[i] == '-')) exp += s[i++];
    long value = 0;
    while (i < n && digit(s[i]) && value < 500) {
      value = value * 10 + (s[i] - '0');
      exp += s[i++];
    }
    if (exp.size() > 1 && digit(exp.back())) canon += exp;
  }
  while (i < n && s[i] == ' ') i++;
  if (i != n) return "EConvertError";

  Num wide(64);
  Fit(wide.get(), mpfr_strtofr(wide.get(), canon.c_str(), nullptr, 10, MPFR_RNDN), kExtEmin,
      kExtEmax);
  if (mpfr_inf_p(wide.get())) return "EConvertError";
  Num d(53);
  Fit(d.get(), mpfr_strtofr(d.get(), canon.c_str(), nullptr, 10, MPFR_RNDN), kDblEmin, kDblEmax);
  if (mpfr_inf_p(d.get())) return "EOverflow";
  return Repr(mpfr_get_d(d.get(), MPFR_RNDN));
}

}  // namespace ref
