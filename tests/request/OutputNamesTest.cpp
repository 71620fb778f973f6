/*
 * Checks how the name of a result file is derived from the name of the input grid. Fixed examples
 * cover the bare exchange of the extension and the tags set by output and depth type; the walk
 * over the format table then builds each expected name from the entry's own tag and extension, and
 * feeds the derived name back into the lookup by name. The last part checks that grid result
 * formats never derive the same name from one input.
 */
#include "request/OutputNames.h"

#include <gtest/gtest.h>

#include <set>

#include "formats/OutputFormats.h"

namespace palvick {
namespace {

TEST(ReplaceExtension, ReplacesOnlyTheLastExtensionOfTheLastPart) {
  // A dot in a folder name must not count: "D:\\set.b\\area" has no extension, so the suffix is
  // appended, while "area.2.grd" loses only ".grd". An empty name yields the bare suffix.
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
  // A table gets one name for both depth types; a grid name has to tell them apart, "_m" for
  // kDepth and "_mas" for kRoot.
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", OutputType::kTable, DepthType::kRoot), "D:\\topo\\area_airy_depth.dat");
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", OutputType::kTable, DepthType::kDepth), "D:\\topo\\area_airy_depth.dat");
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", OutputType::kGrid, DepthType::kDepth), "D:\\topo\\area_airy_depth_m.grd");
  EXPECT_EQ(DerivedOutputName("D:\\topo\\area.grd", OutputType::kGrid, DepthType::kRoot), "D:\\topo\\area_airy_depth_mas.grd");
  EXPECT_EQ(DerivedOutputName("pts.dat", OutputType::kGrid, DepthType::kRoot), "pts_airy_depth_mas.grd");
}

// Every format of the table names its results: a text table whatever the grid format,
// a grid by its depth type and its format's extension.
TEST(DerivedOutputName, FollowsTheGridFormat) {
  for (const OutputFormat& format : OutputFormats()) {
    SCOPED_TRACE(format.name);
    const std::string m = DerivedOutputName("/d/area.grd", format.outputType, DepthType::kDepth,
                                            format.gridFormat);
    const std::string mas =
        DerivedOutputName("/d/area.grd", format.outputType, DepthType::kRoot, format.gridFormat);
    if (format.outputType == OutputType::kTable) {
      EXPECT_EQ(m, "/d/area_airy_depth.dat");
      EXPECT_EQ(mas, m);
    } else {
      // The format's tag stands between the depth tag and the extension, as in "_mas" + "_surfer6"
      // + ".grd".
      const std::string tail = std::string(format.nameTag) + std::string(format.extension);
      EXPECT_EQ(m, "/d/area_airy_depth_m" + tail);
      EXPECT_EQ(mas, "/d/area_airy_depth_mas" + tail);
      // A derived name chooses its own format again, or none (the .grd siblings of the
      // 16-bit grid are only chosen by name).
      const OutputFormat* chosen = OutputFormatChosenBy(m);
      // The pointer is dereferenced next, so a null ends the whole test here.
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(chosen->extension, format.extension);
    }
  }
#if PALVICK_GDAL_WRITERS
  EXPECT_EQ(DerivedOutputName("a.grd", OutputType::kGrid, DepthType::kDepth, GridFormat::kGeoTiff), "a_airy_depth_m.tif");
  EXPECT_EQ(DerivedOutputName("a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kNetCdf), "a_airy_depth_mas.nc");
#endif
  // The formats sharing ".grd" derive names of their own; the 16-bit grid keeps its.
  std::set<std::string> names;
  for (const OutputFormat& format : ResultGridFormats()) {
    // The input name and depth type stay fixed, so only the format can separate the names; insert
    // reports false in second for a name already held, and the trace shows the later format of the
    // clashing pair.
    EXPECT_TRUE(names.insert(DerivedOutputName("a.grd", OutputType::kGrid, DepthType::kDepth, format.gridFormat)).second)
        << format.name;
  }
  EXPECT_EQ(DerivedOutputName("a.grd", OutputType::kGrid, DepthType::kDepth, GridFormat::kGeosoft16), "a_airy_depth_m.grd");
  EXPECT_EQ(DerivedOutputName("a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kSurfer6), "a_airy_depth_mas_surfer6.grd");
}

}  // namespace
}  // namespace palvick
