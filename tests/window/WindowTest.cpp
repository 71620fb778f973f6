// TForm1 driven as a user drives it: its controls at start and their order, the output
// names that follow the input, output type and depth type, the dialogs, the file rows,
// Close.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/cli/CliOptions.h"
#include "platform/widgets/FontFit.h"
#include "request/Options.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

// Drives the window through clicks, typed texts and scripted dialog answers, then compares what it
// shows with tables of expected values. The tables give the steps or the expected state, and each
// test loops over its rows with a trace that names the row in a failure. The tests work on the
// window, the recorded boxes and dialogs and the queued answers that the fixture holds. An answer
// has to be queued before the click that opens its dialog, and a test whose rows must not
// influence each other asks for a new window per row. The later tests hold the window against the
// option table, the command line's help and the described settings of a result.
enum class Kind { Label, Edit, Button, RadioGroup, OpenDialog, SaveDialog };

// One row of kControls. Its position counts as much as its content: the start test pairs row i
// with entry i of its own list of members, so a control added or moved here has to be added or
// moved there too.
struct ControlAtStart {
  const char* name;
  // Selects the cast used by both IsKind and CaptionOf, so a new kind needs a branch in each of
  // them.
  Kind kind;
  // For the two dialogs this is compared with FileName, so their empty text means that no file
  // name is set at the start.
  const char* caption;  // caption, or the initial text of an edit
  // Compared with isVisible() where the control is a QWidget. The false of Label6, txt_data and
  // btn_data follows from rg_in starting on grid input, which hides the point data row.
  bool shown;
};

// The 22 components in their declared order.
const ControlAtStart kControls[] = {
    {"Label1", Kind::Label, "Depth of com&pensation for sea shore points [m.a.s]", true},
    {"txt_depth", Kind::Edit, "-30000", true},
    {"Label2", Kind::Label, "Input globe grid (Geosoft, Surfer, netCDF, GeoTIFF)", true},
    {"txt_grd", Kind::Edit, "", true},
    {"Label3", Kind::Label, "Output grid or text data name", true},
    {"txt_out", Kind::Edit, "", true},
    {"btn_grd", Kind::Button, "&G", true},
    {"btn_out", Kind::Button, "&O", true},
    {"btn_calc", Kind::Button, "&Calc", true},
    {"btn_close", Kind::Button, "C&lose", true},
    {"OpenDialog1", Kind::OpenDialog, "", false},
    {"SaveDialog1", Kind::SaveDialog, "", false},
    {"Label4", Kind::Label, "Density co&ntrast under Moho minus above Moho [g.cm-3]", true},
    {"txt_delrho", Kind::Edit, "0.34", true},
    {"Label5", Kind::Label, "Densit&y above Moho [g.cm-3]", true},
    {"txt_rho", Kind::Edit, "2.67", true},
    {"rg1", Kind::RadioGroup, "Output type", true},
    {"rg2", Kind::RadioGroup, "Depth type for grid", true},
    {"rg_in", Kind::RadioGroup, "Input data type", true},
    {"Label6", Kind::Label, "Input text data (Lon, lat, point, h)", false},
    {"txt_data", Kind::Edit, "", false},
    {"btn_data", Kind::Button, "&D", false},
};

// Reads the text that stands for a control of the given kind: label text, edit content, button
// text, group caption or dialog file name. The control has to be of that kind already, because the
// result of each cast is used directly; the start test asks IsKind first.
QString CaptionOf(const QObject* control, Kind kind) {
  switch (kind) {
    case Kind::Label:
      return qobject_cast<const QLabel*>(control)->text();
    case Kind::Edit:
      return qobject_cast<const QLineEdit*>(control)->text();
    case Kind::Button:
      return qobject_cast<const QPushButton*>(control)->text();
    case Kind::RadioGroup:
      return dynamic_cast<const TRadioGroup*>(control)->Caption();
    case Kind::OpenDialog:
    case Kind::SaveDialog:
      return static_cast<const TOpenDialog*>(control)->FileName;
  }
  // The switch names each enumerator and has no default, so this return serves a value outside the
  // enumeration.
  return {};
}

// Tells by run-time type whether a control is what its row claims. A subclass passes as well,
// since the casts accept derived types; the two dialog kinds therefore need more than a cast to be
// told apart.
bool IsKind(const QObject* control, Kind kind) {
  switch (kind) {
    case Kind::Label:
      return qobject_cast<const QLabel*>(control) != nullptr;
    case Kind::Edit:
      return qobject_cast<const QLineEdit*>(control) != nullptr;
    case Kind::Button:
      return dynamic_cast<const TButton*>(control) != nullptr;
    case Kind::RadioGroup:
      return dynamic_cast<const TRadioGroup*>(control) != nullptr;
    case Kind::OpenDialog:
      // A save dialog can be read as a TOpenDialog too, as CaptionOf does, so the cast alone would
      // accept SaveDialog1 here. IsSaveDialog() makes the difference.
      return dynamic_cast<const TOpenDialog*>(control) != nullptr &&
             !static_cast<const TOpenDialog*>(control)->IsSaveDialog();
    case Kind::SaveDialog:
      return dynamic_cast<const TSaveDialog*>(control) != nullptr;
  }
  return false;
}

