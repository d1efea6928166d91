// The progress window a full apply shows: created and shown by the task window, moved through its
// positions, destroyed when the apply is over. The skinned window is one implementation; a recording one
// serves tests and the service when no desktop shows windows.
#pragma once

#include <memory>

namespace j6 {

// One shown progress window; destroying the object destroys the window.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  // Moves the bar and repaints at once, since the apply blocks the thread between positions.
  virtual void SetPos(int pos) = 0;
};

class IProgressDisplay {
 public:
  virtual ~IProgressDisplay() = default;
  // Creates the window (titled "J6_Progressbar") and shows it.
  virtual std::unique_ptr<IProgressWindow> CreateProgressWindow() = 0;
};

}  // namespace j6
