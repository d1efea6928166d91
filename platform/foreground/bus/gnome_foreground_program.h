// The foreground program under GNOME Shell: the shell tells the focused window only to its extensions.
// The service's extension (installed under share/gnome-shell/extensions/, enabled by the user once)
// exports the focused window's process id on the session bus and signals each change.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foreground/foreground_source.h"

namespace j6 {

class GnomeForegroundProgram final : public IForegroundSource {
 public:
  static constexpr char kExtensionUuid[] = "j6-profile-switch@zomak";
  static constexpr char kObjectPath[] = "/org/zomak/J6/Foreground";
  static constexpr char kInterface[] = "org.zomak.J6.Foreground";

  GnomeForegroundProgram();
  ~GnomeForegroundProgram() override;
  GnomeForegroundProgram(const GnomeForegroundProgram&) = delete;
  GnomeForegroundProgram& operator=(const GnomeForegroundProgram&) = delete;

  std::string_view Name() const override { return "GNOME Shell extension"; }
  std::string Connect() override;
  void Disconnect() override;
  bool Connected() const override;
  std::u16string ForegroundProgramName() override;

  class Receiver;

 private:
  std::unique_ptr<Receiver> m_receiver;
};

}  // namespace j6
