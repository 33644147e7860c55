#pragma once
// The local stand-in of the trade-in partner's services, for tests and manual checks: one HTTPS
// server on 127.0.0.1 that plays the partner's API host, its vendor portal and its public web host,
// and the maker's regional host that takes the cosmetic grading. It keeps every request, answers
// each path the trade-in pages call with a plausible reply, and takes scripted answers per path
// (refusals, a result as text, error statuses, a dropped connection, an answer that drips a byte
// at a time or is too large, a receipt under a hostile file name) exactly like the local exam
// service it is built on.
#include <string>

#include "exam_service.h"

namespace partner_service {

using exam_service::Answer;

// Paths of the partner's API host.
inline constexpr const char *kPathRecycleData = "app/notebook/post/recycle/data";
inline constexpr const char *kPathIdCardPicture = "app/api/post_idcard_picture_halvex_watermark";
inline constexpr const char *kPathPrintCode = "app/notebook/get/print/code";
inline constexpr const char *kPathVisualExam = "app/notebook/visual/exam";
inline constexpr const char *kPathVisualResult = "app/notebook/get/visual/result";
// Path of the vendor portal.
inline constexpr const char *kPathPrintExport = "prints/export";
// Path of the public web host.
inline constexpr const char *kPathBanner = "banner/app/appurl_computer";
// Path of the maker's regional host.
inline constexpr const char *kPathRankCustom = "api/brisko/exam/rank/custom";

// What the standard answers hand out.
inline constexpr long long kOrderId = 70001;
inline constexpr long long kUserId = 501;
inline constexpr double kPrice = 12800;
inline constexpr const char *kSmsCode = "246810"; // the only code "verify_code" accepts
inline constexpr const char *kPrintCode = "P70001";
// The domain of the partner's web brand that the banner page links to.
inline constexpr const char *kBrandDomain = "brand.tradein-partner.test";

class PartnerService : public exam_service::ExamService
{
public:
    PartnerService();
    explicit PartnerService(Options options);

    // A JSON reply with status 200.
    static Answer reply(const nlohmann::json &object);
    // The receipt download: a PDF body (the standard one when empty) offered as an attachment
    // under `fileName`, which is sent exactly as given.
    static Answer receipt(const std::string &fileName, const std::string &body = {});
    // A small valid PDF document naming the print code.
    static std::string receiptPdf(const std::string &printCode);

private:
    void installPartnerPaths();
};

} // namespace partner_service
