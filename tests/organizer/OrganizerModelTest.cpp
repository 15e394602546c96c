/*
 * Tests for the organizer model, which shows the databanks of the chosen application together with
 * their file references and properties. Each fixture writes a small KELO computer: a FileLoc, a
 * STATUS file, a databank list and a Collection1 databank whose references are local, missing, on
 * another computer or plain text. Every test calls Innit first so the model reads these files
 * before anything else is asked of it. Answer records the questions, warnings and beeps the model
 * produces and returns a fixed reply. The tests check listing, changing names, link
 * classification, removing references and whole databanks, refusing to delete files that are not
 * databanks, and editing properties through the value box.
 */
#include "databank/Databank.h"
#include "host/FileOps.h"
#include "organizer/OrganizerModel.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/KeloComputer.h"
#include "windows/LocalBrowserModel.h"

#include <gtest/gtest.h>

using namespace qor;
using organizer::OrganizerModel;
using Strings = std::vector<std::string>;

namespace {

// Each question is recorded as "title text" and each warning as "title: text", which is the form
// the tests compare against; AskYesNo returns whatever `yes` holds, so a test sets it before
// calling Remove.
struct Answer : windows::Question {
  bool yes = true;
  std::vector<std::string> asked;
  std::vector<std::string> warned;
  int beeps = 0;
  bool AskYesNo(const std::string& text, const std::string& title) override {
    asked.push_back(title + " " + text);
    return yes;
  }
  void Warn(const std::string& text, const std::string& title) override { warned.push_back(title + ": " + text); }
  void Beep() override { ++beeps; }
};

class Organizer : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BecomeKelo(p);
    // FileLoc points STATUS and "KELO databanks" at the files written below; KELO has a databank
    // list and QORC does not.
    p.Write("C:\\FileLoc", "STATUS=C:\\st\\STATUS\r\nKELO databanks=C:\\kelo\\DataBanks.loc\r\n");
    p.Write("C:\\st\\STATUS",
            "Local ID=10.0.0.1\r\nQORC path=C:\\qorc\\qorc.EXE\r\nKELO running=Yes\r\nKELO Path=C:\\kelo\\kelodesk.EXE\r\n");
    // TDS and INTERNAL FLAG are markers in the list, so only Collection1 and Work become databank
    // names.
    p.Write("C:\\kelo\\DataBanks.loc",
            "TDS=01-01-2026\r\nINTERNAL FLAG=EXISTS!\r\nCollection1=C:\\kelo\\Collection1\r\nWork=C:\\kelo\\Work\r\n");
    p.Write("C:\\data\\here.txt", "12345");
    // File1 exists with five bytes, File2 is local but absent, and File3 is on 10.0.0.9. FILES
    // carries no number and appears neither among the files nor among the properties, and File4
    // holds no backslash.
    p.Write("C:\\kelo\\Collection1",
            "TDS=01-01-2026\r\nINTERNAL FLAG=EXISTS!\r\n"
            "File1=qor://10.0.0.1/C:\\data\\here.txt\r\n"
            "Colour=blue\r\n"
            "File2=qor://10.0.0.1/C:\\data\\missing.txt\r\n"
            "File3=qor://10.0.0.9/D:\\far\\away.doc\r\n"
            "FILES=no number\r\n"
            "File4=plain words\r\n");
  }
  Strings FileNames() const {
    Strings r;
    for (const auto& f : o.Files()) r.push_back(f.name);
    return r;
  }
  // Members are built in declaration order, so the messenger and registry exist before the model
  // that takes both of them.
  test::TempPrefix p{"organizer"};
  test::FakeMessenger m;
  shell::WindowRegistry windows{m};
  OrganizerModel o{m, windows};
};

}  // namespace

