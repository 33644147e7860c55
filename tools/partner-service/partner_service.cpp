/*
 * Serves the partner's paths on top of ExamService. The constructor registers JSON handlers and
 * page handlers for each path constant. The recycle-data handler branches on the body's
 * actionCode, and the print export cleans the posted print code into a PDF receipt file name. The
 * visual exam page picks its language from the Accept-Language header. The static helpers reply,
 * receipt and receiptPdf build answers in the same shape as the standard ones.
 */
#include "partner_service.h"

namespace partner_service {
namespace {

using nlohmann::json;

// The letters, digits and dashes of a text (what the receipt shows of a print code).
std::string plainCode(const std::string &text)
{
    std::string out;
    // Only ASCII letters, digits and '-' pass. Spaces, quotes, slashes and every byte of a
    // multibyte character are dropped, so "P 700/01" gives "P70001".
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out += c;
    return out;
}

Answer htmlPage(const std::string &html)
{
    // Always status 200, whatever the page says.
    return Answer::raw(200, html, "text/html; charset=utf-8");
}

// The texts of the visual exam page in one language.
struct VisualExamTexts
{
    const char *lang, *title, *display, *displayState, *caseName, *caseState, *charger, *chargerState, *box,
        *boxState, *guide;
};

// The language the request asks for (its Accept-Language, first tag), as the partner's site
// offers them: English, Simplified and Traditional Chinese, Korean, Vietnamese.
const VisualExamTexts &visualExamTexts(const std::string &acceptLanguage)
{
    // Static, so the returned reference stays valid after the call. The indices used below depend
    // on this order.
    static const VisualExamTexts texts[] = {
        {"en", "Exterior and accessories", "Display", "No scratches, no pressure marks", "Case", "Light signs of use",
         "Charger", "Supplied and working", "Original box", "Supplied", "How the exterior is graded"},
        {"zh-Hans", "外观与配件", "屏幕", "无划痕，无压痕", "机身", "轻微使用痕迹", "充电器", "已提供且可正常使用",
         "原装包装盒", "已提供", "外观如何评级"},
        {"zh-Hant", "外觀與配件", "螢幕", "無刮痕，無壓痕", "機身", "輕微使用痕跡", "充電器", "已提供且可正常使用",
         "原廠包裝盒", "已提供", "外觀如何評級"},
        {"ko", "외관 및 액세서리", "디스플레이", "긁힘 없음, 눌림 자국 없음", "본체", "가벼운 사용 흔적", "충전기",
         "제공됨, 정상 작동", "정품 상자", "제공됨", "외관 등급 기준"},
        {"vi", "Ngoại hình và phụ kiện", "Màn hình", "Không trầy xước, không vết đè", "Vỏ máy", "Có dấu hiệu sử dụng nhẹ",
         "Bộ sạc", "Có kèm và hoạt động tốt", "Hộp gốc", "Có kèm", "Cách chấm ngoại hình"},
    };
    // Takes the first tag: "zh-TW,zh;q=0.9" gives "zh-TW". With no ',' or ';' the whole header is
    // used, and an empty header falls through to English.
    const std::string first = acceptLanguage.substr(0, acceptLanguage.find_first_of(",;"));
    // rfind at position 0 is a starts-with test. It is case-sensitive, so "ZH-tw" gets English.
    const auto starts = [&first](const char *prefix) { return first.rfind(prefix, 0) == 0; };
    // Traditional Chinese is tested before plain "zh" because "zh-Hant" and "zh-TW" also start
    // with "zh".
    if (starts("zh-Hant") || starts("zh-TW") || starts("zh-HK"))
        return texts[2];
    if (starts("zh"))
        return texts[1];
    if (starts("ko"))
        return texts[3];
    if (starts("vi"))
        return texts[4];
    return texts[0];
}

// The partner's visual exam of the machine's exterior and accessories, in the language asked for:
// self-contained, with one relative link that resolves on the partner's host.
std::string visualExamPage(const std::string &acceptLanguage)
{
    // The texts go into the HTML unescaped. They are the fixed table above.
    const VisualExamTexts &t = visualExamTexts(acceptLanguage);
    const auto row = [](const char *name, const char *state) {
        return std::string("<div class=\"row\"><span>") + name + "</span><span class=\"ok\">" + state + "</span></div>\n";
    };
    return std::string(R"(<!DOCTYPE html>
<html lang=")") + t.lang + R"("><head><meta charset="utf-8"><title>)" + t.title + R"(</title>
<style>
body { font-family: sans-serif; margin: 0; background: #f4f6f8; color: #222; }
header { background: #45a5e0; color: white; padding: 18px 28px; font-size: 26px; font-weight: bold; }
main { padding: 20px 28px; }
.row { background: white; border-radius: 6px; margin: 10px 0; padding: 14px 18px; font-size: 18px;
       display: flex; justify-content: space-between; }
.ok { color: #2e9a3a; font-weight: bold; }
a { color: #45a5e0; }
</style></head>
<body><header>)" + t.title + "</header>\n<main>\n" + row(t.display, t.displayState) + row(t.caseName, t.caseState)
        + row(t.charger, t.chargerState) + row(t.box, t.boxState) + R"(<p><a id="guide" href="guide">)" + t.guide
        + "</a></p>\n</main></body></html>\n";
}

std::string bannerPage()
{
    // The brand link is absolute. The prices link is rooted at the serving host.
    return std::string(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Trade in your notebook</title></head>
<body><h1>Trade in your notebook</h1>
<p><a id="brand" href="https://)") + kBrandDomain + R"(/notebooks">Our shops</a></p>
<p><a id="local" href="/banner/app/prices">Prices</a></p>
</body></html>
)";
}

json recycleDataReply(const exam_service::ReceivedRequest &request)
{
    const json &body = request.body;
    // A body that is not an object, or that has no actionCode, gives an empty action, which ends
    // at the unknown-action reply.
    const std::string action = body.is_object() ? body.value("actionCode", std::string()) : std::string();
    if (action == "enter_store_code")
        return {{"result", 0}, {"order_id", kOrderId}, {"user_id", kUserId}, {"price", kPrice}};
    if (action == "profile" || action == "send_sms_code")
        return {{"result", 0}};
    if (action == "verify_code") {
        // Only a string equal to kSmsCode passes. The number 246810 or a missing field gives
        // result -1.
        const bool right = body.contains("sms_code") && body.at("sms_code").is_string()
            && body.at("sms_code").get<std::string>() == kSmsCode;
        return {{"result", right ? 0 : -1}};
    }
    return {{"result", -1}, {"message", "unknown actionCode"}};
}

} // namespace

// Delegates with default Options, so both constructors register the same paths.
PartnerService::PartnerService() : PartnerService(Options{}) {}

PartnerService::PartnerService(Options options) : ExamService(std::move(options))
{
    // Runs after the ExamService base is built, whose handler setters it uses.
    installPartnerPaths();
}

Answer PartnerService::reply(const json &object)
{
    // Compact JSON with status 200, whatever the object holds.
    return Answer::raw(200, object.dump(), "application/json");
}

std::string PartnerService::receiptPdf(const std::string &printCode)
{
    // The parentheses make the text a PDF literal string, which the content stream draws in font
    // F1 at 14 pt from point (24, 100).
    const std::string text = "(Trade-in receipt " + printCode + ")";
    const std::string stream = "BT /F1 14 Tf 24 100 Td " + text + " Tj ET";
    // The /Length entry is the exact byte size of the stream, so a reader finds the stream's end.
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 320 160] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
           "4 0 obj << /Length " + std::to_string(stream.size()) + " >> stream\n" + stream
        + "\nendstream endobj\n"
          "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
          "trailer << /Root 1 0 R >>\n%%EOF\n";
}

Answer PartnerService::receipt(const std::string &fileName, const std::string &body)
{
    // An empty body is replaced by the standard receipt for kPrintCode.
    Answer a = Answer::raw(200, body.empty() ? receiptPdf(kPrintCode) : body, "application/pdf");
    a.headers["Content-Disposition"] = "attachment; filename=\"" + fileName + "\"";
    return a;
}

void PartnerService::installPartnerPaths()
{
    setStandardHandler(kPathRecycleData, recycleDataReply);
    setStandardHandler(kPathIdCardPicture, [](const exam_service::ReceivedRequest &) {
        return json{{"result", 0}};
    });
    setStandardHandler(kPathPrintCode, [](const exam_service::ReceivedRequest &) {
        return json{{"result", 0}, {"print_code", kPrintCode}};
    });
    setStandardHandler(kPathVisualResult, [](const exam_service::ReceivedRequest &) {
        return json{{"result", 0}, {"visual_exam", {77, 95, 74, 85, 87}}};
    });
    setStandardHandler(kPathRankCustom, [](const exam_service::ReceivedRequest &) {
        return json{{"RESULT", 0}};
    });
    setStandardPage(kPathPrintExport, [](const exam_service::ReceivedRequest &request) {
        // A missing or non-string print_code gives an empty code and the file name "receipt-.pdf".
        // "P70001" gives "receipt-P70001.pdf".
        const json &code = request.body.is_object() ? request.body.value("print_code", json()) : json();
        const std::string printCode = code.is_string() ? plainCode(code.get<std::string>()) : std::string();
        return receipt("receipt-" + printCode + ".pdf", receiptPdf(printCode));
    });
    setStandardPage(kPathVisualExam, [](const exam_service::ReceivedRequest &request) {
        // The header is looked up by its lower-case name.
        return htmlPage(visualExamPage(request.header("accept-language")));
    });
    setStandardPage(kPathBanner, [](const exam_service::ReceivedRequest &) { return htmlPage(bannerPage()); });
}

} // namespace partner_service