using Window = WindowFixture;

TEST_F(Window, StartsWithItsControlsAndTheirTexts) {
  EXPECT_EQ(form->windowTitle(), "Palvick");

  // Kept in the order of kControls, because the loop below pairs the two by index.
  const QObject* members[] = {form->Label1,      form->txt_depth, form->Label2,  form->txt_grd,
                              form->Label3,      form->txt_out,   form->btn_grd, form->btn_out,
                              form->btn_calc,    form->btn_close, form->OpenDialog1,
                              form->SaveDialog1, form->Label4,    form->txt_delrho,
                              form->Label5,      form->txt_rho,   form->rg1,     form->rg2,
                              form->rg_in,       form->Label6,    form->txt_data,
                              form->btn_data};
  // Stops the build when a control is added to one list and not the other. Two swapped entries
  // have equal counts and get past this; the comparison of object names in the loop finds them.
  static_assert(std::size(members) == std::size(kControls));
  // The window owns its components: first and in their declared order among the controls
  // under its pictures, Calc and Close at its foot.
  const QObject* controls = form->findChild<QWidget*>(QStringLiteral("pnl_controls"));
  // An assertion that ends the test, since the children of this panel are read next.
  ASSERT_NE(controls, nullptr);
  QStringList created;
  for (const QObject* child : controls->children()) {
    // Collects the first 20 named children: the 22 rows less Calc and Close, which belong to the
    // window itself. Children without an object name are passed over, and named ones after the
    // first 20 are not part of this comparison.
    if (!child->objectName().isEmpty() && created.size() < static_cast<qsizetype>(std::size(kControls)) - 2) {
      created << child->objectName();
    }
  }
  EXPECT_EQ(form->btn_calc->parent(), form.get());
  EXPECT_EQ(form->btn_close->parent(), form.get());
  // Puts the two buttons where kControls has them, at index 8 and 9 counted from zero. The order
  // of the two insertions matters: 9 is the right place for btn_close once btn_calc has moved the
  // later names up by one.
  created.insert(8, QStringLiteral("btn_calc"));
  created.insert(9, QStringLiteral("btn_close"));
  QStringList declared;
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    const ControlAtStart& expected = kControls[i];
    declared << expected.name;
    SCOPED_TRACE(expected.name);
    const QObject* control = members[i];
    // Ends the test on a wrong name, because the checks after it would compare this control with
    // the row of another.
    ASSERT_EQ(control->objectName(), expected.name);
    EXPECT_TRUE(IsKind(control, expected.kind));
    EXPECT_EQ(CaptionOf(control, expected.kind), QString::fromUtf8(expected.caption));
    // Visibility and the enabled state are asked of widgets alone. The hidden point data row must
    // be enabled too, so that showing it is enough to make it usable.
    if (const auto* widget = qobject_cast<const QWidget*>(control)) {
      EXPECT_EQ(widget->isVisible(), expected.shown);
      EXPECT_TRUE(widget->isEnabled());
    }
  }
  // Compares the order as well as the names: a control created in another place in the panel fails
  // here although its own row matched.
  EXPECT_EQ(created, declared);

  const struct {
    const TRadioGroup* group;
    QStringList items;
    int columns;
    int itemIndex;
  } groups[] = {
      {form->rg1,
       {"Text (lambda, phi, h, airy_depth[m],airy_depth[m.a.s])",
        "Grid of the chosen format (m or m.a.s)"},
       1,
       0},
      {form->rg2, {"metres", "metres above sea level"}, 2, 1},
      {form->rg_in, {"Da&ta Lon,Lat, point, h (*.dat)", "Geosoft, Surfer, netCDF, GeoTIFF gr&id (*.grd *.nc *.tif)"}, 2, 1},
  };
  // Besides the group's own account of its items, the real buttons are checked. With itemIndex 1,
  // as in rg2, Button(0) must be unchecked and Button(1) checked, so the stored index and the
  // visible choice cannot drift apart.
  for (const auto& expected : groups) {
    SCOPED_TRACE(expected.group->objectName().toStdString());
    EXPECT_EQ(expected.group->Items(), expected.items);
    EXPECT_EQ(expected.group->Columns(), expected.columns);
    EXPECT_EQ(expected.group->ItemIndex(), expected.itemIndex);
    for (int i = 0; i < expected.items.size(); ++i) {
      EXPECT_EQ(expected.group->Button(i)->text(), expected.items[i]);
      EXPECT_EQ(expected.group->Button(i)->isChecked(), i == expected.itemIndex);
    }
  }

  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(dialogs.empty());
}

// Rows from top to bottom, each from left to right, as the user reads the window.
std::vector<std::vector<QWidget*>> ReadingRows(TForm1& form, bool pointInput) {
  std::vector<std::vector<QWidget*>> rows{{form.rg_in}};
  // One file row is visible at a time, and the caller asserts that each control returned is
  // visible, so pointInput has to match the item chosen in rg_in.
  if (pointInput) {
    rows.push_back({form.Label6, form.txt_data, form.btn_data});
  } else {
    rows.push_back({form.Label2, form.txt_grd, form.btn_grd});
  }
  rows.push_back({form.Label5, form.txt_rho});
  rows.push_back({form.Label1, form.txt_depth});
  rows.push_back({form.Label4, form.txt_delrho});
  rows.push_back({form.rg2});
  rows.push_back({form.Label3, form.txt_out, form.btn_out});
  rows.push_back({form.btn_calc, form.btn_close});
  return rows;
}