TEST_F(Organizer, InnitChoosesKeloAndListsItsFirstDataBank) {
  o.Innit();
  EXPECT_EQ(o.Applications(), (Strings{"QORC", "KELO"}));
  EXPECT_EQ(o.Application(), "KELO");
  EXPECT_EQ(o.DataBankNames(), (Strings{"Collection1", "Work"}));  // markers are not names
  EXPECT_EQ(o.DataBankName(), "Collection1");
  EXPECT_EQ(o.DataBankPath(), "C:\\kelo\\Collection1");

  ASSERT_EQ(FileNames(), (Strings{"here.txt", "missing.txt", "away.doc", "plain words"}));
  const auto& f = o.Files();
  EXPECT_EQ(f[0].key, "File1");
  EXPECT_EQ(f[0].location, "qor://10.0.0.1/C:\\data");
  // The size "5" is the length of "12345"; a missing local file shows 0 and "DOESN'T EXIST", while
  // a file on another computer shows "Unknown" for both.
  EXPECT_EQ(f[0].size, "5");
  EXPECT_EQ(f[0].modified, windows::ModifiedText(host::Stat("C:\\data\\here.txt")->mtimeSec));
  EXPECT_EQ(f[1].size, "0");
  EXPECT_EQ(f[1].modified, "DOESN'T EXIST");
  EXPECT_EQ(f[2].size, "Unknown");
  EXPECT_EQ(f[2].modified, "Unknown");
  EXPECT_EQ(f[3].location, "");  // no backslash: the whole text is the name

  Strings props;
  for (const auto& r : o.Properties()) props.push_back(r.property + "=" + r.value);
  EXPECT_EQ(props, (Strings{"TDS=01-01-2026", "INTERNAL FLAG=EXISTS!", "Colour=blue"}));
  EXPECT_EQ(o.PropertyChoices(), (Strings{"TDS", "INTERNAL FLAG", "Colour"}));
  EXPECT_FALSE(o.OpenFrameEnabled());
}

TEST_F(Organizer, ANewNameShowsEmptyListsAndAnApplicationWithoutListKeepsTheNames) {
  o.Innit();
  int resets = 0;
  // Counts the resets of the file list so the test can see that choosing a new name cleared it.
  o.fileEvents.reset.Connect([&] { ++resets; });
  // A name absent from the list gets the list's folder plus the name as its path, and shows empty
  // lists.
  o.SetDataBankName("Fresh");
  EXPECT_TRUE(o.Files().empty());
  EXPECT_TRUE(o.Properties().empty());
  EXPECT_EQ(o.DataBankPath(), "C:\\kelo\\Fresh");
  EXPECT_GE(resets, 1);
  // QORC has no databank list in FileLoc, so choosing it leaves the KELO names and the typed name
  // in place.
  o.ChooseApplication("QORC");
  EXPECT_EQ(o.DataBankNames(), (Strings{"Collection1", "Work"}));
  EXPECT_EQ(o.DataBankName(), "Fresh");
}

TEST_F(Organizer, LinksClassifyPropertyValues) {
  p.Write("C:\\data\\there.txt", "x");
  struct Case { const char* value; const char* link; };
  for (const Case& c : {Case{"plain word", ""}, Case{"12:30", "Time"}, Case{"012:30", "Broken?"},
                        Case{"qor://10.0.0.9/C:\\x", "Remote"}, Case{"qor://10.0.0.1/C:\\data\\there.txt", "Local"},
                        Case{"qor://10.0.0.1/C:\\data\\gone.txt", "Broken?"}, Case{"QOR:// 10.0.0.1 /C:\\data\\there.txt", "Local"}})
    EXPECT_EQ(organizer::LinkOf(c.value), c.link) << c.value;
}

