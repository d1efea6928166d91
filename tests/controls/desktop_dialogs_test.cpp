// The message box without a desktop, and how the file dialogs are set up from their options.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTemporaryDir>

#include <filesystem>

#include "config/controls/qt_file_dialogs.h"
#include "config/controls/qt_message_box.h"
#include "tests/support/recording_file_dialogs.h"

namespace j6 {
namespace {

TEST(QtMessageBoxTest, WithoutADesktopTheTextIsLoggedAndTheFirstButtonAnswers) {
  ASSERT_FALSE(HasDesktop());  // the tests run on the offscreen platform
  CQtMessageBox box;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(box.Show(u"keyboard not found", u"J6", kMbOk | kMbIconWarning), kIdOk);
  EXPECT_EQ(box.Show(u"Replace?", u"J6", kMbYesNo), kIdYes);
  EXPECT_EQ(box.Show(u"Go on?", u"J6", kMbOkCancel), kIdOk);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("J6: keyboard not found"), std::string::npos);
}

TEST(QtFileDialogsTest, OpenAndSaveAreSetUpFromTheOptions) {
  QTemporaryDir dir;
  const FileDialogOptions options{u"pro (*.pro);;All files (*)", dir.path().toStdString(), u"*.pro", u"pro",
                                  true};
  QFileDialog open;
  ConfigureFileDialog(open, FileDialogKind::kOpen, options);
  EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(open.nameFilters(),
            (QStringList{QStringLiteral("pro (*.pro)"), QStringLiteral("All files (*)")}));
  EXPECT_EQ(open.directory().absolutePath(), QDir(dir.path()).absolutePath());
  EXPECT_EQ(open.defaultSuffix(), QStringLiteral("pro"));
  EXPECT_TRUE(open.testOption(QFileDialog::ReadOnly));

  QFileDialog save;
  ConfigureFileDialog(save, FileDialogKind::kSave, options);
  EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
  FileDialogOptions quiet = options;
  quiet.confirmOverwrite = false;
  ConfigureFileDialog(save, FileDialogKind::kSave, quiet);
  EXPECT_TRUE(save.testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(QtFileDialogsTest, AMissingStartFolderIsNotCreated) {
  QTemporaryDir dir;
  const std::string missing = dir.filePath("Profile").toStdString();
  QFileDialog dialog;
  ConfigureFileDialog(dialog, FileDialogKind::kSave, {u"pro (*.pro)", missing, u"*.pro", u"pro", true});
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(RecordingFileDialogsTest, AnswersInTurnThenCancels) {
  testing::RecordingFileDialogs dialogs;
  dialogs.answers = {std::string("/p/a.pro"), std::nullopt};
  const FileDialogOptions options{u"pro (*.pro)", "/p", u"*.pro", u"pro", true};
  EXPECT_EQ(dialogs.AskOpenFile(nullptr, options), std::optional<std::string>("/p/a.pro"));
  EXPECT_EQ(dialogs.AskSaveFile(nullptr, options), std::nullopt);
  EXPECT_EQ(dialogs.AskSaveFile(nullptr, options), std::nullopt);
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[0].kind, FileDialogKind::kOpen);
  EXPECT_EQ(dialogs.asked[1].kind, FileDialogKind::kSave);
  EXPECT_EQ(dialogs.asked[2].options.startFolder, "/p");
}

}  // namespace
}  // namespace j6
