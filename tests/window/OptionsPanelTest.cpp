// The optional fields as the window's other fields are: files chosen by a browse button,
// Alt letters that no other control shares, the Resample check box, the run's messages in
// the window's own words with the field marked, and the table's doubts asked about.
#include <QKeySequence>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>

#include <filesystem>
#include <map>

#include "platform/widgets/MessageBox.h"
#include "spectral/Padding.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

class OptionsPanel : public WindowFixture {
 protected:
  // A grid input to a grid of Surfer's, with the Airy model's residual chosen, so that
  // the layers, the mask and the Bouguer field all show.
  void ChooseResidualOfAGrid() {
    WriteSurfer6Grid(gridName, SmallAreaGrid());
    form->ChooseInput(QString::fromStdString(gridName));
    Choose(form->rg1, 1);
    form->cb_format->setCurrentIndex(form->cb_format->findData(static_cast<int>(GridFormat::kSurfer6)));
    form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QStringLiteral("residual")));
  }

  TempDir dir;
  std::string gridName = dir.File("area.grd");
};

TEST_F(OptionsPanel, FileFieldsHaveBrowseButtonsAndAltLettersOfTheirOwn) {
  ChooseResidualOfAGrid();
  for (const char* name : {"txt_ice", "txt_sediments", "txt_mask", "txt_bouguer"}) {
    SCOPED_TRACE(name);
    TEdit* edit = form->pnl_options->Edit(name);
    TButton* browse = form->pnl_options->Browse(name);
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_TRUE(browse->isVisible());
    Answer(QString::fromStdString(dir.File(std::string(name) + ".grd")));
    Click(browse);
    EXPECT_EQ(edit->text().toStdString(), dir.File(std::string(name) + ".grd"));
    EXPECT_EQ(dialogs.back().title, QString::fromStdString(WindowName(*FindOption(
                                        std::string("--") + (std::string(name) == "txt_mask" ? "mask"
                                                             : std::string(name) == "txt_ice" ? "ice"
                                                             : std::string(name) == "txt_bouguer"
                                                                 ? "bouguer"
                                                                 : "sediments")))));
  }
  // Fields that take no file have no button.
  EXPECT_EQ(form->pnl_options->Browse("txt_ice_density"), nullptr);

  // Each letter leads to one control among those shown, the panel's included.
  const auto lettersShown = [this] {
    std::map<QString, QStringList> owners;
    for (QLabel* label : form->findChildren<QLabel*>()) {
      if (label->isVisible() && label->buddy() != nullptr) {
        const QKeySequence letter = QKeySequence::mnemonic(label->text());
        if (!letter.isEmpty()) {
          owners[letter.toString()] << label->text();
        }
      }
    }
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
      if (button->isVisible()) {
        const QKeySequence letter = QKeySequence::mnemonic(button->text());
        if (!letter.isEmpty()) {
          owners[letter.toString()] << button->text();
        }
      }
    }
    return owners;
  };
  for (const char* name : {"txt_ice", "txt_sediments", "txt_mask", "txt_bouguer"}) {
    EXPECT_FALSE(QKeySequence::mnemonic(form->pnl_options->Label(name)->text()).isEmpty()) << name;
  }
  for (const auto& [letter, texts] : lettersShown()) {
    EXPECT_EQ(texts.size(), 1) << letter.toStdString() << ": " << texts.join(" | ").toStdString();
  }

  // The stations' topography, shown for a point list's correction.
  Choose(form->rg_in, 0);
  form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QStringLiteral("correction")));
  TEdit* topography = form->pnl_options->Edit("txt_topography");
  ASSERT_TRUE(topography->isVisible());
  EXPECT_TRUE(form->pnl_options->Browse("txt_topography")->isVisible());
  EXPECT_FALSE(QKeySequence::mnemonic(form->pnl_options->Label("txt_topography")->text()).isEmpty());
  for (const auto& [letter, texts] : lettersShown()) {
    EXPECT_EQ(texts.size(), 1) << letter.toStdString() << ": " << texts.join(" | ").toStdString();
  }
}

// The padding is one of its names: the list drops down, and other text cannot be typed.
TEST_F(OptionsPanel, PaddingIsChosenFromItsNames) {
  WriteSurfer6Grid(gridName, SmallAreaGrid());
  form->ChooseInput(QString::fromStdString(gridName));
  form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(ModelKind::kFlexure)));
  TEdit* padding = form->pnl_options->Edit("txt_padding");
  ASSERT_TRUE(padding->isVisible());
  ASSERT_NE(padding->completer(), nullptr);
  padding->setFocus();
  QStringList listed;
  const QAbstractItemModel* names = padding->completer()->model();
  for (int row = 0; row < names->rowCount(); ++row) {
    listed << names->index(row, 0).data().toString();
  }
  EXPECT_EQ(listed.join('|').toStdString(), spectral::PaddingNames());
  EXPECT_TRUE(padding->completer()->popup()->isVisible());
  Type(padding, QStringLiteral("mirrxor"));
  EXPECT_EQ(padding->text(), QStringLiteral("mirror"));
  Type(padding, QStringLiteral("qwx"));
  EXPECT_EQ(padding->text(), QString());
}

