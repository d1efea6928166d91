// CRegionDlg: the pages of the key assignment dialog. A page is a borderless child that offers one kind of
// function for the edited key and paints its whole surface from its own skin. The dialog drives every
// page through the same five operations; the base's do nothing.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "config/controls/skinned_window.h"
#include "config/setting/key_dialog_services.h"

class QPainter;

namespace j6 {

class CRegionDlg : public QWidget {
  Q_OBJECT

 public:
  CRegionDlg(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent);

  uint8_t KeyCode() const { return m_keyCode; }
  const SkinSet& Skins() const { return m_skins; }

  // Loads the page's skins and creates its own controls.
  virtual void LoadSkin() {}
  // Back to "nothing chosen"; some pages also make the key unassigned at once.
  virtual void RestoreDefault() {}
  // Writes the page's choice into the edited key's entry and tells the main window.
  virtual void Apply() {}
  // Shows the key's current function when it belongs to this page, else nothing chosen.
  virtual void ShowCurrent() {}
  // Forgets the choice without writing anything.
  virtual void ClearChoice() {}

 protected:
  const KeyDialogServices& Services() const { return m_services; }
  KeyAssignment& Entry() { return m_services.keyTable.Lookup(m_keyCode); }
  // Sets the edited key's entry and, when told, posts 0x60E to the main window.
  void WriteEntry(uint32_t type, uint32_t value, bool notify);

  // Loads <name>_Normal/_Over/_Down.bmp; the page keeps its size either way.
  void LoadPageSkins(const std::string& name);
  // The normal skin over the whole surface (a plain face without it), then PaintTexts.
  void paintEvent(QPaintEvent* event) override;
  virtual void PaintTexts(QPainter&) {}

  QString m_text;

 private:
  const KeyDialogServices& m_services;
  uint8_t m_keyCode;
  SkinSet m_skins;
};

// The colour of the pages' own texts.
inline const QColor kPageTextColour(88, 99, 105);

}  // namespace j6
