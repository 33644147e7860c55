#pragma once
// The main of a benchmark whose code needs a Qt application object (event loops, timers, network):
// a QCoreApplication for the whole run, then the benchmarks the command line selects.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

inline int runQtBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
