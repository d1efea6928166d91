// What every skinned window shares: its images from the folder "skins" beside the program, its size taken
// from the normal image, its place in the middle of the primary screen, an optional outline from the key
// colour, painting that covers the whole surface, and no reaction to Enter, Escape and Space.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <string>

#include "config/controls/skin_geometry.h"
#include "config/controls/skin_image.h"
#include "platform/win/message_window.h"

class QPainter;

namespace j6 {

// The images of one window, named <name>_Normal.bmp, <name>_Over.bmp, <name>_Down.bmp and, for the
// windows with alternate looks, <name>_Normal2.bmp and <name>_Down2.bmp. The normal image is decoded at
// once (it gives the window its size and outline); the others when first shown.
struct SkinSet {
  SkinImage normal;
  SkinImage over;
  SkinImage down;
  SkinImage normal2;
  SkinImage down2;
};

enum class SkinKind { kPlain, kWithAlternates };

// exeDir ends with '/'. Images that cannot be read stay null; the names of those that failed are written
// to the log on one line, so a broken installation is noticed without a window going blank (for the
// images decoded later, from what their headers say).
SkinSet LoadSkinSet(const std::string& exeDir, const std::string& name, SkinKind kind = SkinKind::kPlain);

// The folder of the skins: exeDir + "skins/".
std::string SkinDir(const std::string& exeDir);

// left = (available width - width) / 2, top likewise, in the primary screen's available area.
void CentreOnPrimaryScreen(QWidget& window);

// False where the compositor alone places windows (Wayland): a move there is asked of it, and a new
// window goes where it puts it.
bool ProgramPlacesWindows();

// A borderless dialog drawn from its skins. It owns a bus window with the given title, so other code can
// find it and close it: a WM_CLOSE ends it as Cancel. Its desktop title is the user's text: the program's
// name (str_title), or the caption a window sets with setWindowTitle.
class CSkinnedDialog : public QDialog {
  Q_OBJECT

 public:
  CSkinnedDialog(std::string exeDir, std::u16string busTitle, QWidget* parent = nullptr);
  ~CSkinnedDialog() override;

  WindowHandle Handle() const { return m_messageWindow.Handle(); }
  const std::string& ExeDir() const { return m_exeDir; }
  const SkinSet& Skins() const { return m_skins; }

 protected:
  // Loads the skins and gives the window the normal image's size (nominal when the image is missing) and
  // its place; withMask cuts the outline out of the normal image where the key colour marks the outside.
  void LoadSkins(const std::string& name, skin::Size nominal, SkinKind kind = SkinKind::kPlain,
                 bool withMask = false);

  // Messages that reach the window through the bus; the default ends the dialog on WM_CLOSE.
  virtual int64_t OnBusMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

  // The texts the window draws over its background.
  virtual void PaintTexts(QPainter& painter);

  void paintEvent(QPaintEvent* event) override;

 private:
  std::string m_exeDir;
  SkinSet m_skins;
  MessageWindow m_messageWindow;
};

}  // namespace j6
