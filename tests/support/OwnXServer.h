#pragma once

#include "support/SignalChild.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QThread>

#include <csignal>

// An X server (Xvfb) of the test's own, for a program the test then takes
// its display away from, as a switch-off or a crash of the server does; the
// test itself stays on the display it runs on, if any.
class OwnXServer {
public:
    ~OwnXServer()
    {
        QString ignored;
        End(ignored);
    }

    // One screen of the given size.
    bool Start(QString& why, QSize screen = QSize(640, 480))
    {
        server.setStandardErrorFile(QProcess::nullDevice());
        // The server writes its display number once it accepts clients.
        // Without -noreset it would reset when its last client leaves (the
        // check below), and a program connecting meanwhile is dropped.
        server.start("Xvfb", {"-displayfd", "1", "-screen", "0",
                              QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp",
                              "-noreset"});
        QByteArray number;
        while (!number.endsWith('\n')) {
            if (!server.waitForReadyRead(30000))
                return (why = "Xvfb did not start"), false;
            number += server.readAllStandardOutput();
        }
        name = ":" + QString::fromLatin1(number.trimmed());
        // It said it takes clients; one tries, so that a server that failed
        // after all is told apart from a program that could not start.
        QElapsedTimer waited;
        waited.start();
        while (!TakesClients()) {
            if (waited.elapsed() > 10000)
                return (why = "Xvfb on " + name + " took no client"), false;
            QThread::msleep(50);
        }
        return true;
    }
    QString Name() const { return name; }
    // Ends the server, by its id: at once by default, as a crash does.
    bool End(QString& why, int signal = SIGKILL)
    {
        if (server.state() == QProcess::NotRunning)
            return (why = "Xvfb had ended already"), false;
        if (!SignalRunningChild(server, signal, why))
            return false;
        return server.waitForFinished(10000) || ((why = "Xvfb did not end"), false);
    }

private:
    bool TakesClients() const
    {
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start("xdpyinfo", {"-display", name});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    QProcess server; // killed, if still running, when it goes
    QString name;
};