TEST_F(Organizer, RemoveTakesExactlyTheSelectedReferencesOrTheWholeList) {
  std::string bank;
  // Writes File1..File5 pointing to C:\r\f1..f5, followed by a Note property that no removal may
  // touch.
  for (int i = 1; i <= 5; ++i) bank += "File" + std::to_string(i) + "=C:\\r\\f" + std::to_string(i) + "\r\n";
  p.Write("C:\\kelo\\Work", "TDS=x\r\n" + bank + "Note=kept\r\n");
  o.Innit();
  o.SetDataBankName("Work");
  ASSERT_EQ(o.Files().size(), 5u);
  Answer a;
  a.yes = false;
  // Row indices count from zero, so rows 1 and 4 select File2 and File5.
  o.SetSelected({1, 4});
  o.Remove(a);
  // Even when the answer is no, the list is read again and the selection is cleared.
  EXPECT_EQ(o.Files().size(), 5u);  // answered no: listed again only
  EXPECT_TRUE(o.selection.Empty());
  a.yes = true;
  o.SetSelected({1, 4});
  o.Remove(a);
  // Number 5 goes first, then 2, into which the last reference (f4) moves.
  EXPECT_EQ(FileNames(), (Strings{"f1", "f4", "f3"}));
  EXPECT_EQ(databank::Query("C:\\kelo\\Work", "Note"), "kept");
  // Select all removes every reference, but the non-file property Note stays in the file.
  o.selection.SelectAll();
  o.Remove(a);
  EXPECT_TRUE(o.Files().empty());
  EXPECT_EQ(databank::Query("C:\\kelo\\Work", "Note"), "kept");
  // Each of the three Remove calls asked exactly once.
  EXPECT_EQ(a.asked.size(), 3u);
  EXPECT_EQ(a.asked[0], "Delete? Are you sure you wish to remove the file(s) from the DataBank?");

  // With a blank name, both Remove and RemoveDataBank only beep and ask nothing, so there are two
  // beeps and the count of questions stays at three.
  o.SetDataBankName(" ");
  o.Remove(a);
  o.RemoveDataBank(a);
  EXPECT_EQ(a.beeps, 2);
  EXPECT_EQ(a.asked.size(), 3u);
}

TEST_F(Organizer, RemoveDataBankDeletesItsFileAndName) {
  p.Write("C:\\kelo\\Work", "INTERNAL FLAG=EXISTS!\r\nFile1=C:\\a\\b\r\n");
  o.Innit();
  Answer a;
  o.SetDataBankName("Work");
  ASSERT_EQ(o.Files().size(), 1u);
  // Answer defaults to yes, so the databank is deleted after a single question.
  o.RemoveDataBank(a);
  EXPECT_EQ(a.asked.back(), "Delete? Are you SURE you wish to DELETE the DataBank and all the information it contains?");
  EXPECT_FALSE(p.Has("C:\\kelo\\Work"));
  EXPECT_EQ(databank::Query("C:\\kelo\\DataBanks.loc", "Work"), "");
  EXPECT_EQ(o.DataBankNames(), (Strings{"Collection1"}));
  EXPECT_TRUE(o.Files().empty());
  // Once the name has left the list, the path falls back to the list's folder plus the name.
  EXPECT_EQ(o.DataBankPath(), "C:\\kelo\\Work");  // the default path for the name
}

