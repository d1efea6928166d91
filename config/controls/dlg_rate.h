// CDlgRate: the choice of the keyboard's report rate among the codes 8, 2 and 1. Three caption-less
// buttons act as radio buttons; the skin under each tells them apart. OK hands back the chosen code,
// Cancel nothing. Found by other code under the title "5570K_CDlgRate".
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "config/controls/confirm_dialog.h"

namespace j6 {

class CDlgRate final : public CConfirmDialog {
  Q_OBJECT

 public:
  // A rate other than 1 or 2 shows the first choice and becomes 8.
  CDlgRate(std::string exeDir, uint32_t rate, QWidget* parent = nullptr);

  uint32_t Rate() const { return m_rate; }
  // The chosen rate once the dialog ended with OK; nothing after Cancel.
  std::optional<uint32_t> ChosenRate() const;

  CGDIBitmapBtn& Choice(int index) { return *m_choices[static_cast<size_t>(index)]; }

 protected:
  void OnCommand(QWidget* sender) override;

 private:
  void Choose(size_t index);

  std::array<CGDIBitmapBtn*, 3> m_choices{};
  uint32_t m_rate = 8;
};

}  // namespace j6
