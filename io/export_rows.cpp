#include "io/export_rows.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <version>

namespace frognet {

int spike_row(char* buf, long long gen, int cell) {
  return std::snprintf(buf, EXPORT_ROW_MAX, "%lld,%d\n", gen, cell);
}

int eeg_row(char* buf, long long gen, const int (&wave)[WAVES]) {
  return std::snprintf(buf, EXPORT_ROW_MAX, "%lld,%d,%d,%d,%d\n", gen, wave[0], wave[1],
                       wave[2], wave[3]);
}

int agent_row(char* buf, long long gen, int x, int y, char heading, char status) {
  return std::snprintf(buf, EXPORT_ROW_MAX, "%lld,%d,%d,%c,%c\n", gen, x, y, heading,
                       status ? status : '0');
}

int real_text(char* buf, double v) {
#if defined(__cpp_lib_to_chars)
  // to_chars with a precision is printf's conversion in the "C" locale, exactly, at less
  // than half of snprintf's cost; printf writes a NaN with its sign, to_chars too.
  const std::to_chars_result r =
      std::to_chars(buf, buf + REAL_TEXT_MAX, v, std::chars_format::general, 9);
  return static_cast<int>(r.ptr - buf);
#else
  // A library without to_chars for floating point (the web page's): printf itself, whose
  // numbers are the "C" locale's there.
  char text[REAL_TEXT_MAX + 1];
  const int n = std::snprintf(text, sizeof text, "%.9g", v);
  std::memcpy(buf, text, static_cast<size_t>(n));
  return n;
#endif
}

WeightRows::WeightRows(std::vector<SynapseSlot> synapses)
    : synapses_(std::move(synapses)), bits_(synapses_.size()) {}

std::string WeightRows::header() const {
  std::string h = "gen";
  char name[48];
  for (const SynapseSlot& s : synapses_)
    h.append(name, static_cast<size_t>(
                       std::snprintf(name, sizeof name, ",SynWei[%d][%d]", s.cell, s.slot)));
  return h;
}

std::string_view WeightRows::row(long long gen, const Network& n) {
  bool same = made_;
  for (size_t i = 0; i < synapses_.size(); ++i) {
    uint32_t b;
    std::memcpy(&b, &n.SynWei[synapses_[i].cell][synapses_[i].slot], sizeof b);
    same = same && b == bits_[i];
    bits_[i] = b;
  }
  if (!same) {
    values_.clear();
    char text[REAL_TEXT_MAX];
    for (const SynapseSlot& s : synapses_) {
      values_ += ',';
      values_.append(text, static_cast<size_t>(real_text(text, n.SynWei[s.cell][s.slot])));
    }
    values_ += '\n';
    made_ = true;
  }
  char g[24];
  const std::to_chars_result r = std::to_chars(g, g + sizeof g, gen);
  row_.assign(g, r.ptr);
  row_ += values_;
  return row_;
}

}  // namespace frognet
