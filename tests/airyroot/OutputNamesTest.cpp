/*
 * Checks by example how an output name is built from an input name: the extension gives way to a
 * suffix, which for derived names follows two integer codes. Both slash and backslash end a
 * directory part.
 */
#include "airyroot/OutputNames.h"

#include <gtest/gtest.h>

namespace palvick {
namespace {

TEST(ReplaceExtension, ReplacesOnlyTheLastExtensionOfTheLastPart) {
  // Only a dot in the last part counts: area.2.grd loses just .grd, while /data/set.b/area has no
  // extension and gains .dat. An empty last part yields the suffix alone.
  const struct {
    const char* name;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {"D:\\topo\\area.grd", "_airy_depth_m.grd", "D:\\topo\\area_airy_depth_m.grd"},
      {"D:\\set.b\\area", "_airy_depth_m.grd", "D:\\set.b\\area_airy_depth_m.grd"},
      {"area.2.grd", "_airy_depth_m.grd", "area.2_airy_depth_m.grd"},
      {"", "_airy_depth_m.grd", "_airy_depth_m.grd"},
      {"/data/set.b/area", ".dat", "/data/set.b/area.dat"},
      {"/data/topo/area.grd", "_airy_depth.dat", "/data/topo/area_airy_depth.dat"},
      {"C:area", ".dat", "C:area.dat"},
      {"C:.grd", ".dat", "C:.dat"},
      {"result", ".dat", "result.dat"},
      {"dir.d/", ".dat", "dir.d/.dat"},
      {"a.", ".dat", "a.dat"},
      {"D:\\topo\\area_airy_depth_mas.grd", ".dat", "D:\\topo\\area_airy_depth_mas.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceExtension(c.name, c.suffix), c.expected);
  }
}

TEST(DerivedOutputName, FollowsOutputAndDepthType) {
  // With 0 as the second argument the third changes nothing; with 1 it picks _m for 0 and _mas for
  // 1.
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", 0, 1), "D:\\topo\\area_airy_depth.dat");
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", 0, 0), "D:\\topo\\area_airy_depth.dat");
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", 1, 0), "D:\\topo\\area_airy_depth_m.grd");
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", 1, 1), "D:\\topo\\area_airy_depth_mas.grd");
  EXPECT_EQ(DerivedOutputName("pts.dat", 2, 1), "pts_airy_depth_mas.grd");
}

}  // namespace
}  // namespace palvick
