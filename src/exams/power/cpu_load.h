#pragma once
// The CPU-load processes of the power and thermal tests. The program starts each `yes` itself
// (argument list, output to /dev/null), keeps its id and ends exactly those processes: on stop, on
// page leave, on quit, and when the program dies (each child is tied to the parent's death).
// Nothing else named `yes` is touched. Starts and stops are serialised on the main thread, so a
// start and a stop never race.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QProcess;

class CpuLoad : public QObject
{
    Q_OBJECT
public:
    static CpuLoad &shared();

    // The screens that put the processor under load.
    enum class Screen { BatteryDischarge, BatteryCharge, Temperature, Fan };
    // Load processes per start: 4; the fan test 8 on an Apple processor and none on an M1 to M4
    // chip (whose fans a script raises instead), the chip decided by name and model identifier.
    static int processCount(Screen screen, const QString &processorName, const QString &modelID = {});
    // Starts `count` load processes; the number that started.
    int startLoad(int count);

    // Starts one CPU-load process (the screens' CpuStressTest); callable from any thread.
    // Returns its process id, or 0 when it could not be started.
    qint64 CpuStressTest();
    // Ends every process started here and waits (bounded) for each to go.
    void killAll();
    QList<qint64> processIds() const;
    int runningCount() const;

private:
    CpuLoad();
    qint64 startOnMainThread();
    void stopOnMainThread();

    mutable QMutex m_lock;
    QList<QProcess *> m_processes;
};
