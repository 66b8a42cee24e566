/*
 * Maths handlers for scripts. Each reads its arguments as raw 32-bit words, taken as unsigned,
 * signed or float as the builtin needs, and returns one word; float results travel as their bit
 * pattern. The handlers keep no state between calls, and InstallMathBuiltins binds them to their
 * script names.
 */
#include <cmath>
#include <cstdio>

#include "library/general_families.h"
#include "library/script_text.h"
#include "library/trig_tables.h"

namespace qelm {

namespace {

uint32_t Abs(const BuiltinArgs& a) {
  const uint32_t v = a.U(0);
  // Two's complement negation: -2147483648 stays as it is.
  return static_cast<int32_t>(v) < 0 ? 0u - v : v;
}
uint32_t Sgn(const BuiltinArgs& a) {
  const int32_t v = a.I(0);
  return static_cast<uint32_t>(v < 0 ? -1 : v > 0 ? 1 : 0);
}

// The mask wraps the angle to 0..2047, one full turn, so -1 becomes 2047.
uint32_t TSin(const BuiltinArgs& a) { return static_cast<uint32_t>(trig::Sine(static_cast<int>(a.U(0) & 2047))); }
// Cosine is sine a quarter turn (512 steps) ahead; the mask comes after the addition, so 1800
// gives 2312 and then 264.
uint32_t TCos(const BuiltinArgs& a) { return static_cast<uint32_t>(trig::Sine(static_cast<int>((a.U(0) + 512) & 2047))); }
uint32_t TAtan(const BuiltinArgs& a) { return static_cast<uint32_t>(trig::Atan2(a.I(0), a.I(1))); }

// The float builtins: the standard function in double precision, rounded to
// single precision.
template <double (*F)(double)>
uint32_t Unary(const BuiltinArgs& a) {
  return FloatBits(static_cast<float>(F(static_cast<double>(a.F(0)))));
}
// Takes two arguments, so it cannot go through Unary.
uint32_t Pow(const BuiltinArgs& a) {
  return FloatBits(static_cast<float>(std::pow(static_cast<double>(a.F(0)), static_cast<double>(a.F(1)))));
}

// These wrappers give each overloaded standard function a single double signature, which Unary
// needs for its template argument.
double Fabs(double x) { return std::fabs(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Log(double x) { return std::log(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }

// "%f" of the float widened to double (at most 47 characters, for -FLT_MAX);
// the text must fit in script memory.
uint32_t Ftoa(const BuiltinArgs& a) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%f", static_cast<double>(a.F(1)));
  // snprintf returns the length the full text needs, so a result of 64 or more would mean a cut
  // text.
  if (n < 0 || n >= static_cast<int>(sizeof text)) return 0;
  return WriteScriptText(a.U(0), std::string_view(text, static_cast<size_t>(n))) ? 1 : 0;
}

}  // namespace

void InstallMathBuiltins() {
  SetHandlersByName({{"abs", Abs},
                     {"sgn", Sgn},
                     {"tsin", TSin},
                     {"tcos", TCos},
                     {"tatan", TAtan},
                     {"fabs", Unary<Fabs>},
                     {"sqrt", Unary<Sqrt>},
                     {"pow", Pow},
                     {"log", Unary<Log>},
                     {"exp", Unary<Exp>},
                     {"floor", Unary<Floor>},
                     {"ceil", Unary<Ceil>},
                     {"sin", Unary<Sin>},
                     {"cos", Unary<Cos>},
                     {"tan", Unary<Tan>},
                     {"asin", Unary<Asin>},
                     {"acos", Unary<Acos>},
                     {"atan", Unary<Atan>},
                     {"ftoa", Ftoa}});
}

}  // namespace qelm
