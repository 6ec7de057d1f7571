#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace lilan {

// One running copy per settings file. The first copy holds a lock beside the
// file and listens on a local socket; a later copy finds the lock taken,
// knocks on the socket so that the first shows its window, and ends.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& settingsPath, QObject* parent = nullptr);

    // True when this is the one copy (or when the folder cannot hold a lock,
    // so copies cannot be told apart); false when another copy runs and has
    // been asked to come to the front.
    bool Claim();

signals:
    void anotherCopyStarted();

private:
    void KnockOnFirstCopy();

    QLockFile lock_;
    QString socketName_;
    QLocalServer server_;
};

} // namespace lilan
