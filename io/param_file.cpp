#include "io/param_file.h"

#include <climits>
#include <cmath>
#include <utility>

#include "model/random.h"
#include "io/reader_findings.h"
#include "io/safe_write.h"
#include "io/struc_file.h"
#include "model/fields.h"

namespace frognet {

namespace {

constexpr int maxcodes = 17;
const char* const code_list[maxcodes] = {
    ">HL_PRI-------", ">HL_TRA-------", ">HL_SEC-------", ">HL_AUX-------",
    ">NT_TH--------", ">NT_PO--------", ">FOR----------", ">ACTIVE-------",
    ">CAT----------", ">ATP----------", ">LAC----------", ">STI----------",
    ">MOTOR_TH-----", ">REF_PERn-----", ">REF_PERc-----", ">stop---------",
    ">end.---------"};

// Positions in code_list.
enum Section {
  SEC_HL_PRI, SEC_HL_TRA, SEC_HL_SEC, SEC_HL_AUX, SEC_NT_TH, SEC_NT_PO, SEC_FOR, SEC_ACTIVE,
  SEC_CAT, SEC_ATP, SEC_LAC, SEC_STI, SEC_MOTOR_TH, SEC_REF_PERn, SEC_REF_PERc, SEC_STOP,
  SEC_END
};

constexpr int big = 256;       // the rest of a tag line, line break included
constexpr int LAST_CLEARED_LINE = 31;
constexpr double REF_SCALE = 100.01;  // the refractory tables' echo scale, a double
const char* const ROW_INDENT = "\n         ";

// A value shown in whole hundredths: value x scale, truncated toward zero. A product
// outside the int range shows as the nearest end of it and NaN as 0, so that the
// conversion is always defined.
long long hundredths(double value, double scale) {
  const double v = std::trunc(value * scale);
  if (std::isnan(v)) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<long long>(v);
}

// The values of one section. The first number that cannot be read ends the reading of the
// section: it and every later value keep what they held, and the echo shows them so.
class SectionReader {
 public:
  SectionReader(TextReader& in, Console& con, const char* tag) : in_(in), con_(con), tag_(tag) {}

  // Tells the file checker which value stopped the section, once all its values are past.
  void note_if_short() const {
    // Reading stopped at the failed value, so the reader still stands there.
    if (failed_) note_short_section(con_, in_, before_, tag_, failed_at_, index_);
  }

  void ints(int* v, int n, const char* echo) {
    for (int i = 0; i < n; ++i) {
      if (!failed_) {
        const size_t before = in_.position();
        if (!in_.read_int(&v[i])) fail(before);
      }
      ++index_;
      con_.textf(echo, v[i]);
    }
  }
  void reals(double* v, int n, const char* echo) {
    for (int i = 0; i < n; ++i) {
      read(v[i]);
      con_.textf(echo, v[i]);
    }
  }
  void hundredth_reals(double* v, int n, const char* echo, double scale) {
    for (int i = 0; i < n; ++i) {
      read(v[i]);
      con_.textf(echo, hundredths(v[i], scale));
    }
  }