// An ice grid of other nodes is refused in the window's words, its field marked and
// focused; ticking Resample reads it at the heights' nodes.
TEST_F(OptionsPanel, ResampleReadsALayerOfOtherNodes) {
  WriteSurfer6Grid(gridName, SmallAreaGrid());
  Surfer6Grid ice;
  ice.nx = 5;
  ice.ny = 3;
  ice.xlo = 10.0;
  ice.xhi = 12.0;
  ice.ylo = 20.0;
  ice.yhi = 21.0;
  ice.zlo = 100.0;
  ice.zhi = 100.0;
  ice.values.assign(15, 100.0f);
  const std::string iceName = dir.File("ice.grd");
  WriteSurfer6Grid(iceName, ice);
  form->ChooseInput(QString::fromStdString(gridName));
  Choose(form->rg1, 1);
  form->cb_format->setCurrentIndex(form->cb_format->findData(static_cast<int>(GridFormat::kSurfer6)));
  TEdit* iceField = form->pnl_options->Edit("txt_ice");
  iceField->setText(QString::fromStdString(iceName));
  QCheckBox* resample = form->pnl_options->Resample();
  ASSERT_NE(resample, nullptr);
  ASSERT_TRUE(resample->isVisible());
  const std::string out = form->txt_out->text().toStdString();

  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.kind, BoxKind::Error);
  EXPECT_TRUE(boxes[0].box.text.contains("tick Resample")) << boxes[0].box.text.toStdString();
  EXPECT_FALSE(boxes[0].box.text.contains("--")) << boxes[0].box.text.toStdString();
  EXPECT_TRUE(iceField->property("looksWrong").toBool());
  EXPECT_EQ(QApplication::focusWidget(), iceField);
  EXPECT_FALSE(std::filesystem::exists(out));

  boxes.clear();
  resample->click();  // (the box spans the panel: its middle is no part of the box to press)
  ASSERT_TRUE(resample->isChecked());
  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.kind, BoxKind::Information) << boxes[0].box.text.toStdString();
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(iceField->property("looksWrong").toBool());

  // A point list reads the layers where its stations stand: no check box.
  Choose(form->rg_in, 0);
  EXPECT_FALSE(resample->isVisible());
}

// The table's slips of units are asked about as rho 2670 is: No keeps the run from
// starting and leaves the field marked and focused, Yes runs it.
TEST_F(OptionsPanel, AsksAboutValuesThatLookLikeASlipOfUnits) {
  struct Case {
    ModelKind model;
    const char* needed;  // a field the doubted one needs beside it; "" for none
    const char* neededText;
    const char* field;
    const char* text;
    const char* question;
  };
  const Case cases[] = {
      {ModelKind::kAiry, "txt_ice", "100", "txt_ice_density", "917", "Ice density"},
      {ModelKind::kFlexure, "", "", "txt_te", "1e9", "Elastic thickness Te"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    NewWindow();
    boxes.clear();
    WriteSurfer6Grid(gridName, SmallAreaGrid());
    form->ChooseInput(QString::fromStdString(gridName));
    Choose(form->rg1, 1);
    form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(c.model)));
    if (*c.needed != '\0') {
      form->pnl_options->Edit(c.needed)->setText(QString::fromLatin1(c.neededText));
    }
    TEdit* field = form->pnl_options->Edit(c.field);
    field->setText(QString::fromLatin1(c.text));
    const std::string out = form->txt_out->text().toStdString();
    std::filesystem::remove(out);
    std::vector<QString> questions;
    for (const bool pass : {false, true}) {
      SetQuestionHook([&](const ShownBox& box) {
        questions.push_back(box.text);
        return pass;
      });
      Calc();
      SetQuestionHook(nullptr);
      ASSERT_EQ(questions.size(), pass ? 2u : 1u);
      EXPECT_TRUE(questions.back().startsWith(QString::fromLatin1(c.question))) << questions.back().toStdString();
      EXPECT_TRUE(questions.back().contains(QString::fromLatin1(c.text)));
      EXPECT_TRUE(questions.back().endsWith("Calculate with it all the same?"));
      EXPECT_TRUE(field->property("looksWrong").toBool());
      EXPECT_EQ(std::filesystem::exists(out), pass);
      if (!pass) {
        EXPECT_EQ(QApplication::focusWidget(), field);
      }
    }
  }
}

}  // namespace
}  // namespace palvick::testing