// At the window's smallest size and at a large one: every control inside the window,
// every caption whole, the controls in their order, the output type beside the numbers.
TEST_F(Window, KeepsItsControlsInOrderAndWholeAtAnySize) {
  for (const bool pointInput : {false, true}) {
    Choose(form->rg_in, pointInput ? 0 : 1);
    // The list of sizes is built after the input type has been chosen, so the smallest size is the
    // hint the window gives with that file row showing.
    for (const QSize size : {form->minimumSizeHint(), QSize(1600, 1000)}) {
      SCOPED_TRACE(pointInput ? "point input" : "grid input");
      SCOPED_TRACE(size.width());
      form->resize(size);
      // Lets the pending layout work take place before positions are read; otherwise the geometry
      // could still be that of the former size.
      QApplication::processEvents();
      EXPECT_GE(form->width(), form->minimumSizeHint().width());
      EXPECT_EQ(ClippedCaptions(form.get()), QStringList());
      const std::vector<std::vector<QWidget*>> rows = ReadingRows(*form, pointInput);
      // Rows are compared by the middles of their controls, because a label and an edit in one row
      // may differ in height and top edge. If a row has middles at 20 and 24, this becomes 24, and
      // each control of the next row must have its middle at 25 or lower down.
      int above = -1;  // the lowest middle of the row above
      for (const auto& row : rows) {
        int left = -1;
        int lowest = -1;
        // geometry() is relative to the parent, and this last row has the window as its parent
        // instead of the panel. The middle kept from the rows before is in the panel's
        // coordinates, so the limit is set anew from the scrolling area, which lies in the window.
        if (row.front()->parentWidget() == form.get()) {
          // Calc and Close at the window's foot, under the controls' scrolling panel and
          // wholly inside the window.
          above = form->scroll_controls->geometry().bottom();
          EXPECT_TRUE(form->rect().contains(row.front()->geometry()));
        }
        for (QWidget* control : row) {
          SCOPED_TRACE(control->objectName().toStdString());
          ASSERT_TRUE(control->isVisible());
          // Inside the controls' panel, which scrolls in a window smaller than it.
          EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
          EXPECT_EQ(control->window(), form.get());
          EXPECT_GT(control->geometry().center().y(), above);
          // right() of a QRect is x + width - 1, so controls that touch still pass: one at x 0 and
          // 100 wide ends at 99, and its neighbour may begin at 100. The start value of -1 lets
          // the first control of a row sit at x 0.
          EXPECT_GT(control->x(), left);
          left = control->geometry().right();
          lowest = std::max(lowest, control->geometry().center().y());
        }
        above = lowest;
      }
      // The output type and the grid format beside the three numbers.
      EXPECT_GT(form->rg1->x(), form->txt_rho->geometry().right());
      EXPECT_GT(form->lbl_format->x(), form->txt_rho->geometry().right());
      // Together with the last check of this block, this makes the column span the three numbers:
      // rg1 begins no lower than the bottom of txt_rho, cb_format lies under rg1, and its bottom
      // edge reaches at least the top of txt_delrho.
      EXPECT_LE(form->rg1->y(), form->txt_rho->geometry().bottom());
      EXPECT_GT(form->cb_format->y(), form->rg1->geometry().bottom());
      EXPECT_GE(form->cb_format->geometry().bottom(), form->txt_delrho->y());
    }
  }
}

