#include "config/controls/pool_threads.h"

#include <QThreadPool>

namespace j6 {

void EndPoolThreadsWhenIdle() {
  QThreadPool::globalInstance()->setExpiryTimeout(0);
}

}  // namespace j6
