#pragma once
// One program per run directory. The first start claims the run directory
// (a lock file) and listens on a local socket; a later start with the same
// run directory finds the lock taken, asks the running program to bring its
// window forward and ends, instead of a second program working on the same
// options and packages. Both live in the user's runtime folder, named after a
// hash of the run directory.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace varnel::gui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& runDirectory, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when no other program holds the run directory; this one then holds
  // it and listens for later starts until Release() or its end.
  bool Claim();
  // Asks the program that holds the run directory to show its window; true
  // when it answered within `timeoutMs` (it may still be starting up).
  bool AskRunningToShow(int timeoutMs = 5000);
  // Gives the run directory free (before the process ends without unwinding).
  void Release();

  // "varnel-" and the first 16 hex digits of the SHA-1 of the absolute,
  // canonical run directory.
  static QString KeyFor(const QString& runDirectory);
  QString LockPath() const;
  QString SocketPath() const;

 signals:
  // A later start asked for the window.
  void ShowRequested();

 private:
  void Answer();

  QString m_folder;
  QString m_key;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
};

}  // namespace varnel::gui
