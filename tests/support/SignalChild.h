#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>

// Sends a signal to a program the test started, only while it still runs.
// Once it has ended QProcess gives its id as 0, and kill(0, ...) would
// signal the test's whole process group: the test program, ctest and the
// scripts that started them. So a kiosk that ended early fails the test
// with how it ended and what it wrote (its output, or the file it was
// sent to), and nothing is signalled.
inline bool SignalRunningChild(QProcess& child, int signalNumber, QString& why, const QString& outputFile = QString())
{
    const qint64 pid = child.processId();
    if (child.state() == QProcess::Running && pid > 0) {
        if (kill(static_cast<pid_t>(pid), signalNumber) == 0)
            return true;
        why = QString("kill(%1, %2): %3").arg(pid).arg(signalNumber).arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    child.waitForFinished(1000);
    QByteArray output = child.readAll();
    QFile file(outputFile);
    if (!outputFile.isEmpty() && file.open(QIODevice::ReadOnly))
        output += file.readAll();
    why = QString("the program had ended already: %1, exit code %2; its output:\n%3")
              .arg(child.exitStatus() == QProcess::NormalExit ? "it exited" : "it crashed")
              .arg(child.exitCode())
              .arg(QString::fromLocal8Bit(output));
    return false;
}
