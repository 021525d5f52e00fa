#pragma once
// The process-wide chores of the running program: the memory-trim timer and
// the pinning of the process to one processor. (Handing an idle library's
// code back to the system is gui/platform/IdleCode.h: a window part asks it.)

#include <QObject>

class QTimer;

namespace varnel::gui {

// Every 3000 ms hands the freed heap back to the system (malloc_trim(0)).
class MemoryTrimTimer : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIntervalMs = 3000;
  explicit MemoryTrimTimer(QObject* parent = nullptr);
  void Start();
  QTimer* Timer() const { return m_timer; }
  int Trims() const { return m_trims; }

 private:
  QTimer* m_timer;
  int m_trims = 0;
};

// Pins every thread of the process to the first processor it may run on; the
// threads started later inherit it. False when the system refused.
bool PinToFirstProcessor();

}  // namespace varnel::gui