 private:
  void read(double& v) {
    if (!failed_) {
      const size_t before = in_.position();
      if (!in_.read_double(&v)) fail(before);
    }
    ++index_;
  }
  void fail(size_t before) {
    failed_ = true;
    failed_at_ = index_;
    before_ = before;
  }
  TextReader& in_;
  Console& con_;
  const char* tag_;
  bool failed_ = false;
  int index_ = 0, failed_at_ = 0;
  size_t before_ = 0;
};

// Reads the values that follow a recognised tag.
void read_section(int code, TextReader& in, Params& p, Console& con) {
  SectionReader r(in, con, code_list[code]);
  switch (code) {
    case SEC_HL_PRI: r.ints(p.HL_PRI, MNT, " %4d "); break;
    case SEC_HL_TRA: r.ints(p.HL_TRA, MNT, " %4d "); break;
    case SEC_HL_SEC: r.ints(p.HL_SEC, MNT, " %4d "); break;
    case SEC_HL_AUX:
      r.ints(&p.HL_AUX, 1, " %4d");
      derive_factors(p, Derive::AtLoad);
      break;
    case SEC_NT_TH: r.hundredth_reals(p.NT_TH, MNT, " %4lld ", FT); break;
    case SEC_NT_PO: r.hundredth_reals(p.NT_PO, MNT, " %4lld ", FT); break;
    case SEC_FOR:
    case SEC_CAT: {
      double(&table)[MNT][MNT] = code == SEC_FOR ? p.FOR : p.CAT;
      for (auto& row : table) {
        con.text(ROW_INDENT);
        r.reals(row, MNT, " %1.2lf ");
      }
      break;
    }
    case SEC_ACTIVE:
      for (auto& row : p.ACTIVE) {
        con.text(ROW_INDENT);
        r.ints(row, MNT, " %4d ");
      }
      break;
    case SEC_ATP: r.hundredth_reals(&p.ATP, 1, " %4lld ", FT); break;
    case SEC_LAC: r.hundredth_reals(&p.LAC, 1, " %4lld ", FT); break;
    case SEC_STI: r.hundredth_reals(&p.STI, 1, " %4lld ", FT); break;
    case SEC_MOTOR_TH: r.hundredth_reals(&p.MOTOR_TH, 1, " %4lld ", FT); break;
    case SEC_REF_PERn:
    case SEC_REF_PERc: {
      double(&table)[MNT][R_P_SPAN] = code == SEC_REF_PERn ? p.REF_PERn : p.REF_PERc;
      for (auto& row : table) {
        con.text("\n");
        r.hundredth_reals(row, R_P_SPAN, " %3lld", REF_SCALE);
      }
      break;
    }
    default: break;
  }
  r.note_if_short();
}

void append_ints(std::string& out, const int* v, int n, const char* fmt) {
  for (int i = 0; i < n; ++i) out += format(fmt, v[i]);
}

void append_reals(std::string& out, const double* v, int n, const char* fmt) {
  for (int i = 0; i < n; ++i) out += format(fmt, v[i]);
}

}  // namespace

std::span<const char* const> parameter_tags() { return code_list; }

namespace {

TagTable own_tags() { return {parameter_tags(), "parameter file"}; }
TagTable other_tags() { return {structure_tags(), "structure file"}; }

// Every section of values; a saved file holds them all.
constexpr int expected_sections[] = {SEC_HL_PRI, SEC_HL_TRA, SEC_HL_SEC, SEC_HL_AUX,
                                     SEC_NT_TH, SEC_NT_PO, SEC_FOR, SEC_ACTIVE, SEC_CAT,
                                     SEC_ATP, SEC_LAC, SEC_STI, SEC_MOTOR_TH, SEC_REF_PERn,
                                     SEC_REF_PERc};

}  // namespace

int read_params(TextReader& in, Params& p, Console& con) {
  note_text_oddities(con, in);
  SectionTally tally(own_tags());
  for (int code; (code = next_tag(in, con, tally, own_tags(), other_tags())) >= 0;) {
    if (code != SEC_STOP && code != SEC_END) tally.seen(code);  // marks, not sections
    con.text(std::string("\n") + code_list[code]);
    const int line = in.line();
    const std::string rest = in.read_rest_of_line(big - 1);
    if (code < SEC_STOP) note_dropped_numbers(con, line, code_list[code], rest, "on the tag line");
    if (code == SEC_STOP) {
      con.text("    press any key");
      con.wait_key();
    } else if (code == SEC_END) {
      tally.note_missing(con, expected_sections, other_tags());
      con.text("\n  END OF DATA press any key");
      con.wait_key();
      for (int row = 1; row <= LAST_CLEARED_LINE; ++row) con.clean_line(row);
      return 0;
    } else {
      read_section(code, in, p, con);
    }
  }
  // The file ended without an end tag: what was read stays, and so does the echo.
  tally.note_missing(con, expected_sections, other_tags());
  if (tally.any_seen())
    con.passed_over(in.line(), format("no \"%s\" tag: the file ended before it",
                                      code_list[SEC_END]));
  return 0;
}

std::string format_params(const Params& p) {
  std::string out;
  auto tag = [&](int code) { out += format("\n%s\n", code_list[code]); };
  tag(SEC_HL_PRI); append_ints(out, p.HL_PRI, MNT, " %4d ");
  tag(SEC_HL_TRA); append_ints(out, p.HL_TRA, MNT, " %4d ");
  tag(SEC_HL_SEC); append_ints(out, p.HL_SEC, MNT, " %4d ");
  tag(SEC_HL_AUX); append_ints(out, &p.HL_AUX, 1, " %4d");
  tag(SEC_NT_TH); append_reals(out, p.NT_TH, MNT, " %1.4lf ");
  tag(SEC_NT_PO); append_reals(out, p.NT_PO, MNT, " %1.4lf ");
  tag(SEC_FOR);
  for (const auto& row : p.FOR) { append_reals(out, row, MNT, " %1.4lf "); out += "\n"; }
  tag(SEC_ACTIVE);
  for (const auto& row : p.ACTIVE) { append_ints(out, row, MNT, " %4d "); out += "\n"; }
  tag(SEC_CAT);
  for (const auto& row : p.CAT) { append_reals(out, row, MNT, " %1.4lf "); out += "\n"; }
  tag(SEC_ATP); append_reals(out, &p.ATP, 1, " %1.4lf");
  tag(SEC_LAC); append_reals(out, &p.LAC, 1, " %1.4lf");
  tag(SEC_STI); append_reals(out, &p.STI, 1, " %1.4lf");
  tag(SEC_MOTOR_TH); append_reals(out, &p.MOTOR_TH, 1, " %1.4lf");
  tag(SEC_REF_PERn);
  for (const auto& row : p.REF_PERn) { append_reals(out, row, R_P_SPAN, " %1.2lf"); out += "\n"; }
  tag(SEC_REF_PERc);
  for (const auto& row : p.REF_PERc) { append_reals(out, row, R_P_SPAN, " %1.2lf"); out += "\n"; }
  out += format("%s\n", code_list[SEC_END]);
  return out;
}

void save_params(const std::string& path, const Params& p) {
  write_file_safely(path, format_params(p));
}

bool save_params_if_writable(const std::string& path, const Params& p, std::string* why) {
  return write_file_if_writable(path, format_params(p), why);
}

}  // namespace frognet
