// Writes an earlier-layout cookie datafile from a cookie text file, so that the
// converter has a sample to work on. Built with the tests only.
// Usage: make_legacy_datafile <cookie text file> <datafile>
#include <cstdio>
#include <memory>
#include <string>

#include "formats/cookie_text.h"
#include "support/legacy_datafile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: make_legacy_datafile <cookie text file> <datafile>\n");
    return 2;
  }
  tin::CookieTextReader reader;
  if (tin::openReader(reader, argv[1]) != tin::DosResult::Ok) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  tin::testing::LegacyDatafile datafile;
  auto cookie = std::make_unique<tin::CookieText>();
  for (;;) {
    const tin::ReadOutcome outcome = tin::readCookie(reader, *cookie);
    if (outcome == tin::ReadOutcome::EndOfInput) break;
    if (outcome == tin::ReadOutcome::ReadFailed) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    if (cookie->length > 255) {
      std::fprintf(stderr, "the cookie at line %llu is longer than 255 bytes\n",
                   static_cast<unsigned long long>(cookie->firstLine));
      return 1;
    }
    datafile.cookies.emplace_back(reinterpret_cast<const char*>(cookie->bytes.data()),
                                  static_cast<std::size_t>(cookie->length));
  }
  datafile.description = std::string(reader.description.view());
  (void)tin::closeReader(reader);
  try {
    tin::testing::writeLegacyDatafile(argv[2], datafile);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
