// tessiv-exam-service: the local exam service as a program, for scripts/run and manual checks.
//   --port <n>        listen on 127.0.0.1:<n> (default: any free port)
//   --ca-out <file>   write the CA certificate there (point TESSIV_CA_FILE at it)
//   --cert <file> --key <file>   serve this certificate instead of making one
//   --version <text>  the version the version check announces
// Prints "port <n>" on standard output once it listens; runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "exam_service.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage()
{
    std::cerr << "usage: tessiv-exam-service [--port N] [--ca-out FILE] [--cert FILE --key FILE]"
                 " [--version TEXT]\n";
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    exam_service::ExamService::Options options;
    std::string caOut;
    std::string version;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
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
            return usage();
    }
    try {
        exam_service::ExamService service(options);
        service.start();
        if (!version.empty())
            service.setVersion(version);
        if (!caOut.empty())
            service.writeCaFile(caOut);
        std::cout << "port " << service.port() << std::endl;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        service.stop();
    } catch (const std::exception &e) {
        std::cerr << "tessiv-exam-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
