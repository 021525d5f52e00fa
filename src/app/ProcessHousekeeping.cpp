#include "app/ProcessHousekeeping.h"

#include <QDir>
#include <QTimer>

#include <malloc.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace varnel::gui {

MemoryTrimTimer::MemoryTrimTimer(QObject* parent) : QObject(parent), m_timer(new QTimer(this)) {
  m_timer->setInterval(kIntervalMs);
  connect(m_timer, &QTimer::timeout, this, [this] {
    malloc_trim(0);
    ++m_trims;
  });
}

void MemoryTrimTimer::Start() { m_timer->start(); }

bool PinToFirstProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      first = cpu;
      break;
    }
  if (first < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // On Linux the mask belongs to each thread: set it on every thread that
  // already runs (the browser engine starts some of its own), then new
  // threads inherit it from the thread that starts them.
  bool ok = sched_setaffinity(0, sizeof(one), &one) == 0;
  const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& task : tasks) {
    bool isNumber = false;
    const pid_t tid = task.toInt(&isNumber);
    if (isNumber && sched_setaffinity(tid, sizeof(one), &one) != 0) ok = false;
  }
  return ok;
}

}  // namespace varnel::gui
