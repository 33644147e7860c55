#include "service_program.h"

#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>

namespace exam_service {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage(const char *programName)
{
    std::cerr << "usage: " << programName
              << " [--port N] [--ca-out FILE] [--cert FILE --key FILE] [--version TEXT] [--factory-exams]\n";
    return 2;
}

// How long a stop may wait for the connections still open: a client that keeps an idle connection,
// or sends its request slowly, would hold the server's workers for their time-outs (5 s each).
constexpr std::chrono::milliseconds kStopGrace(500);

// Stops the service, waiting at most the grace for it. Past that the program ends without its
// workers: it keeps nothing that outlives it, and whoever started it is not kept waiting.
void stopWithinGrace(ExamService &service)
{
    std::promise<void> stopped;
    std::future<void> done = stopped.get_future();
    std::thread([&service, stopped = std::move(stopped)]() mutable {
        service.stop();
        stopped.set_value();
    }).detach();
    if (done.wait_for(kStopGrace) == std::future_status::ready)
        return;
    std::cout.flush();
    std::_Exit(0);
}

} // namespace

int runServiceProgram(int argc, char **argv, const char *programName, const ServiceMaker &make)
{
    // Its standard error is often its starter's console (scripts/run's), which may be a pipe whose
    // reader has gone: a line written there must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    ExamService::Options options;
    std::string caOut;
    std::string version;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--factory-exams") {
            options.factoryExams = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage(programName);
        const std::string value = argv[++i];
        if (arg == "--port")
            options.port = std::atoi(value.c_str());
        else if (arg == "--ca-out")
            caOut = value;
        else if (arg == "--cert")
            options.certFile = value;
        else if (arg == "--key")
            options.keyFile = value;
        else if (arg == "--version")
            version = value;
        else
            return usage(programName);
    }
    try {
        std::unique_ptr<ExamService> service = make(options);
        service->start();
        if (!version.empty())
            service->setVersion(version);
        if (!caOut.empty())
            service->writeCaFile(caOut);
        std::cout << "port " << service->port() << std::endl;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopWithinGrace(*service);
    } catch (const std::exception &e) {
        std::cerr << programName << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace exam_service