TEST_F(Window, TabKeyVisitsTheShownControlsInTabOrder) {
  // Qt reports a focus widget for the active window, and the key clicks below are sent to that
  // widget, so the test goes no further until the window is active.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Notes the focused control before pressing Tab, so the first entry is the control that had the
  // focus when the walk began. The caller therefore sets the focus to the first control of the
  // expected cycle.
  const auto visit = [] {
    std::vector<QWidget*> visited;
    // Thirty stops are more than either cycle is long, 26 for grid input and 18 for point input,
    // so the walk also proves that Tab wraps from Close back to the input type.
    for (int i = 0; i < 30; ++i) {
      visited.push_back(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return visited;
  };
  form->rg_in->Button(1)->setFocus();
  // Top to bottom: the input, the three numbers and the model, the optional fields, the
  // output type beside them and the quantity, the depth type, the output, the buttons;
  // each radio group stops at its chosen item.
  const auto option = [this](const char* name) -> QWidget* {
    return form->pnl_options->Edit(name);
  };
  const auto browse = [this](const char* name) -> QWidget* {
    return form->pnl_options->Browse(name);
  };
  QWidget* resample = form->pnl_options->Resample();
  std::vector<QWidget*> cycle{form->rg_in->Button(1),        form->txt_grd,
                              form->btn_grd,                 form->txt_rho,
                              form->txt_depth,               form->txt_delrho,
                              form->cb_model,                option("txt_region"),
                              option("txt_border"),          option("txt_ice"),
                              browse("txt_ice"),
                              option("txt_ice_density"),     option("txt_sediments"),
                              browse("txt_sediments"),
                              option("txt_sediment_density"), option("txt_water_density"),
                              option("txt_mask"),            browse("txt_mask"),
                              resample,                      form->rg1->Button(0),
                              form->cb_quantity,             form->rg2->Button(1),
                              form->txt_out,                 form->btn_out,
                              form->btn_calc,                form->btn_close};
  std::vector<QWidget*> expected;
  // Whole cycles are appended until there are at least 30 entries, then the rest is cut off. For
  // grid input that is 26, then 52, cut to 30, so the last four expected stops are the chosen
  // input type, txt_grd, btn_grd and txt_rho again.
  while (expected.size() < 30) {
    expected.insert(expected.end(), cycle.begin(), cycle.end());
  }
  expected.resize(30);
  EXPECT_EQ(visit(), expected);

  // Point input: the point data row in place of the grid row, the locked rg1 and rg2,
  // the Quantity (a point table holds every quantity) and the grid's optional fields
  // skipped.
  Choose(form->rg_in, 0);
  // The first walk left the focus somewhere within the cycle, so it is set again, now to the item
  // chosen for point input, where the new cycle begins.
  form->rg_in->Button(0)->setFocus();
  cycle = {form->rg_in->Button(0),     form->txt_data,
           form->btn_data,             form->txt_rho,
           form->txt_depth,            form->txt_delrho,
           form->cb_model,             option("txt_ice"),
           browse("txt_ice"),
           option("txt_ice_density"),  option("txt_sediments"),
           browse("txt_sediments"),
           option("txt_sediment_density"), option("txt_water_density"),
           form->txt_out,
           form->btn_out,              form->btn_calc,
           form->btn_close};
  expected.clear();
  // Here 18 entries become 36 and are cut to 30, which ends the expected walk twelve stops into
  // its second round, on the browse button of txt_sediments.
  while (expected.size() < 30) {
    expected.insert(expected.end(), cycle.begin(), cycle.end());
  }
  expected.resize(30);
  EXPECT_EQ(visit(), expected);
}

// One action of the user, and what the edits show afterwards where given.
enum class Act { ChooseGrid, ChooseData, ChooseOut, TypeGrid, TypeOut, Rg1, Rg2, RgIn };

// In the three expected texts a null pointer and an empty string differ: null leaves the edit
// unchecked at this step, while "" demands that it be empty. The rows use designated initialisers,
// which must follow the order of these members.
struct Step {
  Act act;
  const char* name = nullptr;  // confirmed or typed name; a dialog without one is cancelled
  // Read for Rg1, Rg2 and RgIn; the other actions ignore it.
  int item = 0;                // the radio item clicked
  const char* out = nullptr;   // txt_out afterwards
  const char* grd = nullptr;   // txt_grd afterwards
  const char* data = nullptr;  // txt_data afterwards
};

// The steps of one scenario run in the same window and build on each other, so a step's expected
// name depends on those before it. Scenarios are independent of one another.
struct Scenario {
  const char* what;
  std::vector<Step> steps;
};

// The rows fix the naming rules. A grid output ends in _m or _mas after rg2, which starts on
// metres above sea level, while a text name derived from the input has neither. Turning a grid
// output back to text swaps just the extension, so area_airy_depth_m.grd becomes
// area_airy_depth_m.dat. An emptied name stays empty when rg1 changes, but rg2 derives it again if
// grid output is chosen. Names typed by hand survive a new input, yet a switch to grid output
// replaces them once an input is known.
const Scenario kScenarios[] = {
    {"a grid through every output name",
     {{.act = Act::ChooseGrid, .name = R"(D:\topo\area.grd)", .out = R"(D:\topo\area_airy_depth.dat)",
       .grd = R"(D:\topo\area.grd)"},
      {.act = Act::Rg1, .item = 1, .out = R"(D:\topo\area_airy_depth_mas.grd)"},
      {.act = Act::Rg2, .item = 0, .out = R"(D:\topo\area_airy_depth_m.grd)"},
      {.act = Act::Rg1, .item = 0, .out = R"(D:\topo\area_airy_depth_m.dat)"}}},
    {"a grid confirmed with grid output chosen",
     {{.act = Act::Rg1, .item = 1, .out = ""},
      {.act = Act::Rg2, .item = 0, .out = ""},
      {.act = Act::ChooseGrid, .name = "/data/topo/area.grd", .out = "/data/topo/area_airy_depth_m.grd"},
      {.act = Act::Rg2, .item = 1, .out = "/data/topo/area_airy_depth_mas.grd"}}},
    {"a point data file",
     {{.act = Act::RgIn, .item = 0, .out = ""},
      {.act = Act::ChooseData, .name = "/data/pts.dat", .out = "/data/pts_airy_depth.dat",
       .data = "/data/pts.dat"},
      {.act = Act::ChooseData, .out = "/data/pts_airy_depth.dat", .data = "/data/pts.dat"}}},
    {"a cancelled grid dialog keeps the input and the names derived from it",
     {{.act = Act::ChooseGrid, .name = R"(D:\topo\area.grd)"},
      {.act = Act::ChooseGrid, .out = R"(D:\topo\area_airy_depth.dat)", .grd = R"(D:\topo\area.grd)"},
      {.act = Act::Rg1, .item = 1, .out = R"(D:\topo\area_airy_depth_mas.grd)"},
      {.act = Act::Rg2, .item = 0, .out = R"(D:\topo\area_airy_depth_m.grd)"}}},
    {"a grid name typed by hand is the input",
     {{.act = Act::TypeGrid, .name = "/data/typed.grd"},
      {.act = Act::TypeOut, .name = "/data/out.dat"},
      {.act = Act::Rg1, .item = 1, .out = "/data/typed_airy_depth_mas.grd", .grd = "/data/typed.grd"}}},
    {"an empty output name",
     {{.act = Act::ChooseGrid, .name = R"(D:\topo\area.grd)"},
      {.act = Act::TypeOut, .name = "", .out = ""},
      {.act = Act::Rg1, .item = 1, .out = ""},
      {.act = Act::Rg1, .item = 0, .out = ""},
      {.act = Act::Rg1, .item = 1, .out = ""},
      {.act = Act::Rg2, .item = 0, .out = R"(D:\topo\area_airy_depth_m.grd)"}}},
    {"a typed output name without extension turned to text",
     {{.act = Act::Rg1, .item = 1},
      {.act = Act::TypeOut, .name = "result"},
      {.act = Act::Rg1, .item = 0, .out = "result.dat"}}},
    {"no input proposes no name",
     {{.act = Act::TypeOut, .name = " "},
      {.act = Act::Rg1, .item = 1, .out = " "},
      {.act = Act::Rg2, .item = 0, .out = " "}}},
    {"a typed output name outlives a new input",
     {{.act = Act::TypeOut, .name = "mine.dat"},
      {.act = Act::ChooseGrid, .name = "/d/a.grd", .out = "mine.dat"},
      {.act = Act::TypeGrid, .name = "/d/b.grd", .out = "mine.dat"}}},
    {"an input typed into an empty window derives the name, and each input typed after it",
     {{.act = Act::TypeGrid, .name = "/d/a.grd", .out = "/d/a_airy_depth.dat"},
      {.act = Act::ChooseGrid, .name = "/d/b.grd", .out = "/d/b_airy_depth.dat"},
      {.act = Act::TypeGrid, .name = "/d/c.grd", .out = "/d/c_airy_depth.dat"}}},
    {"the output dialog",
     {{.act = Act::ChooseGrid, .name = "/d/a.grd"},
      {.act = Act::ChooseOut, .name = "/out/new", .out = "/out/new.dat"},
      {.act = Act::ChooseOut, .out = "/out/new.dat"},
      {.act = Act::Rg1, .item = 1, .out = "/d/a_airy_depth_mas.grd"},
      {.act = Act::ChooseOut, .name = "/out/res", .out = "/out/res.grd"},
      {.act = Act::ChooseOut, .name = "/out/res.txt", .out = "/out/res.txt"}}},
    {"point input forces text output",
     {{.act = Act::ChooseGrid, .name = R"(D:\topo\area.grd)"},
      {.act = Act::Rg1, .item = 1, .out = R"(D:\topo\area_airy_depth_mas.grd)"},
      {.act = Act::RgIn, .item = 0, .out = ""},
      {.act = Act::RgIn, .item = 1, .out = R"(D:\topo\area_airy_depth.dat)",
       .grd = R"(D:\topo\area.grd)"}}},
    {"the output name follows the input type chosen",
     {{.act = Act::ChooseGrid, .name = "/d/g.grd"},
      {.act = Act::RgIn, .item = 0, .out = ""},
      {.act = Act::ChooseData, .name = "/d/p.dat", .out = "/d/p_airy_depth.dat"},
      {.act = Act::RgIn, .item = 1, .out = "/d/g_airy_depth.dat"},
      {.act = Act::Rg1, .item = 1, .out = "/d/g_airy_depth_mas.grd"},
      {.act = Act::RgIn, .item = 0, .out = "/d/p_airy_depth.dat"}}},
    {"the item already chosen runs nothing",
     {{.act = Act::ChooseGrid, .name = R"(D:\topo\area.grd)"},
      {.act = Act::Rg1, .item = 1},
      {.act = Act::TypeOut, .name = "typed"},
      {.act = Act::Rg1, .item = 1, .out = "typed"},
      {.act = Act::Rg2, .item = 1, .out = "typed"},
      {.act = Act::RgIn, .item = 1, .out = "typed"}}},
    {"the depth type with text output",
     {{.act = Act::ChooseGrid, .name = R"(D:\topo\area.grd)"},
      {.act = Act::Rg2, .item = 0, .out = R"(D:\topo\area_airy_depth.dat)"}}},
    {"a point in a folder and none in the file name",
     {{.act = Act::ChooseGrid, .name = R"(D:\set.b\area)", .out = R"(D:\set.b\area_airy_depth.dat)"}}},
};

TEST_F(Window, KeepsTheOutputNameInStep) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.what);
    // A typed output name changes how later inputs are treated, so a window kept from the scenario
    // before would give other names.
    NewWindow();
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      // Queues the reply for the next dialog and must run before the click that opens it. A step
      // without a name queues an empty optional, which stands for Cancel.
      const auto answer = [&] {
        Answer(step.name != nullptr ? std::optional<QString>(QString::fromUtf8(step.name))
                                    : std::nullopt);
      };
      switch (step.act) {
        case Act::ChooseGrid:
          answer();
          Click(form->btn_grd);
          break;
        case Act::ChooseData:
          answer();
          Click(form->btn_data);
          break;
        case Act::ChooseOut:
          answer();
          Click(form->btn_out);
          break;
        case Act::TypeGrid:
          Type(form->txt_grd, QString::fromUtf8(step.name));
          break;
        case Act::TypeOut:
          Type(form->txt_out, QString::fromUtf8(step.name));
          break;
        case Act::Rg1:
          Choose(form->rg1, step.item);
          break;
        case Act::Rg2:
          Choose(form->rg2, step.item);
          break;
        case Act::RgIn:
          Choose(form->rg_in, step.item);
          break;
      }
      // An answer still queued means that the click opened no dialog. Left unnoticed, it would be
      // taken by the dialog of a later step.
      EXPECT_TRUE(answers.empty()) << "the dialog was not shown";
      // Tested against null and not for emptiness, so that rows with .out = "" are compared as
      // well.
      if (step.out != nullptr) {
        EXPECT_EQ(form->txt_out->text(), QString::fromUtf8(step.out));
      }
      if (step.grd != nullptr) {
        EXPECT_EQ(form->txt_grd->text(), QString::fromUtf8(step.grd));
      }
      if (step.data != nullptr) {
        EXPECT_EQ(form->txt_data->text(), QString::fromUtf8(step.data));
      }
    }
    // Asked once at the end of the scenario: choosing or typing names must not bring up a message
    // box at any of its steps.
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(Window, ShowsOneFileRowAndLocksTheOutputTypeForPointInput) {
  // The window starts on grid input, so the rows go to points, back to the grid and to points
  // again. This shows that the switch works in both directions and can be repeated.
  const struct {
    int input;
    bool pointRow;
    bool rg1Enabled;
  } cases[] = {{0, true, false}, {1, false, true}, {0, true, false}};
  Type(form->txt_grd, "grid text");
  Type(form->txt_data, "data text");
  // Grid output is chosen first, so that finding item 0 after the switch to points proves a forced
  // change and not just the starting choice.
  Choose(form->rg1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Choose(form->rg_in, c.input);
    EXPECT_EQ(form->rg_in->ItemIndex(), c.input);
    // The controls have different types, and a braced list in a range loop needs a single one,
    // hence the casts to QWidget*.
    for (QWidget* control : {static_cast<QWidget*>(form->Label6), static_cast<QWidget*>(form->txt_data),
                             static_cast<QWidget*>(form->btn_data)}) {
      EXPECT_EQ(control->isVisible(), c.pointRow) << control->objectName().toStdString();
    }
    for (QWidget* control : {static_cast<QWidget*>(form->Label2), static_cast<QWidget*>(form->txt_grd),
                             static_cast<QWidget*>(form->btn_grd)}) {
      EXPECT_EQ(control->isVisible(), !c.pointRow) << control->objectName().toStdString();
    }
    EXPECT_EQ(form->rg1->isEnabled(), c.rg1Enabled);
    // Forced to text for point input, and left there when grid input comes back.
    EXPECT_EQ(form->rg1->ItemIndex(), 0);
    // The depth type is a grid's: a point table holds both.
    EXPECT_EQ(form->rg2->isEnabled(), c.rg1Enabled);
    // Locking rg2 leaves its choice alone, unlike rg1, which is set back to text.
    EXPECT_EQ(form->rg2->ItemIndex(), 1);
    // Hidden edits keep their texts.
    EXPECT_EQ(form->txt_grd->text(), "grid text");
    EXPECT_EQ(form->txt_data->text(), "data text");
  }
  // A locked output type does not take the user's click.
  Choose(form->rg_in, 0);
  Choose(form->rg1, 1);
  EXPECT_EQ(form->rg1->ItemIndex(), 0);
}

