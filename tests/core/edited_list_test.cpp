#include "core/edited_list.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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

TEST(EditedList, NewIndexOfStoredFollowsEveryKindOfEdit) {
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

// ---- the edited list, for both kinds

template <typename Kind>
class EditedListTest : public ::testing::Test {
 protected:
  using List = CEditedList<Kind>;
  using Element = typename Kind::Element;
  using Image = typename Kind::Image;

  static Element Named(std::u16string_view name) {
    Element element{};
    SetNameText(element.name, name);
    return element;
  }
  // An image holding elements named by names, in that order.
  static Image ImageOf(std::initializer_list<std::u16string_view> names) {
    Image image{};
    int i = 0;
    for (const auto name : names) Kind::Write(image, i++, Named(name));
    Kind::WriteCount(image, static_cast<uint32_t>(names.size()));
    return image;
  }
  std::vector<std::u16string> Names(const List& list) const {
    std::vector<std::u16string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(NameText(list.At(i).name));
    return names;
  }
  void Use(uint8_t code, uint32_t value) { table.Lookup(code) = {code, Kind::kKeyType, value}; }
  KeyAssignment At(uint8_t code) { return table.Lookup(code); }

  RecordingMessageBox box;
  CKeyAssignTable table{box};
  static constexpr uint8_t kEditedKey = 0x50;
};

using Kinds = ::testing::Types<CombinationListKind, MacroListKind>;
TYPED_TEST_SUITE(EditedListTest, Kinds);

TYPED_TEST(EditedListTest, FreeNamesTakeTheFirstNumberNoElementIsNamedBy) {
  struct Case {
    std::vector<std::u16string> names;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {{}, u"Item 1"},
      {{u"Item 1", u"Item 2"}, u"Item 3"},
      {{u"Item 2", u"Item 3"}, u"Item 1"},
      {{u"Item 1", u"Item 3"}, u"Item 2"},
      {{u"item 1"}, u"Item 1"},  // names are compared as they are, case included
      {{u"Other", u"Item 1"}, u"Item 2"},
  };
  for (const Case& c : cases) {
    typename TestFixture::List list;
    for (const auto& name : c.names) ASSERT_TRUE(list.Add({}, name, TypeParam::kCapacity));
    EXPECT_EQ(list.FreeName(u"Item"), c.expected) << c.names.size() << " names";
  }
}

TYPED_TEST(EditedListTest, AddStopsAtTheLimitAndAtWhatTheImageHolds) {
  typename TestFixture::List list;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Add({}, list.FreeName(u"N"), 3), i);
  EXPECT_FALSE(list.Add({}, u"N 4", 3));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Origin(2), kNotStored);
  for (int i = 3; i < TypeParam::kCapacity; ++i) ASSERT_TRUE(list.Add({}, u"x", TypeParam::kCapacity + 5));
  EXPECT_FALSE(list.Add({}, u"x", TypeParam::kCapacity + 5));
}

TYPED_TEST(EditedListTest, RebuildTakesNoMoreThanTheImageHasRoomFor) {
  typename TestFixture::Image image{};
  TypeParam::WriteCount(image, 150);  // foreign data
  typename TestFixture::List list;
  list.Rebuild(image);
  EXPECT_EQ(list.Count(), TypeParam::kCapacity);
  EXPECT_EQ(list.StoredCount(), TypeParam::kCapacity);
  EXPECT_EQ(list.Origin(TypeParam::kCapacity - 1), TypeParam::kCapacity - 1);
}

TYPED_TEST(EditedListTest, RenameFallsBackForAnEmptyNameAndCutsToTheField) {
  struct Case {
    std::u16string typed;
    std::u16string stored;
  };
  const std::vector<Case> cases = {
      {u"Fire", u"Fire"},
      {u"", u"Fallback"},
      {std::u16string(kNameUnits + 40, u'a'), std::u16string(kNameUnits - 1, u'a')},
  };
  for (const Case& c : cases) {
    typename TestFixture::List list;
    list.Rebuild(TestFixture::ImageOf({u"Old"}));
    EXPECT_EQ(list.Rename(0, c.typed, u"Fallback"), c.stored);
    EXPECT_EQ(NameText(list.At(0).name), c.stored);
  }
}

