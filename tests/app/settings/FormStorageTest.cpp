/*
 * Checks how form placement and edit texts travel between a window and a store, without a real
 * window or registry. A test seeds the store or the window's fields, calls FormShow to restore,
 * and then FormCloseQuery to save; FormDestroy is the second chance for a save that failed.
 * Results are read from the fake window's fields and recorded calls, and from the store's lists of
 * reads and writes. Saving depends on an earlier restore, so the tests that expect writes call
 * FormShow first.
 */
#include "FormStorage.h"

#include <gtest/gtest.h>

#include <optional>

#include "FakeWindow.h"
#include "MemoryStore.h"

namespace folian::settings {
namespace {

using testing::FakeWindow;
using testing::MemoryStore;
using Values = std::vector<std::pair<std::string, std::string>>;

// The class name that FakeWindow reports is also the section name, so seeded values must go under
// it to be found.
const std::string kSection = "TForm1";

// The storage as Form1's layout sets it up.
class FormStorageTest : public ::testing::Test {
 protected:
  // Loaded turns the StoredProps lines into component and property pairs, so it has to run after
  // they are set.
  FormStorageTest() {
    storage.IniFileName = "\\Software\\Quenbry\\Folian\\1.0";
    storage.StoredProps = {"FNameEdit.Text", "DirOut.Text"};
    storage.Loaded();
  }

  // The values a save writes for the fake window's layout placement after a restore.
  static Values LayoutValues(const std::string& showCmd, const std::string& fileName, const std::string& dir,
                             const std::string& visible = "0") {
    // Writes are compared as a sequence, so the order here matters. Each position is saved twice,
    // under a name with the screen size and under a plain one. The -3,-3 is the negated dialog
    // frame that the restore put into the record, not the layout's own -1,-1.
    return {{"FormVersion", "0"},
            {"Flags", "0"},
            {"ShowCmd", showCmd},
            {"PixelsPerInch", "96"},
            {"MinMaxPos(1024x768)", "-1,-1,-3,-3"},
            {"MinMaxPos", "-1,-1,-3,-3"},
            {"NormPos(1024x768)", "200,150,541,398"},
            {"NormPos", "200,150,541,398"},
            {"Visible", visible},
            {"FNameEdit_Text", fileName},
            {"DirOut_Text", dir}};
  }

