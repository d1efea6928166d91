// The progress window a full apply shows: created and shown by the task window, moved through its
// positions, destroyed when the apply is over. The skinned window is one implementation; a recording one
// serves tests and the service when no desktop shows windows.
#pragma once

#include <memory>
#include <vector>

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

// Keeps what every window it made went through: "shown", each position, "destroyed".
class RecordingProgressDisplay final : public IProgressDisplay {
 public:
  enum class Kind { kShown, kPos, kDestroyed };
  struct Event {
    Kind kind;
    int pos = 0;
    bool operator==(const Event&) const = default;
  };

  std::unique_ptr<IProgressWindow> CreateProgressWindow() override {
    events.push_back({Kind::kShown});
    return std::make_unique<Window>(events);
  }

  // The positions alone, in order.
  std::vector<int> Positions() const {
    std::vector<int> positions;
    for (const Event& event : events) {
      if (event.kind == Kind::kPos) positions.push_back(event.pos);
    }
    return positions;
  }

  std::vector<Event> events;

 private:
  class Window final : public IProgressWindow {
   public:
    explicit Window(std::vector<Event>& events) : m_events(events) {}
    ~Window() override { m_events.push_back({Kind::kDestroyed}); }
    void SetPos(int pos) override { m_events.push_back({Kind::kPos, pos}); }

   private:
    std::vector<Event>& m_events;
  };
};

}  // namespace j6
