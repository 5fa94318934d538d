#pragma once

#include "support/SignalChild.h"

#include <QProcess>
#include <QString>

#include <csignal>

// An X server (Xvfb) of the test's own, for a program the test then takes
// its display away from, as a switch-off or a crash of the server does; the
// test itself stays on the display it runs on, if any.
class OwnXServer {
public:
    ~OwnXServer()
    {
        QString ignored;
        Kill(ignored);
    }

    bool Start(QString& why)
    {
        server.setStandardErrorFile(QProcess::nullDevice());
        // The server writes its display number once it accepts clients.
        // Without -noreset it would reset when its last client leaves.
        server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"});
        QByteArray number;
        while (!number.endsWith('\n')) {
            if (!server.waitForReadyRead(30000))
                return (why = "Xvfb did not start"), false;
            number += server.readAllStandardOutput();
        }
        name = ":" + QString::fromLatin1(number.trimmed());
        return true;
    }
    QString Name() const { return name; }
    // Ends the server at once, by its id.
    bool Kill(QString& why)
    {
        if (server.state() == QProcess::NotRunning)
            return (why = "Xvfb had ended already"), false;
        if (!SignalRunningChild(server, SIGKILL, why))
            return false;
        return server.waitForFinished(10000) || ((why = "Xvfb did not end"), false);
    }

private:
    QProcess server;
    QString name;
};