  FakeWindow window;
  MemoryStore store;
  // The storage is built on the window and the store, so it is declared after them and destroyed
  // before them.
  TFormStorage storage{window, store};
};

TEST_F(FormStorageTest, FirstStartRestoresNothingAndTheFirstCloseWritesElevenValuesInOrder) {
  // With an empty store there is no position to apply, so the centring stays, but the placement is
  // still set to carry the new maximized position.
  storage.FormShow();
  EXPECT_EQ(store.openedPaths, std::vector<std::string>{"Software\\Quenbry\\Folian\\1.0"});
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(window.position, TPosition::poDesktopCenter);  // still centred
  EXPECT_EQ(window.placement.normalPosition, (Rect{200, 150, 541, 398}));
  EXPECT_EQ(window.placement.maxPosition, (Point{-3, -3}));  // the dialog frame, negated
  EXPECT_EQ(window.placement.showCmd, kSwHide);              // applying it did not show the window
  EXPECT_EQ(window.statesSet, std::vector<TWindowState>{TWindowState::wsNormal});
  EXPECT_EQ(window.fields.at("FNameEdit"), "");
  EXPECT_TRUE(store.writes.empty());

  window.Show();
  storage.FormCloseQuery();
  EXPECT_EQ(store.writes, LayoutValues("1", "", ""));
  EXPECT_TRUE(storage.Saved());

  // Cleared so that anything found afterwards can only come from FormDestroy.
  store.writes.clear();
  storage.FormDestroy();  // a close that saved leaves nothing for the destruction
  EXPECT_TRUE(store.writes.empty());
  EXPECT_TRUE(window.errors.empty());
}

// The store is not even opened: without a restore, both the close and the destruction give up
// before reaching it.
TEST_F(FormStorageTest, NothingIsSavedBeforeARestore) {
  storage.FormCloseQuery();
  storage.FormDestroy();
  EXPECT_TRUE(store.openedPaths.empty());
  EXPECT_TRUE(store.writes.empty());
}

TEST_F(FormStorageTest, SavedPlacementAndTextsComeBackInTheNextRun) {
  storage.FormShow();
  window.Show();
  // The size stays that of the layout, 341 x 248 (10 + 341 = 351, 20 + 248 = 268), because a
  // restore takes only the position from the stored rectangle.
  window.placement.normalPosition = {10, 20, 351, 268};
  window.fields["FNameEdit"] = "  \"C:\\My Books\\war.txt\"\t";
  window.fields["DirOut"] = "C:\\wap ";
  storage.FormCloseQuery();

  // The second window shares nothing with the first but the store, so whatever it shows must have
  // been saved and read back.
  FakeWindow next;
  TFormStorage nextStorage(next, store);
  nextStorage.IniFileName = storage.IniFileName;
  nextStorage.StoredProps = storage.StoredProps;
  nextStorage.Loaded();
  nextStorage.FormShow();
  EXPECT_TRUE(next.errors.empty());
  EXPECT_EQ(next.position, TPosition::poDesigned);
  EXPECT_EQ(next.placement.normalPosition, (Rect{10, 20, 351, 268}));
  // Only the outer blanks and the tab are gone; the quotes and the space inside the path are part
  // of the text.
  EXPECT_EQ(next.fields.at("FNameEdit"), "\"C:\\My Books\\war.txt\"");
  EXPECT_EQ(next.fields.at("DirOut"), "C:\\wap");
}

TEST_F(FormStorageTest, RestoredTextsAreTrimmedAndAnEmptyOneEmptiesTheField) {
  // Both fields start filled, so an emptied field can be told from one that was never touched.
  window.fields = {{"FNameEdit", "old.txt"}, {"DirOut", "C:\\old"}};
  store.Put(kSection,
            {{"FNameEdit_Text", " \t"}, {"DirOut_Text", "  D:\\\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8\r\n"}});
  storage.FormShow();
  EXPECT_EQ(window.fields.at("FNameEdit"), "");
  // The bytes above 0x7F come back unchanged; trimming removes just the leading blanks and the
  // line end.
  EXPECT_EQ(window.fields.at("DirOut"), "D:\\\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8");
}

TEST_F(FormStorageTest, AMissingTextKeepsTheField) {
  window.fields["FNameEdit"] = "typed.txt";
  // FNameEdit_Text is left out altogether. A missing value differs from a blank one, which would
  // clear the field.
  store.Put(kSection, {{"DirOut_Text", "C:\\out"}});
  storage.FormShow();
  EXPECT_EQ(window.fields.at("FNameEdit"), "typed.txt");
  EXPECT_EQ(window.fields.at("DirOut"), "C:\\out");
}

TEST_F(FormStorageTest, OtherPixelsPerInchKeepsTheCentringButRestoresStateAndTexts) {
  // The window reports 96 pixels per inch, so positions saved at 120 do not fit it and are skipped
  // as a group. ShowCmd and the texts do not depend on the resolution and still apply.
  store.Put(kSection, {{"PixelsPerInch", "120"},
                       {"NormPos", "10,20,351,268"},
                       {"MinMaxPos", "1,2,3,4"},
                       {"ShowCmd", "3"},
                       {"FNameEdit_Text", "a.txt"}});
  storage.FormShow();
  EXPECT_EQ(window.position, TPosition::poDesktopCenter);
  EXPECT_EQ(window.placement.normalPosition, (Rect{200, 150, 541, 398}));
  EXPECT_EQ(window.placement.minPosition, (Point{-1, -1}));
  EXPECT_EQ(window.statesSet, std::vector<TWindowState>{TWindowState::wsMaximized});
  EXPECT_EQ(window.fields.at("FNameEdit"), "a.txt");
}

TEST_F(FormStorageTest, TheCurrentScreenSizesValuesComeFirstThenThePlainOnes) {
  // The fake screen is 1024 x 768. A value for 800x600 is therefore ignored, a matching one wins
  // over the plain one, and an empty matching one counts as missing. In the second case "50,60"
  // plus the layout's 341 x 248 gives 391 and 308.
  const struct {
    std::map<std::string, std::string> values;
    Rect expected;
  } cases[] = {
      {{{"NormPos(800x600)", "1,2,342,250"}, {"NormPos", "30,40,371,288"}}, {30, 40, 371, 288}},
      {{{"NormPos(1024x768)", "50,60"}, {"NormPos", "30,40,371,288"}}, {50, 60, 391, 308}},
      {{{"NormPos(1024x768)", ""}, {"NormPos", "30,40,371,288"}}, {30, 40, 371, 288}},
  };
  for (const auto& c : cases) {
    FakeWindow w;
    MemoryStore s;
    s.Put(kSection, c.values);
    TFormStorage fs(w, s);
    fs.FormShow();
    EXPECT_EQ(w.placement.normalPosition, c.expected) << c.values.begin()->first;
    // Whichever name supplied it, a stored position ends the centring.
    EXPECT_EQ(w.position, TPosition::poDesigned);
  }
}

TEST_F(FormStorageTest, MinMaxPosAsStoredOrZeroWhereNoNumber) {
  // The first number is read as 5; "x" is no number, so the second coordinate becomes 0 instead of
  // keeping the layout's -1.
  store.Put(kSection, {{"MinMaxPos", "5,x"}});
  storage.FormShow();
  EXPECT_EQ(window.placement.minPosition, (Point{5, 0}));
}

TEST_F(FormStorageTest, NormPosGivesOnlyThePositionOfThisFixedSizeWindow) {
  // Only the first two numbers count, and the layout's size is added to them: 100 + 341 = 441 and
  // 50 + 248 = 298, whatever right and bottom say. Negative positions are kept, so -20 and -30
  // give 321 and 218. Adding 341 to 2147483647 would overflow a 32-bit int, so that position is
  // not used.
  const struct {
    std::string normPos;
    Rect expected;
  } cases[] = {
      {"100,50,441,298", {100, 50, 441, 298}},    {"100,50", {100, 50, 441, 298}},
      {"100,50,10,5", {100, 50, 441, 298}},  // right and bottom that make no sense
      {"100 , 50,,900,900", {100, 50, 441, 298}}, {"-20,-30", {-20, -30, 321, 218}},
      {"nonsense", {200, 150, 541, 398}},      // no numbers: the layout's own position
      {"2147483647,0", {200, 150, 541, 398}},  // no room for the width: left alone
  };
  for (const auto& c : cases) {
    FakeWindow w;
    MemoryStore s;
    s.Put(kSection, {{"NormPos", c.normPos}});
    TFormStorage fs(w, s);
    fs.FormShow();
    EXPECT_EQ(w.placement.normalPosition, c.expected) << c.normPos;
    // Malformed numbers are no error for the user; messages are for values of the wrong type and
    // for failed saves.
    EXPECT_TRUE(w.errors.empty()) << c.normPos;
  }
}

TEST_F(FormStorageTest, MinMaxPosWithoutNormPosStopsTheCentringAtTheLayoutsPosition) {
  // The first pair is the minimized position and the second the maximized one. MinMaxPos alone is
  // enough to end the centring, though it says nothing about where the window goes.
  store.Put(kSection, {{"MinMaxPos", "5,6,7,8"}});
  storage.FormShow();
  EXPECT_EQ(window.position, TPosition::poDesigned);
  EXPECT_EQ(window.placement.normalPosition, (Rect{200, 150, 541, 398}));
  EXPECT_EQ(window.placement.minPosition, (Point{5, 6}));
  EXPECT_EQ(window.placement.maxPosition, (Point{-3, -3}));  // replaced by the frame's
  // The position, then the maximized position; neither shows the hidden window.
  ASSERT_EQ(window.placementsSet.size(), 2u);
  // The first record still carries the stored 7,8. The second call replaces it with the negated
  // frame, which is why the final placement shows -3,-3.
  EXPECT_EQ(window.placementsSet[0].showCmd, kSwHide);
  EXPECT_EQ(window.placementsSet[0].maxPosition, (Point{7, 8}));
}

TEST_F(FormStorageTest, StoredFlagsAreApplied) {
  // The layout's own flags are 0, so the 1 can only come from the store.
  store.Put(kSection, {{"Flags", "1"}, {"NormPos", "1,2"}});
  storage.FormShow();
  EXPECT_EQ(window.placement.flags, 1u);
}

TEST_F(FormStorageTest, ShowCmdGivesTheWindowState) {
  using enum TWindowState;
  // 3 maximizes and 2, 6 and 7 minimize; the other values, unreadable text and a missing value all
  // give the normal state. For the main window, minimizing becomes one request to the application
  // while the window itself is set to normal.
  const struct {
    std::optional<std::string> showCmd;
    bool mainWindow;
    TWindowState expected;
    int applicationMinimizes;
  } cases[] = {
      {"1", true, wsNormal, 0},     {"5", true, wsNormal, 0},
      {"9", true, wsNormal, 0},     {"2", true, wsNormal, 1},
      {"6", true, wsNormal, 1},     {"7", true, wsNormal, 1},
      {"3", true, wsMaximized, 0},  {"0", true, wsNormal, 0},
      {"4", true, wsNormal, 0},     {"8", true, wsNormal, 0},
      {"10", true, wsNormal, 0},    {"-2", true, wsNormal, 0},
      {"max", true, wsNormal, 0},   {std::nullopt, true, wsNormal, 0},
      {"2", false, wsMinimized, 0},  // a window other than the main one minimizes itself
  };
  for (const auto& c : cases) {
    FakeWindow w;
    w.mainWindow = c.mainWindow;
    MemoryStore s;
    // An empty optional stores nothing, which is how the missing value is tested.
    if (c.showCmd) s.Put(kSection, {{"ShowCmd", *c.showCmd}});
    TFormStorage fs(w, s);
    fs.FormShow();
    const std::string label = c.showCmd.value_or("missing");
    // Comparing the whole list also proves that the state is set exactly once per restore.
    EXPECT_EQ(w.statesSet, std::vector<TWindowState>{c.expected}) << label;
    EXPECT_EQ(w.applicationMinimizeRequests, c.applicationMinimizes) << label;
  }
}

TEST_F(FormStorageTest, SavedShowCmdIsTwoWhileTheApplicationIsMinimized) {
  const struct {
    bool mainWindow;
    bool applicationMinimized;
    std::string expected;
  } cases[] = {{true, true, "2"}, {true, false, "1"}, {false, true, "1"}};
  for (const auto& c : cases) {
    FakeWindow w;
    w.mainWindow = c.mainWindow;
    MemoryStore s;
    TFormStorage fs(w, s);
    fs.FormShow();
    w.Show();
    w.applicationMinimized = c.applicationMinimized;
    fs.FormCloseQuery();
    EXPECT_EQ(s.sections[kSection]["ShowCmd"].text, c.expected) << c.mainWindow << c.applicationMinimized;
  }
}

TEST_F(FormStorageTest, NegativeFormVersionReadsNothingElseAndTheNextCloseRewritesAll) {
  // The values after the version are all valid and differ from the layout, so reading any of them
  // would show in the window.
  store.Put(kSection, {{"FormVersion", "-1"},
                       {"NormPos", "10,20,351,268"},
                       {"ShowCmd", "3"},
                       {"FNameEdit_Text", "a.txt"},
                       {"DirOut_Text", "C:\\out"}});
  storage.FormShow();
  EXPECT_EQ(store.reads, std::vector<std::string>{"FormVersion"});
  EXPECT_EQ(window.position, TPosition::poDesktopCenter);
  EXPECT_TRUE(window.statesSet.empty());
  EXPECT_EQ(window.fields.at("FNameEdit"), "");
  // Skipping the values still counts as a restore; otherwise the close below would save nothing.
  EXPECT_TRUE(storage.Restored());

  window.Show();
  storage.FormCloseQuery();
  // The version is back to "0", so the next start reads everything again. The -3,-3 among these
  // values shows that the maximized position was set from the frame even though no stored value
  // was read.
  EXPECT_EQ(store.writes, LayoutValues("1", "", ""));
}

// A value of the wrong type is reported once, read as its default, and the next save
// writes every value as a string again, so the following start is clean.
TEST_F(FormStorageTest, WrongTypedValueIsReportedOnceAndRepairedByTheNextClose) {
  store.Put(kSection, {{"NormPos", "10,20,351,268"}, {"ShowCmd", "3"}, {"FNameEdit_Text", "a.txt"}});
  // `false` marks a value that is not a string. Two values are spoiled, to show that only the
  // first one met, FormVersion, is reported.
  store.sections[kSection]["FormVersion"] = {"", false};
  store.sections[kSection]["Flags"] = {"", false};

  storage.FormShow();
  EXPECT_EQ(window.errors, std::vector<std::string>{"Invalid data type for 'FormVersion'"});
  // The wrong-typed version is read as 0 rather than as negative, so the remaining values are
  // still restored.
  EXPECT_EQ(window.placement.normalPosition, (Rect{10, 20, 351, 268}));
  EXPECT_EQ(window.statesSet, std::vector<TWindowState>{TWindowState::wsMaximized});
  EXPECT_EQ(window.fields.at("FNameEdit"), "a.txt");

  window.Show();
  storage.FormCloseQuery();
  EXPECT_EQ(store.writes.size(), 11u);
  EXPECT_TRUE(store.sections[kSection]["FormVersion"].isString);
  EXPECT_TRUE(store.sections[kSection]["Flags"].isString);

  FakeWindow next;
  TFormStorage nextStorage(next, store);
  nextStorage.FormShow();
  // A second start on the same store reports nothing, since the save replaced both spoiled values.
  EXPECT_TRUE(next.errors.empty());
}

TEST_F(FormStorageTest, WrongTypedSuffixedPositionFallsBackToThePlainOne) {
  store.Put(kSection, {{"NormPos", "30,40"}});
  // This name matches the fake screen, so it is tried before the plain one. Its wrong type is
  // reported, and "30,40" then gives 30 + 341 = 371 and 40 + 248 = 288.
  store.sections[kSection]["NormPos(1024x768)"] = {"", false};
  storage.FormShow();
  EXPECT_EQ(window.errors, std::vector<std::string>{"Invalid data type for 'NormPos(1024x768)'"});
  EXPECT_EQ(window.placement.normalPosition, (Rect{30, 40, 371, 288}));
}

TEST_F(FormStorageTest, WrongTypedTextIsPassedOverSilently) {
  window.fields["FNameEdit"] = "typed.txt";
  store.Put(kSection, {{"DirOut_Text", "C:\\out"}});
  // Unlike a placement value, a text of the wrong type brings no message: the field keeps what it
  // had, as with a missing value.
  store.sections[kSection]["FNameEdit_Text"] = {"", false};
  storage.FormShow();
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(window.fields.at("FNameEdit"), "typed.txt");
  EXPECT_EQ(window.fields.at("DirOut"), "C:\\out");
}

TEST_F(FormStorageTest, RefusedWriteIsShownAndTheSaveIsRetriedAtDestruction) {
  storage.FormShow();
  window.Show();
  window.fields["FNameEdit"] = "a.txt";
  // ShowCmd is the third value written, so the save stops after two and leaves those in the store.
  store.refusedValues = {"ShowCmd"};
  storage.FormCloseQuery();
  EXPECT_EQ(window.errors, std::vector<std::string>{"Failed to set data for 'ShowCmd'"});
  EXPECT_EQ(store.writes, (Values{{"FormVersion", "0"}, {"Flags", "0"}}));  // what came before stays
  // Saved stays false after a partial save, and that is what makes FormDestroy try again.
  EXPECT_FALSE(storage.Saved());

  store.writes.clear();
  store.refusedValues.clear();
  window.visible = false;  // hidden before it is destroyed
  storage.FormDestroy();
  // The retry writes all eleven values, not just the rest. Visible is "1" here although the window
  // is hidden, while a save at close gives "0" for a shown window, so the value does not follow
  // the window's visibility.
  EXPECT_EQ(store.writes, LayoutValues("1", "a.txt", "", "1"));
  // Still the one message from the close; the successful retry adds none.
  EXPECT_EQ(window.errors.size(), 1u);
}

TEST_F(FormStorageTest, RefusalAtBothSavesShowsBothAndNeverThrows) {
  storage.FormShow();
  // The section itself cannot be created, so each save fails before its first value and shows its
  // own message.
  store.refuseSections = true;
  storage.FormCloseQuery();
  storage.FormDestroy();
  EXPECT_EQ(window.errors, (std::vector<std::string>{"Failed to create key TForm1", "Failed to create key TForm1"}));
  EXPECT_TRUE(store.writes.empty());
}

TEST_F(FormStorageTest, StoredPropsLinesResolveAgainstTheWindowsComponents) {
  // Blanks around both parts are dropped. Lines without a dot or with an empty part are discarded,
  // and so is a component that the window lacks.
  storage.StoredProps = {" FNameEdit . Text ", "dirout.text",      "NoDot", ".Text", "FNameEdit.",
                         "Missing.Text",       "FNameEdit.Caption"};
  // Run again because the fixture has already resolved its own list; this replaces the earlier
  // result.
  storage.Loaded();
  const auto& props = storage.ResolvedProps();
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[0].component + "." + props[0].property, "FNameEdit.Text");
  // The component is matched without regard to case and takes the window's spelling, while the
  // property stays as typed until it is used.
  EXPECT_EQ(props[1].component + "." + props[1].property, "DirOut.text");
  // An unknown property survives this step, because only the component is checked here.
  EXPECT_EQ(props[2].component + "." + props[2].property, "FNameEdit.Caption");

  // Value names take the names the window publishes; a property it lacks is passed over.
  window.fields = {{"FNameEdit", "a.txt"}, {"DirOut", "C:\\out"}};
  storage.FormShow();
  storage.FormCloseQuery();
  // Texts are written after the nine placement values, so the last two writes are theirs.
  const Values texts(store.writes.end() - 2, store.writes.end());
  EXPECT_EQ(texts, (Values{{"FNameEdit_Text", "a.txt"}, {"DirOut_Text", "C:\\out"}}));
  // Nine placement values and two texts: Caption adds no write and does not stop the save.
  EXPECT_EQ(store.writes.size(), 11u);
}

TEST_F(FormStorageTest, InactiveStorageNeitherRestoresNorSaves) {
  // Set after Loaded, so the properties are already resolved and only this switch holds the
  // storage back.
  storage.Active = false;
  store.Put(kSection, {{"FNameEdit_Text", "a.txt"}});
  storage.FormShow();
  storage.FormCloseQuery();
  storage.FormDestroy();
  EXPECT_TRUE(store.openedPaths.empty());
  EXPECT_EQ(window.fields.at("FNameEdit"), "");
}

}  // namespace
}  // namespace folian::settings