TEST_F(Window, SetsUpEachDialogAndProposesNoName) {
  // The two sets differ in one option: a file to be read must exist, while a file to be written
  // brings a question before it replaces an existing one.
  const TOpenOptions inputOptions{ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist};
  const TOpenOptions outputOptions{ofHideReadOnly, ofNoChangeDir, ofPathMustExist,
                                   ofOverwritePrompt};
  const struct {
    // A pointer to a member and not to a button, because each row gets a new window: a button's
    // address taken while the table is built would belong to the window that NewWindow() replaces.
    TButton* TForm1::*button;
    int input;
    int output;
    bool save;
    const char* title;
    const char* filter;
    const char* defaultExt;
    TOpenOptions options;
  } cases[] = {
      {&TForm1::btn_grd, 1, 0, false, "Name of Grid file",
       "Grid files - Geosoft, Surfer, netCDF, GeoTIFF, ASCII (*.grd *.nc *.tif *.tiff *.asc)"
       "|*.grd;*.nc;*.tif;*.tiff;*.asc|All files (*)|*",
       "grd", inputOptions},
      {&TForm1::btn_data, 0, 0, false, "Name of Data file",
       "Data (lon,lat,point,h) file - (*.dat)|*.dat|All files (*)|*", "dat", inputOptions},
      {&TForm1::btn_out, 1, 0, true, "Name of output data file", "Ascii Data file (*.dat)|*.dat", "dat",
       outputOptions},
      {&TForm1::btn_out, 1, 1, true, "Name of output grid file", "Geosoft DOS grid (*.grd)|*.grd", "grd",
       outputOptions},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    NewWindow();
    // The input type comes before the output type, since point input locks rg1 and a click on it
    // would then have no effect.
    Choose(form->rg_in, c.input);
    Choose(form->rg1, c.output);
    TButton* button = form.get()->*c.button;
    // An output name is present when the dialog opens, so the empty fileName expected below shows
    // that the save dialog does not propose it.
    Type(form->txt_out, "/typed/out.name");
    dialogs.clear();
    // A name confirmed before is not proposed the next time.
    Answer(QStringLiteral("/first/name.x"));
    Click(button);
    Answer(std::nullopt);
    Click(button);
    // Both clicks must have opened a dialog, the confirmed and the cancelled one. The second is
    // the one that could have carried over /first/name.x.
    ASSERT_EQ(dialogs.size(), 2u);
    for (const RecordedDialog& shown : dialogs) {
      EXPECT_EQ(shown.save, c.save);
      EXPECT_EQ(shown.title, c.title);
      EXPECT_EQ(shown.filter, c.filter);
      EXPECT_EQ(shown.defaultExt, c.defaultExt);
      EXPECT_EQ(shown.filterIndex, 1);
      EXPECT_EQ(shown.options, c.options);
      EXPECT_EQ(shown.fileName, "");
    }
  }
  // The open dialog's name is emptied by the cancelled dialog.
  EXPECT_EQ(form->OpenDialog1->FileName, "");
}

