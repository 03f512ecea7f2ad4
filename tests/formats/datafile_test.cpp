/*
 * Checks the datafile format against literal bytes, positions and sizes as well as round trips, so
 * a mistake made alike in encoding and decoding still shows. The cases go from single integers
 * through the 83-byte header and the index entries to file positions and total size, and end with
 * the XOR applied to cookie bodies. The header cases start from one sample or from zero bytes and
 * share no state, so the tests can run in any order.
 */
#include "formats/datafile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/coding.h"

namespace tin {
namespace {

TEST(Coding, WritesLittleEndianByteByByte) {
  std::uint8_t bytes[4] = {};
  encodeU32(bytes, 0x04030201);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  encodeU16(bytes, 0xBEEF);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[1], 0xBE);
  // The values lie on both sides of the one-byte and two-byte limits and then reach the top bit,
  // so a dropped byte or a sign extension breaks the round trip.
  for (const std::uint32_t value : {0u, 1u, 255u, 256u, 65535u, 65536u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    encodeU32(bytes, value);
    EXPECT_EQ(decodeU32(bytes), value);
  }
}

// The count needs more than 16 bits and the offset has four different bytes, so truncated or
// swapped bytes show: a count cut to 16 bits would come back as 2 instead of 65538.
CookieHeader sampleHeader() {
  CookieHeader header;
  assignText(header.title, DatafileTitle);
  header.version = CurrentVersion;
  assignText(header.description, "Sayings");
  header.cookieCount = 0x00010002;
  header.dataOffset = 0x0A0B0C0D;
  return header;
}

TEST(CookieHeader, EncodesEveryFieldAtItsOffset) {
  const EncodedHeader bytes = encodeHeader(sampleHeader());
  // The title is a length byte and 32 characters, 31 of them readable and the last one byte 26,
  // which puts the one-byte version at 33.
  EXPECT_EQ(bytes[0], 32);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 32), "Crumbhollow Cookie 2.1 Datafile");
  EXPECT_EQ(bytes[32], 26);
  EXPECT_EQ(bytes[33], 21);
  EXPECT_EQ(bytes[34], 7);
  EXPECT_EQ(std::string(bytes.begin() + 35, bytes.begin() + 42), "Sayings");
  for (std::size_t i = 42; i < 75; ++i) EXPECT_EQ(bytes[i], 0) << i;  // behind the text: zeros
  // The count fills bytes 75 to 78 and the offset 79 to 82, both low byte first.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 75, bytes.end())),
            (std::vector<std::uint8_t>{2, 0, 1, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
}

TEST(CookieHeader, WithoutDescriptionItsFieldStaysZero) {
  CookieHeader header = sampleHeader();
  header.description = {};
  const EncodedHeader bytes = encodeHeader(header);
  // Starting at 34 takes in the length byte as well as the 40 text bytes behind it.
  for (std::size_t i = 34; i < 75; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(CookieHeader, DecodesWhatWasEncoded) {
  const CookieHeader header = decodeHeader(encodeHeader(sampleHeader()));
  EXPECT_EQ(header.title.view(), DatafileTitle);
  EXPECT_EQ(header.version, 21);
  EXPECT_EQ(header.description.view(), "Sayings");
  EXPECT_EQ(header.cookieCount, 0x00010002u);
  EXPECT_EQ(header.dataOffset, 0x0A0B0C0Du);
  EXPECT_EQ(layoutOf(header), Layout::Current);
}

TEST(CookieHeader, AllZeroBytesAreAnEmptyEarlierLayoutFile) {
  const CookieHeader header = decodeHeader(EncodedHeader{});
  EXPECT_EQ(header.version, 0);
  EXPECT_EQ(layoutOf(header), Layout::Earlier);
  EXPECT_EQ(header.description.length, 0);
  EXPECT_EQ(header.cookieCount, 0u);
}

TEST(CookieHeader, StoredLengthsBeyondTheFieldAreCutToIt) {
  EncodedHeader bytes{};
  // Both stored lengths exceed their fields of 32 and 40 characters; taken as they are, they would
  // make the text run into the fields behind.
  bytes[0] = 200;
  bytes[34] = 255;
  for (std::size_t i = 35; i < 75; ++i) bytes[i] = 'a';
  bytes[75] = 'b';  // beyond the description field: must not show up
  const CookieHeader header = decodeHeader(bytes);
  EXPECT_EQ(header.title.length, TitleCapacity);
  EXPECT_EQ(header.description.view(), std::string(40, 'a'));
}

TEST(IndexEntries, EncodeAndDecodeBothLayouts) {
  const EncodedIndexEntry bytes = encodeIndexEntry({0x01020304, 0xA0B0});
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
            (std::vector<std::uint8_t>{4, 3, 2, 1, 0xB0, 0xA0}));
  const IndexEntry entry = decodeIndexEntry(bytes);
  EXPECT_EQ(entry.offset, 0x01020304u);
  EXPECT_EQ(entry.length, 0xA0B0);

  // An earlier-layout entry has five bytes, with a length of one byte instead of two. The 0x80
  // sets the offset's top bit, which must survive as part of an unsigned number.
  const LegacyIndexEntry legacy = decodeLegacyIndexEntry({9, 0, 0, 0x80, 255});
  EXPECT_EQ(legacy.offset, 0x80000009u);
  EXPECT_EQ(legacy.length, 255);
}

TEST(Positions, FollowTheLayout) {
  EXPECT_EQ(indexEntryPosition(Layout::Current, 0), 83u);
  // Entries start right behind the header and take 6 bytes in the current layout, 5 in the earlier
  // one: entry 2 lies at 83 + 12 or 83 + 10.
  EXPECT_EQ(indexEntryPosition(Layout::Current, 2), 95u);
  EXPECT_EQ(indexEntryPosition(Layout::Earlier, 2), 93u);
  // No 16-bit wrap: entry 13091 and beyond lie where they should.
  EXPECT_EQ(indexEntryPosition(Layout::Earlier, 13091), 65538u);
  EXPECT_EQ(indexEntryPosition(Layout::Earlier, 0xFFFFFFFF), 83u + 5u * 0xFFFFFFFFull);

  CookieHeader header;
  header.dataOffset = 0xFFFFFFF0;
  // The sum passes 32 bits; computed in 32 bits it would be 0x10, a place inside the header.
  EXPECT_EQ(cookieBodyPosition(header, 0x20), 0x100000010ull);
}

TEST(Positions, SizeOfACurrentLayoutFile) {
  // The index has one entry more than there are cookies, so even an empty file takes 83 + 6 bytes.
  // Two cookies with 17 body bytes take 83 + 3 * 6 + 17 = 118.
  EXPECT_EQ(currentLayoutSize(0, 0), 89u);
  EXPECT_EQ(currentLayoutSize(1, 6), 101u);
  EXPECT_EQ(currentLayoutSize(2, 17), 118u);
  // The largest collection a datafile can hold, and one byte more.
  EXPECT_EQ(currentLayoutSize(1, MaxDatafileSize - 95), MaxDatafileSize);
  EXPECT_GT(currentLayoutSize(1, MaxDatafileSize - 94), MaxDatafileSize);
  // Adding the extra entry to this count in 32 bits would wrap to 0 and make the file look tiny.
  EXPECT_GT(currentLayoutSize(0xFFFFFFFFull, 0), MaxDatafileSize);
}

TEST(Scramble, TwiceGivesBackThePlainBytes) {
  std::vector<std::uint8_t> body = {'A', '|', 'B', '|', 0, 255};
  const std::vector<std::uint8_t> plain = body;
  scrambleBytes(body.data(), body.size());
  EXPECT_NE(body, plain);
  EXPECT_EQ(body[1], static_cast<std::uint8_t>('|' ^ ScrambleKey));  // separators too
  scrambleBytes(body.data(), body.size());
  EXPECT_EQ(body, plain);
}

TEST(Scramble, InPlaceAndOnTheWayScrambleEveryByteOnce) {
  // Every length through two vector blocks and a tail, from every alignment.
  std::vector<std::uint8_t> source(80);
  // 37 is odd, so the 80 values all differ modulo 256 and a byte taken from the wrong place shows.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t count = 0; start + count <= source.size(); ++count) {
      std::vector<std::uint8_t> expected(source.begin() + start, source.begin() + start + count);
      for (std::uint8_t& byte : expected) byte ^= ScrambleKey;
      std::vector<std::uint8_t> inPlace(source.begin() + start, source.begin() + start + count);
      // A guard byte behind the counted ones; a block-wise write that overruns the tail would
      // change it.
      inPlace.push_back(0xEE);
      scrambleBytes(inPlace.data(), count);
      EXPECT_EQ(inPlace.back(), 0xEE) << "wrote past the end";
      inPlace.pop_back();
      EXPECT_EQ(inPlace, expected) << "in place: start " << start << ", count " << count;
      std::vector<std::uint8_t> scrambled(count + 1, 0xEE);
      scrambleInto(scrambled.data(), source.data() + start, count);
      EXPECT_EQ(scrambled.back(), 0xEE) << "wrote past the end";
      scrambled.pop_back();
      EXPECT_EQ(scrambled, expected) << "start " << start << ", count " << count;
    }
  }
}

}  // namespace
}  // namespace tin
