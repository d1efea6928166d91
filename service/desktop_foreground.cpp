#include "service/desktop_foreground.h"

#include <utility>
#include <vector>

#include "platform/foreground/bus/gnome_foreground_program.h"
#include "platform/foreground/bus/kwin_foreground_program.h"
#include "platform/foreground/foreground_status.h"
#include "platform/foreground/hyprland_foreground_program.h"
#include "platform/foreground/sway_foreground_program.h"
#include "platform/foreground/wlr_toplevel_foreground_program.h"
#include "platform/foreground/x11_foreground_program.h"
#include "platform/log/log.h"

namespace j6 {

std::unique_ptr<ForegroundSelector> MakeDesktopForeground() {
  // A compositor's own word comes first: it knows native and XWayland windows alike, where X11 sees only
  // the latter. X11 comes last, for X11 sessions and for XWayland where nothing else applies.
  std::vector<std::unique_ptr<IForegroundSource>> sources;
  sources.push_back(std::make_unique<SwayForegroundProgram>());
  sources.push_back(std::make_unique<HyprlandForegroundProgram>());
  sources.push_back(std::make_unique<KWinForegroundProgram>());
  sources.push_back(std::make_unique<GnomeForegroundProgram>());
  // Other wlroots compositors list their windows by app id only.
  sources.push_back(std::make_unique<WlrToplevelForegroundProgram>());
  sources.push_back(std::make_unique<X11ForegroundProgram>());
  return std::make_unique<ForegroundSelector>(std::move(sources), [](const std::string& description) {
    if (!PublishForegroundSource(description)) log::Warning("the foreground source cannot be published");
  });
}

}  // namespace j6
