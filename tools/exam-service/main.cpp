// tessiv-exam-service: the local exam service as a program, for scripts/run and manual checks.
// Options: see service_program.h.
#include "service_program.h"

int main(int argc, char **argv)
{
    return exam_service::runServiceProgram(argc, argv, "tessiv-exam-service", [](exam_service::ExamService::Options o) {
        return std::make_unique<exam_service::ExamService>(std::move(o));
    });
}
