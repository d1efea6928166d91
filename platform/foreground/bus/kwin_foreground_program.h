// The foreground program under KDE Plasma: KWin tells no other program which window is active, but it
// runs scripts handed to it over the session bus. The service loads a small script that reports the
// active window's process id to a bus name the service owns, at once and on every activation; only
// reports whose sender is KWin itself are taken.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foreground/foreground_source.h"

namespace j6 {

// The script for KWin 5 (workspace.activeClient, clientActivated) and 6 (activeWindow, windowActivated).
std::string KWinReportingScript();

class KWinForegroundProgram final : public IForegroundSource {
 public:
  // The service's bus name, object and interface the script calls; the test gives names of its own.
  static constexpr char kBusName[] = "org.zomak.J6.Foreground";
  static constexpr char kObjectPath[] = "/org/zomak/J6/Foreground";
  static constexpr char kInterface[] = "org.zomak.J6.Foreground";

  KWinForegroundProgram();
  ~KWinForegroundProgram() override;
  KWinForegroundProgram(const KWinForegroundProgram&) = delete;
  KWinForegroundProgram& operator=(const KWinForegroundProgram&) = delete;

  std::string_view Name() const override { return "KWin script"; }
  std::string Connect() override;
  void Disconnect() override;
  bool Connected() const override;
  std::u16string ForegroundProgramName() override;

  class Receiver;

 private:
  std::unique_ptr<Receiver> m_receiver;
  bool m_loaded = false;
};

}  // namespace j6
