/*
 * Checks that the Geosoft DOS header is encoded and decoded at fixed little-endian positions.
 * DistinctHeader feeds a round trip, a look at the raw bytes and decodes of cut input. The round
 * trip alone would accept a wrong offset shared by encoder and decoder, so the raw bytes are
 * compared with literal offsets, and a last test decodes a header laid out by a separate writer.
 * The decodes of cut input preset the header, because fields the input does not hold must keep
 * their values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "formats/geosoft/GeosoftDosHeader.h"
#include "formats/LittleEndian.h"
#include "tests/support/GridFiles.h"

namespace palvick {
namespace {

// Every field different from its neighbours and from zero, so a field written at the
// wrong place or with the wrong width shows.
GeosoftDosHeader DistinctHeader() {
  GeosoftDosHeader h;
  h.ES = 2;
  h.SF = 1;
  h.NE = 300;
  h.NV = 200;
  h.KX = -1;
  h.DE = 0.25;
  h.DV = 0.5;
  h.X0 = -180.125;
  h.Y0 = 45.75;
  h.ROT = 12.5;
  h.ZBASE = -1234.5;
  h.ZMULT = 16.0;
  std::iota(h.LABEL.begin(), h.LABEL.end(), std::uint8_t{1});
  std::iota(h.MAPNO.begin(), h.MAPNO.end(), std::uint8_t{101});
  h.PROJ = 7;
  h.UNITX = 8;
  h.UNITY = 9;
  h.UNITZ = 10;
  h.NVPTS = 59999;
  h.IZMIN = -32766;
  h.IZMAX = 32767;
  h.IZMED = 11;
  h.IZMEA = -12;
  h.ZVAR = 3.0e5;
  h.PRCS = 13;
  std::iota(h.USER.begin(), h.USER.end(), std::uint8_t{17});
  return h;
}

TEST(GeosoftDosHeaderTest, EncodeThenDecodeGivesBackEveryField) {
  const GeosoftDosHeader original = DistinctHeader();
  std::array<std::uint8_t, kGeosoftDosHeaderSize> bytes{};
  EncodeGeosoftDosHeader(original, bytes);
  GeosoftDosHeader decoded;
  DecodeGeosoftDosHeader(bytes, decoded);
  EXPECT_EQ(decoded, original);
}

TEST(GeosoftDosHeaderTest, EncodedFieldsLieAtTheirOffsets) {
  std::array<std::uint8_t, kGeosoftDosHeaderSize> bytes{};
  EncodeGeosoftDosHeader(DistinctHeader(), bytes);
  struct IntField {
    std::size_t offset;
    std::int32_t value;
  };
  // Offsets left out are bounded by their neighbours: PROJ at 140 and UNITZ at 152 leave 8 bytes
  // between them for UNITX and UNITY.
  for (const IntField& field :
       {IntField{0, 2}, IntField{4, 1}, IntField{8, 300}, IntField{12, 200}, IntField{16, -1},
        IntField{140, 7}, IntField{152, 10}, IntField{156, 59999}, IntField{160, -32766},
        IntField{172, -12}, IntField{184, 13}}) {
    EXPECT_EQ(LoadLE<std::int32_t>(bytes, field.offset), field.value) << field.offset;
  }
  struct DoubleField {
    std::size_t offset;
    double value;
  };
  // DE starts at 20, right after five 4-byte integers and off any 8-byte boundary, so a plain
  // struct with the usual padding would not match this layout.
  for (const DoubleField& field :
       {DoubleField{20, 0.25}, DoubleField{28, 0.5}, DoubleField{36, -180.125},
        DoubleField{44, 45.75}, DoubleField{52, 12.5}, DoubleField{60, -1234.5},
        DoubleField{68, 16.0}, DoubleField{176, 3.0e5}}) {
    EXPECT_EQ(LoadLE<double>(bytes, field.offset), field.value) << field.offset;
  }
  // The first and last byte of each array fix its start and length: LABEL is 48 bytes, so MAPNO
  // starts at 76 + 48 = 124.
  EXPECT_EQ(bytes[76], 1);  // LABEL
  EXPECT_EQ(bytes[123], 48);
  EXPECT_EQ(bytes[124], 101);  // MAPNO
  EXPECT_EQ(bytes[139], 116);
  EXPECT_EQ(bytes[188], 17);  // USER
  // USER's 324 bytes count up from 17 and wrap at 256, so the last is 340 - 256 = 84.
  EXPECT_EQ(bytes[511], static_cast<std::uint8_t>(17 + 323));
}

TEST(GeosoftDosHeaderTest, ShortInputDecodesOnlyTheFieldsItHoldsWhole) {
  std::array<std::uint8_t, kGeosoftDosHeaderSize> bytes{};
  EncodeGeosoftDosHeader(DistinctHeader(), bytes);

  GeosoftDosHeader sentinel;
  // The encoded header holds 0.25 and 7 in these fields, so a 99 afterwards proves the field was
  // not written.
  sentinel.DE = 99.0;
  sentinel.PROJ = 99;
  // 27 bytes: KX (ends at 20) is whole, DE (20 to 28) is not.
  GeosoftDosHeader header = sentinel;
  DecodeGeosoftDosHeader(std::span(bytes).first(27), header);
  EXPECT_EQ(header.KX, -1);
  EXPECT_EQ(header.DE, 99.0);

  header = sentinel;
  // This length takes in ZMULT, which ends at 76, but not PROJ at 140.
  DecodeGeosoftDosHeader(std::span(bytes).first(kGeosoftDosHeaderReadSize), header);
  EXPECT_EQ(header.ZMULT, 16.0);
  EXPECT_EQ(header.PROJ, 99);
  EXPECT_EQ(header.LABEL, sentinel.LABEL);
}

TEST(GeosoftDosHeaderTest, DecodesAHeaderLaidOutByTheTestWriter) {
  testing::GeosoftDosGrid grid;
  grid.NE = 3;
  grid.NV = 2;
  grid.KX = -1;
  grid.DE = 2.5;
  grid.DV = 4.0;
  grid.X0 = 100.0;
  grid.Y0 = -50.0;
  grid.ZBASE = 7.0;
  grid.ZMULT = 10.0;
  const std::vector<std::uint8_t> bytes = testing::GeosoftDosBytes(grid);
  GeosoftDosHeader header;
  DecodeGeosoftDosHeader(std::span(bytes).first(kGeosoftDosHeaderSize), header);
  EXPECT_EQ(header.ES, 2);
  EXPECT_EQ(header.NE, 3);
  EXPECT_EQ(header.NV, 2);
  EXPECT_EQ(header.KX, -1);
  EXPECT_EQ(header.DE, 2.5);
  EXPECT_EQ(header.DV, 4.0);
  EXPECT_EQ(header.X0, 100.0);
  EXPECT_EQ(header.Y0, -50.0);
  EXPECT_EQ(header.ZBASE, 7.0);
  EXPECT_EQ(header.ZMULT, 10.0);
}

}  // namespace
}  // namespace palvick
