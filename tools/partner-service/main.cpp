// tessiv-partner-service: the local stand-in of the trade-in partner's services as a program, for
// manual checks of the trade-in pages. Options: see tools/exam-service/service_program.h.
#include "partner_service.h"
#include "service_program.h"

int main(int argc, char **argv)
{
    return exam_service::runServiceProgram(argc, argv, "tessiv-partner-service",
                                           [](exam_service::ExamService::Options o) {
                                               return std::make_unique<partner_service::PartnerService>(std::move(o));
                                           });
}