TEST_F(Window, CloseEndsTheMessageLoop) {
  // Set by the guard alone: true means that the loop had to be broken off after 30 seconds, false
  // that closing the window ended it.
  bool ended = false;
  // The click is posted for the event loop to deliver, because exec() below blocks until the loop
  // ends. Qt leaves the loop by default when the last visible window closes, which is what the
  // test relies on.
  QTimer::singleShot(0, form.get(), [&] { Click(form->btn_close); });
  // Only a guard against a loop that never ends; the close above comes first.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    ended = true;
    QApplication::quit();
  });
  guard.start(30000);
  QApplication::exec();
  EXPECT_FALSE(ended) << "the window did not close";
  EXPECT_FALSE(form->isVisible());
}

// The command line, the window and a result's metadata take each option's name, caption
// and default from the one option table: what they show of it agrees.
using OptionsAgree = WindowFixture;

TEST_F(OptionsAgree, TheWindowTheCommandLineAndTheMetadataShowTheTable) {
  // The help text, the settings described for a parsed request and the live window are the three
  // places compared with the table.
  const std::string help(cli::UsageText());
  // The command line's request with nothing given: the defaults the window starts with.
  const std::vector<std::string_view> gridOnly = {"--grid", "g.nc", "--model", "flexure",
                                                  "--format", "netcdf"};
  const cli::ParsedOptions parsed = cli::ParseCliOptions(gridOnly, TFormatSettings{'.'});
  // Ends the test if the arguments are refused, because the request they give is the basis of the
  // checks that follow.
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  const std::string settings = DescribeResult(parsed.options.request).settings;

  int fields = 0;
  for (const Option& option : Options()) {
    SCOPED_TRACE(std::string(option.name));
    // The two spaces before the name ask for an indented entry of the help, so a mention after a
    // single space within a sentence does not count.
    EXPECT_NE(help.find("  " + std::string(option.name)), std::string::npos);
    const RunRequest& request = parsed.options.request;
    // The settings are searched for options that have both a default and a setting name and that
    // apply to this request. needs returns an empty text when the option applies, and a null needs
    // means that it has no condition. The model and format given above decide which conditional
    // options are reached.
    if (!option.defaultText.empty() && !option.settingName.empty() &&
        (option.needs == nullptr || option.needs(request).empty())) {
      EXPECT_NE(settings.find(std::string(option.settingName) + " " +
                              std::string(option.defaultText)),
                std::string::npos)
          << settings;
    }
    // Options without a field in the window end here, after their help entry and setting have been
    // checked.
    if (!option.InTheWindow()) {
      continue;
    }
    ++fields;
    // The table's texts are taken with pointer and length, so nothing here depends on a
    // terminating zero.
    const QString field = QString::fromUtf8(option.field.data(), option.field.size());
    const QString caption = QString::fromUtf8(option.caption.data(), option.caption.size());
    const QString defaultText =
        QString::fromUtf8(option.defaultText.data(), option.defaultText.size());
    // Edit() gives null for a field that is not in the options panel; such an option is then
    // looked for in the main window below.
    if (auto* edit = form->pnl_options->Edit(field.toLatin1().constData())) {
      // A field of the panel: empty for the default, which its placeholder shows.
      EXPECT_EQ(form->pnl_options->Label(field.toLatin1().constData())->text(), caption);
      EXPECT_TRUE(edit->text().isEmpty());
      // An option with a placeholder text of its own is left out, since its field need not show
      // the plain default.
      if (option.placeholder.empty()) {
        EXPECT_EQ(edit->placeholderText(), defaultText);
      }
      continue;
    }
    // A setting of the main window: the default typed in, its label beside it.
    auto* edit = form->findChild<TEdit*>(field);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), defaultText);
    // The last branch takes whatever is neither --depth nor --rho as the density contrast. A
    // further option placed in the main window needs a branch of its own here, or it would be
    // compared with delrhoText.
    const std::string cli = option.name == "--depth"  ? parsed.options.request.depthText
                            : option.name == "--rho" ? parsed.options.request.rhoText
                                                     : parsed.options.request.delrhoText;
    EXPECT_EQ(edit->text().toStdString(), cli);
    // The label has to be the edit's buddy and carry the table's caption at once. Being the buddy
    // is also what lets the & shortcut in a caption move the focus to the edit.
    bool labelled = false;
    for (const TLabel* label : form->findChildren<TLabel*>()) {
      labelled = labelled || (label->buddy() == edit && label->text() == caption);
    }
    EXPECT_TRUE(labelled);
  }
  // Keeps the test from passing on nothing: if InTheWindow() stopped being true for the options,
  // the loop would skip the window checks without a failure. At least 11 fields must have been
  // compared.
  EXPECT_GT(fields, 10);
}