// "Remove DataBank" deletes only a file registered under the name that is a databank; for
// anything else it says why and deletes nothing, without asking first. A registered name whose
// file is gone only leaves the list. A drop never registers such a file either, and the
// property editor never writes into it.
TEST_F(Organizer, RemoveDataBankDeletesNothingButARegisteredDatabank) {
  const std::string list = "C:\\kelo\\DataBanks.loc";
  // notes.txt sits in the databank folder but is never registered.
  p.Write("C:\\kelo\\notes.txt", "Colour=blue\r\n");
  // Plain is registered and its file exists, but it lacks the INTERNAL FLAG line that Work carries
  // in the test above.
  p.Write("C:\\kelo\\Plain", "File1=C:\\a\\b\r\n");
  ASSERT_TRUE(databank::Set(list, "Plain", "C:\\kelo\\Plain"));
  // Itself registers the list file as a databank; Locator registers FileLoc, padded with spaces
  // that the warning shows trimmed.
  ASSERT_TRUE(databank::Set(list, "Itself", list));
  ASSERT_TRUE(databank::Set(list, "Locator", " C:\\FileLoc "));
  // Gone is registered at a path with no file, so removing it only drops the name from the list.
  ASSERT_TRUE(databank::Set(list, "Gone", "C:\\kelo\\Gone"));
  o.Innit();
  struct Case {
    const char* name;
    const char* warning;  // empty: deleted, and the name left the list
  };
  const Case cases[] = {
      {"DataBanks.loc", "Remove DataBank: \"DataBanks.loc\" is not a registered DataBank of KELO: nothing was deleted."},
      {"notes.txt", "Remove DataBank: \"notes.txt\" is not a registered DataBank of KELO: nothing was deleted."},
      {"Plain", "Remove DataBank: The DataBank \"Plain\" is registered at C:\\kelo\\Plain, which is not a databank: nothing was "
                "deleted."},
      {"Itself", "Remove DataBank: The DataBank \"Itself\" is registered at C:\\kelo\\DataBanks.loc, which the family's "
                 "programs need: nothing was deleted."},
      {"Locator", "Remove DataBank: The DataBank \"Locator\" is registered at C:\\FileLoc, which the family's programs "
                  "need: nothing was deleted."},
      {"Gone", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a;
    // The list is read before each case so that a refusal can be shown to leave it byte for byte
    // unchanged.
    const std::string before = p.Read(list);
    o.SetDataBankName(c.name);
    o.RemoveDataBank(a);
    // A warning that starts with a character means a refusal is expected; an empty warning means
    // deletion after one question.
    if (*c.warning) {
      EXPECT_EQ(a.warned, (Strings{c.warning}));
      EXPECT_TRUE(a.asked.empty());
      EXPECT_EQ(p.Read(list), before);
    } else {
      EXPECT_TRUE(a.warned.empty());
      EXPECT_EQ(a.asked.size(), 1u);
      EXPECT_EQ(databank::Query(list, c.name), "");
    }
  }
  // After all cases, neither non-databank file has changed, FileLoc still exists, and Collection1
  // is still registered.
  EXPECT_EQ(p.Read("C:\\kelo\\notes.txt"), "Colour=blue\r\n");
  EXPECT_EQ(p.Read("C:\\kelo\\Plain"), "File1=C:\\a\\b\r\n");
  EXPECT_TRUE(p.Has("C:\\FileLoc"));
  EXPECT_EQ(databank::Query(list, "Collection1"), "C:\\kelo\\Collection1");

  // Nor does a drop on a new name make a DataBank of such a file, which it would then delete.
  for (const char* name : {"notes.txt", "DataBanks.loc"}) {
    SCOPED_TRACE(name);
    Answer a;
    const std::string before = p.Read(list);
    o.SetDataBankName(name);
    o.Drop({"C:\\data\\here.txt"}, a);
    // ... nor does the property editor write into it.
    o.SetPropertyText("Collection1");
    o.SetValueText("");
    o.SetPropertyText("Colour");
    o.SetValueText("red");
    // Only the drop warns, exactly once. The first letter picks the reason: notes.txt is "not a
    // databank", and DataBanks.loc is a file "the family's programs need".
    EXPECT_EQ(a.warned, (Strings{std::string("Add to DataBank: A new DataBank \"") + name + "\" would be made of C:\\kelo\\" +
                                 name + (name[0] == 'n' ? ", which is not a databank" : ", which the family's programs need") +
                                 ": nothing was added."}));
    EXPECT_EQ(p.Read(list), before);
  }
  EXPECT_EQ(p.Read("C:\\kelo\\notes.txt"), "Colour=blue\r\n");
}

TEST_F(Organizer, EditingAValueStoresItAndEnterShowsANewProperty) {
  o.Innit();
  // The IO log is still off after Innit; it is the value box that switches it on.
  EXPECT_FALSE(databank::IoLogOn());
  o.SetPropertyText("Colour");
  EXPECT_EQ(o.ValueText(), "blue");
  EXPECT_TRUE(databank::IoLogOn());  // any change of the value box switches the log on
  // A property that does not exist shows an empty value.
  o.SetPropertyText("Size");
  EXPECT_EQ(o.ValueText(), "");
  // Setting the value writes it to the databank at once, before Enter is pressed.
  o.SetValueText("large");
  EXPECT_EQ(databank::Query("C:\\kelo\\Collection1", "Size"), "large");
  // Enter keeps both texts and adds the new property to the list of choices.
  o.PressEnterInValue();
  EXPECT_EQ(o.PropertyText(), "Size");
  EXPECT_EQ(o.ValueText(), "large");
  EXPECT_EQ(o.PropertyChoices().back(), "Size");
  // The rows are TDS, INTERNAL FLAG, Colour and Size, so index 2 is Colour.
  o.ClickProperty(2);
  EXPECT_EQ(o.PropertyText(), "Colour");
  o.SetValueText("");  // an empty value removes the property
  o.PressEnterInValue();
  EXPECT_EQ(databank::Query("C:\\kelo\\Collection1", "Colour"), "");
  EXPECT_EQ(o.Properties().size(), 3u);  // TDS, INTERNAL FLAG, Size
  // Editing properties leaves the four file references alone.
  EXPECT_EQ(FileNames().size(), 4u);
}
