#pragma once
// The process-wide chores of the running program: the memory-trim timer and
// the pinning of the process to one processor.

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

// Hands the resident pages of the libraries whose file names contain
// `library` back to the system (MADV_PAGEOUT: the kernel takes only pages it
// can take without loss, the clean ones that are read again from the file
// when next needed). For a part of the program that has just gone idle, such
// as the browser engine after a collection. The bytes advised; 0 where the
// system cannot do it.
long long ReleaseIdleCode(const char* library);

// Pins every thread of the process to the first processor it may run on; the
// threads started later inherit it. False when the system refused.
bool PinToFirstProcessor();

}  // namespace varnel::gui
