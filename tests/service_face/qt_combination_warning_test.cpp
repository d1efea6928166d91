// The combination warning on a desktop: a modal "CCombWarnDlg" that a close request by its title ends.
#include "service/face/qt_combination_warning.h"

#include <QTimer>

#include "config/controls/dlg_restore.h"
#include "face_fixture.h"
#include "platform/win/window_messages.h"
#include "service/task_messages.h"

namespace j6 {
namespace {

using testing::FaceTest;

TEST_F(FaceTest, TheWarningIsShownModallyUnderItsTitleUntilACloseRequestEndsIt) {
  CQtCombinationWarning warning(exeDir);
  bool found = false;
  bool modal = false;
  // Runs inside the dialog's own loop.
  QTimer::singleShot(0, [&] {
    const WindowHandle window = FindWindow(kCombWarnWindowTitle);
    found = window != 0;
    modal = QApplication::activeModalWidget() != nullptr &&
            dynamic_cast<CCombWarnDlg*>(QApplication::activeModalWidget()) != nullptr;
    PostMessage(window, kWmClose, 0, 0);
  });
  warning.ShowModal(WarningOwner::TaskWindow);
  EXPECT_TRUE(found);
  EXPECT_TRUE(modal);
  EXPECT_EQ(FindWindow(kCombWarnWindowTitle), 0u);
}

}  // namespace
}  // namespace j6
