#pragma once
// The command line of a local service program (the exam service, the partner service):
//   --port <n>        listen on 127.0.0.1:<n> (default: any free port)
//   --ca-out <file>   write the CA certificate there (point TESSIV_CA_FILE at it)
//   --cert <file> --key <file>   serve this certificate instead of making one
//   --version <text>  the version the version check announces
//   --factory-exams   the sign-in's exam rule adds the factory exams (for factory mode)
// Prints "port <n>" on standard output once it listens; runs until SIGINT or SIGTERM, and then
// stops within a second, whatever answers are pending.
#include <functional>
#include <memory>

#include "exam_service.h"

namespace exam_service {

using ServiceMaker = std::function<std::unique_ptr<ExamService>(ExamService::Options)>;

int runServiceProgram(int argc, char **argv, const char *programName, const ServiceMaker &make);

} // namespace exam_service
