#include "config/setting/list_users.h"
#include "tests/support/doubles/recording_message_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace j6 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct OriginsCase {
  std::vector<int> origins;
  int oldCount;
  std::vector<int> expected;
};

TEST(ListUsers, NewIndexOfStoredFollowsEveryKindOfEdit) {
  const std::vector<OriginsCase> cases = {
      {{0, 1, 2}, 3, {0, 1, 2}},                    // unchanged
      {{0, 2}, 3, {0, kDeletedElement, 1}},         // middle deleted
      {{1, 2}, 3, {kDeletedElement, 0, 1}},         // first deleted
      {{kNotStored, 0, kNotStored, 1}, 2, {1, 3}},  // new ones in between
      {{}, 2, {kDeletedElement, kDeletedElement}},  // all deleted
      {{kNotStored}, 0, {}},                        // nothing was stored
      {{0, 7, -5}, 1, {0}},                         // foreign origins are ignored
      {{0}, -3, {}},                                // a negative count is an empty image
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NewIndexOfStored(c.origins, c.oldCount), c.expected) << "old count " << c.oldCount;
  }
}

class FollowListEditTest : public ::testing::Test {
 protected:
  void Set(uint8_t code, uint32_t type, uint32_t value) { table.Lookup(code) = {code, type, value}; }
  KeyAssignment At(uint8_t code) { return table.Lookup(code); }

  RecordingMessageBox box;
  CKeyAssignTable table{box};
};

TEST_F(FollowListEditTest, KeysFollowTheirElementOrLoseAnElementThatWasDeleted) {
  Set(0x41, TypeCombination, 0);
  Set(0x42, TypeCombination, 1);
  Set(0x43, TypeCombination, 2);
  Set(0x44, TypeCombination, 2);
  // The middle one of three was deleted.
  const std::vector<int> newIndex = {0, kDeletedElement, 1};
  EXPECT_THAT(FollowListEdit(table, TypeCombination, 0x50, newIndex), ElementsAre(0x42, 0x43, 0x44));
  EXPECT_EQ(At(0x41), (KeyAssignment{0x41, TypeCombination, 0}));
  EXPECT_EQ(At(0x42), (KeyAssignment{0x42, TypeDefault, 0}));
  EXPECT_EQ(At(0x43), (KeyAssignment{0x43, TypeCombination, 1}));
  EXPECT_EQ(At(0x44), (KeyAssignment{0x44, TypeCombination, 1}));
}

TEST_F(FollowListEditTest, TheEditedKeyOtherTypesAndValuesBeyondTheOldListAreLeftAlone) {
  Set(0x41, TypeCombination, 0);  // the edited key: its page sets it itself
  Set(0x42, TypeMacro, 0);        // refers to the other list
  Set(0x43, TypeCombination, 2);  // named nothing before the edit
  Set(0x44, TypeSingleKey, 1);
  Set(0x45, TypeCombination, 1);
  const std::vector<int> newIndex = {kDeletedElement, 0};
  EXPECT_THAT(FollowListEdit(table, TypeCombination, 0x41, newIndex), ElementsAre(0x45));
  EXPECT_EQ(At(0x41), (KeyAssignment{0x41, TypeCombination, 0}));
  EXPECT_EQ(At(0x42), (KeyAssignment{0x42, TypeMacro, 0}));
  EXPECT_EQ(At(0x43), (KeyAssignment{0x43, TypeCombination, 2}));
  EXPECT_EQ(At(0x44), (KeyAssignment{0x44, TypeSingleKey, 1}));
  EXPECT_EQ(At(0x45), (KeyAssignment{0x45, TypeCombination, 0}));
}

TEST_F(FollowListEditTest, TheMacroListIsFollowedTheSameWay) {
  Set(0x41, TypeMacro, 0);
  Set(0x42, TypeMacro, 1);
  Set(0x43, TypeCombination, 0);
  // A new macro was put first by the page's own order: both stored ones move down.
  const std::vector<int> newIndex = NewIndexOfStored(std::vector<int>{kNotStored, 0, 1}, 2);
  EXPECT_THAT(FollowListEdit(table, TypeMacro, 0x50, newIndex), ElementsAre(0x41, 0x42));
  EXPECT_EQ(At(0x41).value, 1u);
  EXPECT_EQ(At(0x42).value, 2u);
  EXPECT_EQ(At(0x43), (KeyAssignment{0x43, TypeCombination, 0}));
}

TEST_F(FollowListEditTest, AnUnchangedListChangesNoKeyAndInsertsNone) {
  Set(0x41, TypeCombination, 0);
  Set(0x42, TypeCombination, 1);
  EXPECT_THAT(FollowListEdit(table, TypeCombination, 0x50, NewIndexOfStored(std::vector<int>{0, 1}, 2)),
              IsEmpty());
  EXPECT_EQ(table.Count(), 2u);
}

}  // namespace
}  // namespace j6
