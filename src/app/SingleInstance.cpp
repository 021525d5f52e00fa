#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace varnel::gui {

namespace {

// What a later start sends, and what the running program answers.
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";

QString RuntimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder;
}

}  // namespace

SingleInstance::SingleInstance(const QString& runDirectory, QObject* parent)
    : QObject(parent), m_folder(RuntimeFolder()), m_key(KeyFor(runDirectory)) {}

SingleInstance::~SingleInstance() { Release(); }

QString SingleInstance::KeyFor(const QString& runDirectory) {
  const QFileInfo info(runDirectory);
  QString path = info.canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("varnel-") + QString::fromLatin1(hash.left(16));
}

QString SingleInstance::LockPath() const { return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".lock"); }
QString SingleInstance::SocketPath() const { return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".socket"); }

bool SingleInstance::Claim() {
  if (m_lock) return true;
  auto lock = std::make_unique<QLockFile>(LockPath());
  // The lock holds for as long as its program runs, however long that is; a
  // lock left by a program that died is taken over.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  m_lock = std::move(lock);
  // A socket file left by a program that died would keep listen() from working.
  QLocalServer::removeServer(SocketPath());
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::Answer);
  // Without the socket a later start cannot reach this one and says so; this
  // program still holds the run directory.
  m_server->listen(SocketPath());
  return true;
}

void SingleInstance::Answer() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > 64) socket->disconnectFromServer();  // not a request of ours
        return;
      }
      const QByteArray line = socket->readLine(64);
      if (line == kShowRequest) {
        socket->write(kShowAnswer);
        socket->flush();
        emit ShowRequested();
      }
      socket->disconnectFromServer();
    });
  }
}

bool SingleInstance::AskRunningToShow(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  // The running program may have taken the lock and not be listening yet.
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
      socket.write(kShowRequest);
      if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
      while (!socket.canReadLine() && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {}
      return socket.canReadLine() && socket.readLine(64) == kShowAnswer;
    }
    QThread::msleep(100);
  }
  return false;
}

void SingleInstance::Release() {
  if (m_server) {
    m_server->close();  // removes the socket file
    delete m_server;
    m_server = nullptr;
  }
  if (m_lock) {
    m_lock->unlock();
    m_lock.reset();
  }
}

}  // namespace varnel::gui
