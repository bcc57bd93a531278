/*
 * Hashes bytes held in memory through OpenSSL's EVP calls and gives the SHA-256 as lowercase hex,
 * the text form passing through the byte form.
 */
#include "io/sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace frognet {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string hex_of(const unsigned char* digest, unsigned int n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    // High four bits first, so each byte gives two characters and keeps its leading zero: 0x5a
    // gives "5a", 0x05 gives "05".
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

std::string finish(EVP_MD_CTX* ctx) {
  // Room for the longest EVP digest; n receives the length written, 32 for SHA-256.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, digest, &n);
  return hex_of(digest, n);
}

}  // namespace

std::string sha256_of_text(const std::string& text) { return sha256_of_bytes(text.data(), text.size()); }

std::string sha256_of_bytes(const void* data, size_t n) {
  // Owned here, so the context is freed even if building the string throws.
  DigestContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx.get(), data, n);
  return finish(ctx.get());
}

}  // namespace frognet