// The panel shows a field where its row applies: the plate's fields for flexure, the
// series' terms for the gravity of the masses, the Bouguer grid for a grid's residual
// only, the stations' topography for points only, the layers everywhere.
TEST_F(OptionsAgree, ThePanelShowsTheFieldsWhereTheirRowsApply) {
  struct Case {
    int input;  // the radio item: 0 points, 1 grid
    ModelKind model;
    const char* quantity;
    // This list and the next name the fields that tell the cases apart and need not be complete; a
    // field in neither is not checked in that case.
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  };
  const Case cases[] = {
      {1, ModelKind::kAiry, "", {"txt_ice", "txt_mask", "txt_region"},
       {"txt_te", "txt_padding", "txt_terms", "txt_bouguer", "txt_topography"}},
      {1, ModelKind::kFlexure, "", {"txt_te", "txt_padding"}, {"txt_terms", "txt_bouguer"}},
      {1, ModelKind::kAiry, "correction", {"txt_terms", "txt_observation", "txt_padding"},
       {"txt_bouguer", "txt_topography"}},
      {1, ModelKind::kAiry, "residual", {"txt_terms", "txt_bouguer"}, {"txt_topography"}},
      {0, ModelKind::kAiry, "correction", {"txt_ice", "txt_topography", "txt_terms"},
       {"txt_bouguer", "txt_observation", "txt_mask", "txt_region"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + " " + c.quantity);
    NewWindow();
    Choose(form->rg_in, c.input);
    // Entries are found by the data stored with them and not by position, so the order of the
    // combo box may change. findData gives -1 for an unknown value, and the box would then have no
    // choice.
    form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(c.model)));
    form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QString::fromLatin1(c.quantity)));
    for (const char* field : c.shown) {
      EXPECT_TRUE(form->pnl_options->Edit(field)->isVisible()) << field;
    }
    // A hidden field still exists in the panel, so Edit() must find it here too; it is its
    // visibility that changes with the case.
    for (const char* field : c.hidden) {
      EXPECT_FALSE(form->pnl_options->Edit(field)->isVisible()) << field;
    }
  }
}

}  // namespace
}  // namespace palvick::testing

