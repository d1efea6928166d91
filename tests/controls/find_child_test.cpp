// Child<T>, which every GUI test and the screenshots use to reach a window's controls: a control that is
// missing, doubled or of another type must end the test with a message that names it, never hand back
// some other widget.
#include "tests/support/find_child.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace j6::testing {
namespace {

struct Window {
  QWidget root;
  QWidget* panel = new QWidget(&root);
  QLineEdit* field = new QLineEdit(panel);
  QLabel* label = new QLabel(&root);

  Window() {
    root.setObjectName(QStringLiteral("window"));
    field->setObjectName(QStringLiteral("nameField"));
    label->setObjectName(QStringLiteral("caption"));
  }
};

std::string FaultOf(const auto& find) {
  try {
    find();
  } catch (const MissingChild& fault) {
    return fault.what();
  }
  return "(found)";
}

TEST(FindChild, FindsTheOneControlOfTheNameAtAnyDepth) {
  Window w;
  EXPECT_EQ(&Child<QLineEdit>(w.root, "nameField"), w.field);
  EXPECT_EQ(&Child<QWidget>(w.root, "nameField"), w.field);
  EXPECT_EQ(&Child<QLabel>(w.root, std::string("caption")), w.label);
}

TEST(FindChild, AMissingDoubledOrMistypedControlIsAFaultThatNamesIt) {
  Window w;
  EXPECT_EQ(FaultOf([&] { Child<QLineEdit>(w.root, "noteField"); }),
            R"(QWidget "window" has no child named "noteField")");
  EXPECT_EQ(FaultOf([&] { Child<QLineEdit>(w.root, "caption"); }),
            R"(QWidget "window"'s child "caption" is not a QLineEdit)");
  (new QLineEdit(&w.root))->setObjectName(QStringLiteral("nameField"));
  EXPECT_EQ(FaultOf([&] { Child<QLineEdit>(w.root, "nameField"); }),
            R"(QWidget "window" has 2 children named "nameField")");
  // Only under the parent asked: the panel holds one of them.
  EXPECT_EQ(&Child<QLineEdit>(*w.panel, "nameField"), w.field);
}

}  // namespace
}  // namespace j6::testing
