#pragma once

namespace j6 {

// Qt's shared thread pool scales and converts large images and then keeps its threads for 30 s. A
// resident program gains nothing from idle threads, and a pool thread still ending while the program
// exits leaves its thread data behind, which the leak checker of the test builds reports now and then.
// Call once, after the application object exists: each pool thread then ends as soon as its job is done.
void EndPoolThreadsWhenIdle();

}  // namespace j6