TYPED_TEST(EditedListTest, RemoveUnassignsTheFirstOtherUserOfTheStoredElementAtOnce) {
  typename TestFixture::List list;
  list.Rebuild(TestFixture::ImageOf({u"A", u"B", u"C"}));
  this->Use(TestFixture::kEditedKey, 1);  // the page's own key is its page's business
  this->Use(0x41, 1);
  this->Use(0x42, 1);
  this->Use(0x43, 2);
  ASSERT_TRUE(list.Add({}, u"New", TypeParam::kCapacity));
  EXPECT_EQ(list.Remove(3, this->table, TestFixture::kEditedKey), std::nullopt);  // a new one has no users
  EXPECT_EQ(list.Remove(1, this->table, TestFixture::kEditedKey), std::optional<uint8_t>(0x41));
  EXPECT_EQ(this->At(0x41).type, TypeDefault);
  EXPECT_EQ(this->At(0x42).value, 1u);  // the rest wait for the save
  // "C" moved up, but keys still name the stored image: removing it finds its users by where it came from.
  EXPECT_EQ(list.Remove(1, this->table, TestFixture::kEditedKey), std::optional<uint8_t>(0x43));
  EXPECT_EQ(list.Remove(5, this->table, TestFixture::kEditedKey), std::nullopt);
  EXPECT_EQ(this->Names(list), (std::vector<std::u16string>{u"A"}));
}

TYPED_TEST(EditedListTest, SaveWritesTheImageAndRenumbersTheKeysThatUseIt) {
  typename TestFixture::List list;
  list.Rebuild(TestFixture::ImageOf({u"A", u"B", u"C"}));
  this->Use(0x41, 0);
  this->Use(0x42, 1);
  this->Use(0x43, 2);
  this->Use(0x44, 7);                                                 // named nothing
  ASSERT_TRUE(list.Remove(1, this->table, TestFixture::kEditedKey));  // 0x42 loses B at once
  ASSERT_TRUE(list.Add({}, u"D", TypeParam::kCapacity));
  this->Use(0x45, 2);  // a second user of C, given it while B was still stored

  typename TestFixture::Image image{};
  image.fill(0xEE);
  EXPECT_THAT(list.Save(image, this->table, TestFixture::kEditedKey), ElementsAre(0x43, 0x45));
  EXPECT_EQ(this->At(0x41).value, 0u);
  EXPECT_EQ(this->At(0x43).value, 1u);
  EXPECT_EQ(this->At(0x45).value, 1u);
  EXPECT_EQ(this->At(0x44).value, 7u);
  EXPECT_EQ(image, TestFixture::ImageOf({u"A", u"C", u"D"}));

  // The list is now the image: a second save moves nothing.
  EXPECT_EQ(list.StoredCount(), 3);
  EXPECT_EQ(list.Origin(2), 2);
  EXPECT_THAT(list.Save(image, this->table, TestFixture::kEditedKey), IsEmpty());
}

TYPED_TEST(EditedListTest, StoreWritesItsValueOnlyIntoAnExistingKey) {
  const auto image = TestFixture::ImageOf({u"A"});
  MemoryRegistry registry;
  EXPECT_TRUE(TestFixture::List::Store(registry, image));  // waits for the main window's save
  EXPECT_FALSE(registry.HasKey(kSettingsKeyPath));

  std::unique_ptr<IRegistryKey> key;
  ASSERT_EQ(registry.CreateKey(kSettingsKeyPath, key), RegStatus::kSuccess);
  EXPECT_TRUE(TestFixture::List::Store(registry, image));
  const auto stored = registry.GetValue(kSettingsKeyPath, TypeParam::kValueName);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, kRegBinary);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stored->data.begin(), stored->data.end()));
}

}  // namespace
}  // namespace j6