namespace palvick::testing {
namespace {

// The choices that do not apply are closed: the depth type for any quantity but the root
// or depth, the Quantity for a point list (its table holds every quantity).
using WindowChoices = WindowFixture;

// Each choice is undone before the next is tried, so a closed control can be put down to one cause
// at a time.
TEST_F(WindowChoices, CloseWhereTheyDoNotApply) {
  // Selects by the stored name of the quantity. The empty name is the model's own result, the root
  // or depth for Airy, for which the depth type has a meaning.
  const auto quantity = [this](const char* name) {
    form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QString::fromLatin1(name)));
  };
  EXPECT_TRUE(form->rg2->isEnabled());
  quantity("residual");
  EXPECT_FALSE(form->rg2->isEnabled());
  quantity("");
  EXPECT_TRUE(form->rg2->isEnabled());
  // The quantity is back at its default here, so it is the model alone that closes the depth type.
  form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(ModelKind::kPratt)));
  EXPECT_FALSE(form->rg2->isEnabled()) << "Pratt writes a density";
  // Back to Airy before the input changes, so that the closed rg2 at the end comes from the point
  // list and not from Pratt.
  form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(ModelKind::kAiry)));
  EXPECT_TRUE(form->cb_quantity->isEnabled());
  Choose(form->rg_in, 0);
  EXPECT_FALSE(form->cb_quantity->isEnabled());
  EXPECT_FALSE(form->rg2->isEnabled());
  EXPECT_TRUE(form->cb_model->isEnabled());
}

}  // namespace
}  // namespace palvick::testing
