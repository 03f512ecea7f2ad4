/*
 * Builds an earlier-layout datafile in memory and can write it to disk. The encoder lays down the
 * header, one index entry per cookie, the filler and the scrambled bodies, walking the cookies
 * twice in the same order so that entries and bodies match. Damage to stored fields goes in along
 * the way, and the cut comes last.
 */
#include "support/legacy_datafile.h"

#include <stdexcept>

#include "formats/coding.h"
#include "formats/datafile.h"

namespace tin::testing {
namespace {

constexpr std::size_t DescriptionLengthAt = 34;
constexpr std::uint8_t GapFiller = 0xEE;

// With an 83-byte header, three 5-byte entries and a gap of 2, the bodies start at 83 + 15 + 2 =
// 100.
std::uint32_t dataOffsetOf(const LegacyDatafile& datafile) {
  return static_cast<std::uint32_t>(HeaderSize + LegacyIndexEntrySize * datafile.cookies.size() +
                                    datafile.gapBeforeData);
}

}  // namespace

std::uint64_t legacyBodyPosition(const LegacyDatafile& datafile, std::size_t cookie) {
  std::uint64_t position = dataOffsetOf(datafile);
  for (std::size_t i = 0; i < cookie; ++i) position += datafile.cookies[i].size();
  return position;
}

Bytes encodeLegacyDatafile(const LegacyDatafile& datafile) {
  CookieHeader header;
  assignText(header.title, "An earlier cookie datafile");
  header.version = datafile.version;
  assignText(header.description, datafile.description);
  header.cookieCount =
      datafile.cookieCount.value_or(static_cast<std::uint32_t>(datafile.cookies.size()));
  header.dataOffset = datafile.dataOffset.value_or(dataOffsetOf(datafile));
  const EncodedHeader headerBytes = encodeHeader(header);

  Bytes file(headerBytes.begin(), headerBytes.end());
  // Patched after encoding, so the stored length can disagree with the description text.
  if (datafile.descriptionLengthByte) file[DescriptionLengthAt] = *datafile.descriptionLengthByte;
  std::uint32_t offset = 0;
  for (const std::string& cookie : datafile.cookies) {
    if (cookie.size() > 255) throw std::invalid_argument("an earlier-layout body holds 255 bytes");
    std::uint8_t entry[LegacyIndexEntrySize];
    // The shift changes the stored value only: bodies of 3 and 4 bytes with a shift of 10 store 10
    // and 13.
    encodeU32(entry, offset + datafile.offsetShift);
    entry[4] = static_cast<std::uint8_t>(cookie.size());
    file.insert(file.end(), entry, entry + LegacyIndexEntrySize);
    offset += static_cast<std::uint32_t>(cookie.size());
  }
  file.insert(file.end(), datafile.gapBeforeData, GapFiller);
  for (const std::string& cookie : datafile.cookies) {
    Bytes body(cookie.begin(), cookie.end());
    scrambleBytes(body.data(), body.size());
    file.insert(file.end(), body.begin(), body.end());
  }
  // A cut at or past the end is ignored, since resize would pad the file with zeros.
  if (datafile.cutAt && *datafile.cutAt < file.size()) file.resize(*datafile.cutAt);
  return file;
}

void writeLegacyDatafile(const std::string& path, const LegacyDatafile& datafile) {
  writeFileBytes(path, encodeLegacyDatafile(datafile));
}

}  // namespace tin::testing
