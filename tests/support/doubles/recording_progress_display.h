// A progress display that shows nothing and keeps what its windows went through.
#pragma once

#include <memory>
#include <vector>

#include "service/progress_display.h"

namespace j6 {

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
