// The layout the small confirmation dialogs share (rate, restore and the service's combination warning):
// a close button, OK and Cancel, a title centred at the top and a word-wrapped message. OK ends the dialog
// as accepted; Cancel, the close button and a WM_CLOSE through the bus end it as cancelled.
#pragma once

#include <QRect>
#include <QString>

#include <array>

#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/skinned_window.h"

namespace j6 {

struct ConfirmDialogTexts {
  QString title;
  QString message;
  QRect messageRect;
  Qt::Alignment messageAlignment;  // vertical place of the message block
};

// The colours of the texts the dialogs draw, and of the OK and Cancel captions.
inline const QColor kConfirmTextColour(88, 99, 105);
inline const TextColours kConfirmButtonColours{QColor(88, 95, 105), QColor(143, 148, 167), QColor(38, 29, 5)};

class CConfirmDialog : public CSkinnedDialog {
  Q_OBJECT

 public:
  CConfirmDialog(std::string exeDir, std::u16string busTitle, const std::string& skinName,
                 ConfirmDialogTexts texts, QWidget* parent = nullptr);

  CGDIBitmapBtn& CloseButton() { return m_close; }
  CGDIBitmapBtn& OkButton() { return m_ok; }
  CGDIBitmapBtn& CancelButton() { return m_cancel; }

 protected:
  // Places a button on its rectangle with its cut of the normal, over and down skins and sends its
  // commands to OnCommand.
  void SetUpButton(CGDIBitmapBtn& button, const skin::Rect& rect);
  virtual void OnCommand(QWidget* sender);
  void PaintTexts(QPainter& painter) override;

 private:
  ConfirmDialogTexts m_texts;
  CGDIBitmapBtn m_close{this};
  CGDIBitmapBtn m_ok{this};
  CGDIBitmapBtn m_cancel{this};
};

}  // namespace j6
