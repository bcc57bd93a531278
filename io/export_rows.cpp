#include "io/export_rows.h"

#include <cstdio>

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

}  // namespace frognet
