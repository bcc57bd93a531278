#pragma once
// SHA-256 of bytes in memory: the inputs as a run loaded them (the run summary names them
// so), the state a snapshot holds.

#include <cstddef>
#include <string>

namespace frognet {

// The digest in lower-case hex.
std::string sha256_of_text(const std::string& text);
std::string sha256_of_bytes(const void* data, size_t n);

}  // namespace frognet
