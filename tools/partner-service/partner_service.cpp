#include "partner_service.h"

namespace partner_service {
namespace {

using nlohmann::json;

// The letters, digits and dashes of a text (what the receipt shows of a print code).
std::string plainCode(const std::string &text)
{
    std::string out;
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out += c;
    return out;
}

Answer htmlPage(const std::string &html)
{
    return Answer::raw(200, html, "text/html; charset=utf-8");
}

// The partner's visual exam of the machine's exterior and accessories: self-contained, with one
// relative link that resolves on the partner's host.
std::string visualExamPage()
{
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Visual exam</title>
<style>
body { font-family: sans-serif; margin: 0; background: #f4f6f8; color: #222; }
header { background: #45a5e0; color: white; padding: 18px 28px; font-size: 26px; font-weight: bold; }
main { padding: 20px 28px; }
.row { background: white; border-radius: 6px; margin: 10px 0; padding: 14px 18px; font-size: 18px;
       display: flex; justify-content: space-between; }
.ok { color: #2e9a3a; font-weight: bold; }
a { color: #45a5e0; }
</style></head>
<body><header>Exterior and accessories</header>
<main>
<div class="row"><span>Display</span><span class="ok">No scratches, no pressure marks</span></div>
<div class="row"><span>Case</span><span class="ok">Light signs of use</span></div>
<div class="row"><span>Charger</span><span class="ok">Supplied and working</span></div>
<div class="row"><span>Original box</span><span class="ok">Supplied</span></div>
<p><a id="guide" href="guide">How the exterior is graded</a></p>
</main></body></html>
)";
}

std::string bannerPage()
{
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
    const std::string action = body.is_object() ? body.value("actionCode", std::string()) : std::string();
    if (action == "enter_store_code")
        return {{"result", 0}, {"order_id", kOrderId}, {"user_id", kUserId}, {"price", kPrice}};
    if (action == "profile" || action == "send_sms_code")
        return {{"result", 0}};
    if (action == "verify_code") {
        const bool right = body.contains("sms_code") && body.at("sms_code").is_string()
            && body.at("sms_code").get<std::string>() == kSmsCode;
        return {{"result", right ? 0 : -1}};
    }
    return {{"result", -1}, {"message", "unknown actionCode"}};
}

} // namespace

PartnerService::PartnerService() : PartnerService(Options{}) {}

PartnerService::PartnerService(Options options) : ExamService(std::move(options))
{
    installPartnerPaths();
}

Answer PartnerService::reply(const json &object)
{
    return Answer::raw(200, object.dump(), "application/json");
}

std::string PartnerService::receiptPdf(const std::string &printCode)
{
    const std::string text = "(Trade-in receipt " + printCode + ")";
    const std::string stream = "BT /F1 14 Tf 24 100 Td " + text + " Tj ET";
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
        const json &code = request.body.is_object() ? request.body.value("print_code", json()) : json();
        const std::string printCode = code.is_string() ? plainCode(code.get<std::string>()) : std::string();
        return receipt("receipt-" + printCode + ".pdf", receiptPdf(printCode));
    });
    setStandardPage(kPathVisualExam, [](const exam_service::ReceivedRequest &) { return htmlPage(visualExamPage()); });
    setStandardPage(kPathBanner, [](const exam_service::ReceivedRequest &) { return htmlPage(bannerPage()); });
}

} // namespace partner_service
