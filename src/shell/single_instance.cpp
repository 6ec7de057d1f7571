#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QThread>

namespace lilan {
namespace {

constexpr int kKnockAttempts = 30;
constexpr int kKnockWaitMs = 100;

// Socket names must be short, so the path goes in as a hash.
QString SocketNameFor(const QString& lockPath) {
    const QByteArray hash = QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("lilan-rank-") + QString::fromLatin1(hash);
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsPath, QObject* parent)
    : QObject(parent), lock_(settingsPath + QStringLiteral(".lock")), socketName_(SocketNameFor(settingsPath)) {
    // The lock lasts as long as the program: only a dead holder makes it stale.
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            socket->deleteLater();
            emit anotherCopyStarted();
        }
    });
}

bool SingleInstance::Claim() {
    if (lock_.tryLock(0)) {
        QLocalServer::removeServer(socketName_); // left behind by a copy that crashed
        server_.listen(socketName_);
        return true;
    }
    if (lock_.error() != QLockFile::LockFailedError)
        return true;
    KnockOnFirstCopy();
    return false;
}

void SingleInstance::KnockOnFirstCopy() {
    // The first copy may hold the lock but not listen yet.
    for (int attempt = 0; attempt < kKnockAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketName_);
        if (socket.waitForConnected(kKnockWaitMs)) {
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(kKnockWaitMs);
    }
}

} // namespace lilan
