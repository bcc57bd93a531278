#pragma once
// SHA-256 of a file, as the run summary names its inputs, and of bytes in memory (a key
// script given on the command line, the state a snapshot holds).

#include <cstddef>
#include <string>

namespace frognet {

// The digest in lower-case hex; false with the reason in `error` when the file cannot be
// read.
bool sha256_of_file(const std::string& path, std::string* hex, std::string* error);
// The digest of bytes in memory.
std::string sha256_of_text(const std::string& text);
std::string sha256_of_bytes(const void* data, size_t n);

}  // namespace frognet
