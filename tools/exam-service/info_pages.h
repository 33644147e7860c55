#pragma once
// The pages around an exam run that the local exam service stands in for, and its answer to the
// feedback the contact page sends:
// - the crash and feedback path ("api/app/crash", request types 12 and 11): a crash report is
//   accepted; a feedback (CRASH_LOG "Feedback") is accepted only with a text (CRASH_MSG), OS
//   "OSX" and TYPE "QMV", else refused with RESULT 1;
// - the warranty coverage page, "warranty/<country>/<language>/?sn=<serial>" (point
//   TESSIV_WARRANTY_BASE at "<service>/warranty/");
// - the help page, "help/" (point TESSIV_HELP_URL at it).
#include <map>
#include <optional>
#include <string>

#include "exam_service.h"

namespace exam_service {

inline constexpr const char *kPathWarrantyPrefix = "warranty/";
inline constexpr const char *kPathHelp = "help/";

// The reply to a request on the crash and feedback path.
nlohmann::json crashOrFeedbackReply(const ReceivedRequest &request);
Handler crashOrFeedbackHandler();

// The HTML of a stand-in page for a GET of `path` (no leading "/") with its query parameters;
// nothing when the path is not one of these pages. Every value from outside is escaped.
std::optional<std::string> renderInfoPage(const std::string &path,
                                          const std::multimap<std::string, std::string> &query);

} // namespace exam_service
