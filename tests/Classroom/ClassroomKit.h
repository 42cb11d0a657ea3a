#pragma once

// A classroom server of the tests' own: a free port, 127.0.0.1 only, the test-mode data folder,
// the built examora-server; whatever the launcher started is stopped at the end.

#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace ClassroomKit {

inline quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Call once before anything reads the settings or the standard paths.
inline bool Prepare(const QTemporaryDir &AHome, quint16 APort)
{
    qputenv("HOME", AHome.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, AHome.path() + QStringLiteral("/config"));
    qputenv("EXAMORA_SERVER_PROGRAM", EXAMORA_SERVER_BUILT);
    for (const char *name : {"EXAMORA_DATABASE_URL", "EXAMORA_DATABASE_SECRET", "EXAMORA_LINK_PREFIX"})
        qunsetenv(name);
    TDatabaseSettings settings = TDatabaseSettings::Defaults();
    settings.SetClassroomPort(APort);
    settings.SetClassroomListen(QStringLiteral("127.0.0.1"));
    return APort != 0 && TDatabaseSettings::SaveToFile(settings) &&
           TDatabaseSettings::ClassroomDataFolder().startsWith(AHome.path());
}

// The status of a GET of AUrl, its body in *ABody when given; -1 when no answer came.
inline int Get(const QUrl &AUrl, QByteArray *ABody = nullptr)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(AUrl)));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 20000))
        return -1;
    if (ABody)
        *ABody = reply->readAll();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Stops a server the launcher started and waits until its port is free.
inline bool Stop(qint64 APid, quint16 APort)
{
    if (APid <= 0)
        return true;
    ::kill(pid_t(APid), SIGTERM);
    return QTest::qWaitFor([APort] { return !ClassroomLauncher::Answers(APort, 100); }, 10000);
}

} // namespace ClassroomKit
