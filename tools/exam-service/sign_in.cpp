/*
 * Answers the exam service's sign-in from a fixed table of models: signInHandler hands each
 * request body to signInReply, which checks the entrance code, looks up the model identifier in
 * modelTable, and builds the reply from that entry, examConfig and freshToken. The entrance code
 * is read again for each request through expectedEntranceCode, from the environment or the
 * compiled-in settings file. The model table is built once and shared read-only. The factory exams
 * are added to a copy of the entry, never to the table.
 */
#include "sign_in.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace exam_service {

namespace {

// Exams every model gets: the automatic checks first, then what the operator does by hand.
constexpr int kKeyboard = 1001, kTouchPad = 1002, kCamera = 1003, kMicrophone = 1004,
              kLeftSpeaker = 1005, kRightSpeaker = 1006, kHeadphone = 1007, kUsb = 1008,
              kHdmi = 1010, kSdCard = 1011, kBluetooth = 1012, kDisplay = 1013,
              kBatteryHealth = 1014, kFan = 1015, kTemperature = 1016, kDiskSmart = 1017,
              kWifi = 1018, kForceTouch = 1019, kLightSensor = 1020, kTouchId = 1021,
              kKeyboardLed = 1022, kSystemInfo = 1023, kFiveFinger = 1024, kLeftClick = 1025,
              kRightClick = 1026, kHeadphoneJack = 1027, kChargePort = 1028, kTouchBar = 1038;

// Each entry lists its fields in ModelEntry's order: identifier, market name, force touch, touch
// bar, USB-A, USB-C, SD, HDMI, automatic exams, manual exams, fan target. For example,
// "MacBookPro18,3" gives 1, 0, 0, 3, 1, 1 and a fan target of 25.
std::vector<ModelEntry> makeTable()
{
    std::vector<ModelEntry> table;
    // MacBook Pro (15-inch, 2018): Touch Bar, Touch ID, four Thunderbolt 3 (USB-C) ports.
    table.push_back({"MacBookPro15,1", "MacBook Pro (15-inch, 2018)", 1, 1, 0, 4, 0, 0,
                     {kBatteryHealth, kTemperature, kFan, kDiskSmart, kBluetooth, kWifi},
                     {kKeyboard, kKeyboardLed, kTouchPad, kLeftClick, kRightClick, kFiveFinger,
                      kForceTouch, kTouchBar, kTouchId, kCamera, kDisplay, kMicrophone,
                      kLeftSpeaker, kRightSpeaker, kHeadphone, kHeadphoneJack, kUsb, kChargePort,
                      kLightSensor, kSystemInfo},
                     20});
    // MacBook Pro (14-inch, 2021): three Thunderbolt 4 ports, HDMI, SDXC slot, MagSafe 3.
    table.push_back({"MacBookPro18,3", "MacBook Pro (14-inch, 2021)", 1, 0, 0, 3, 1, 1,
                     {kBatteryHealth, kTemperature, kFan, kDiskSmart, kBluetooth, kWifi},
                     {kKeyboard, kKeyboardLed, kTouchPad, kLeftClick, kRightClick, kFiveFinger,
                      kForceTouch, kTouchId, kCamera, kDisplay, kMicrophone, kLeftSpeaker,
                      kRightSpeaker, kHeadphone, kHeadphoneJack, kUsb, kHdmi, kSdCard,
                      kChargePort, kLightSensor, kSystemInfo},
                     25});
    // MacBook Air (M2, 2022): two Thunderbolt ports, MagSafe 3, no fan.
    table.push_back({"Mac14,2", "MacBook Air (M2, 2022)", 1, 0, 0, 2, 0, 0,
                     {kBatteryHealth, kTemperature, kDiskSmart, kBluetooth, kWifi},
                     {kKeyboard, kKeyboardLed, kTouchPad, kLeftClick, kRightClick, kFiveFinger,
                      kForceTouch, kTouchId, kCamera, kDisplay, kMicrophone, kLeftSpeaker,
                      kRightSpeaker, kHeadphone, kHeadphoneJack, kUsb, kChargePort, kLightSensor,
                      kSystemInfo},
                     0});
    // iMac (Retina 5K, 27-inch, 2019): four USB-A, two Thunderbolt 3, SDXC slot.
    table.push_back({"iMac19,1", "iMac (Retina 5K, 27-inch, 2019)", 0, 0, 4, 2, 1, 0,
                     {kTemperature, kFan, kDiskSmart, kBluetooth, kWifi},
                     {kKeyboard, kCamera, kDisplay, kMicrophone, kLeftSpeaker, kRightSpeaker,
                      kHeadphone, kHeadphoneJack, kUsb, kSdCard, kLightSensor, kSystemInfo},
                     20});
    // MacBook Pro (13-inch, Mid 2012): two USB-A, one Thunderbolt, SDXC slot, MagSafe 2.
    table.push_back({"MacBookPro9,2", "MacBook Pro (13-inch, Mid 2012)", 0, 0, 2, 0, 1, 0,
                     {kBatteryHealth, kTemperature, kFan, kDiskSmart, kBluetooth, kWifi},
                     {kKeyboard, kKeyboardLed, kTouchPad, kLeftClick, kRightClick, kFiveFinger,
                      kCamera, kDisplay, kMicrophone, kLeftSpeaker, kRightSpeaker, kHeadphone,
                      kHeadphoneJack, kUsb, kSdCard, kChargePort, kLightSensor, kSystemInfo},
                     20});
    // Mac mini (M4, 2024): three Thunderbolt and two front USB-C ports, HDMI.
    table.push_back({"Mac16,10", "Mac mini (M4, 2024)", 0, 0, 0, 5, 0, 1,
                     {kTemperature, kFan, kDiskSmart, kBluetooth, kWifi},
                     {kKeyboard, kHeadphone, kHeadphoneJack, kUsb, kHdmi, kSystemInfo},
                     15});
    return table;
}

// The keys are exam codes as strings. Only the fan entry ("1015") depends on the model; every
// other entry is the same for every model.
nlohmann::json examConfig(const ModelEntry &model)
{
    return {
        {"1003", {{"FACE_DETECTION", 1}, {"QR_CODE_SCAN", 1}}},
        {"1005", {{"CONTINUE_HIT", 5}, {"PASS_FREQUENCY_COUNT", 4}, {"TOLERANT_RANGE", 100},
                  {"VOLUME", 0.6}}},
        {"1006", {{"CONTINUE_HIT", 5}, {"PASS_FREQUENCY_COUNT", 4}, {"TOLERANT_RANGE", 100},
                  {"VOLUME", 0.6}}},
        {"1007", {{"CONTINUE_HIT", 5}, {"PASS_FREQUENCY_COUNT", 3}, {"TOLERANT_RANGE", 100}}},
        {"1012", {{"STAGE", 1}}},
        {"1014", {{"CYCLE_PASS_THRESHOLD", 1000}, {"HEALTH_PASS_THRESHOLD", 0.8}}},
        {"1015", {{"SPEED_DIFFERENT_TARGET", model.speedDifferentTarget}}},
        {"1016", {{"TEMPERATURE_DIFFERENCE", 15}}},
        {"1018", {{"SIGNAL_STRENGTH", -80}, {"WEBSITE", "https://www.example.com"}}},
    };
}

// Joins four 64-bit draws in hex without zero padding, so a token has up to 64 hex digits but may
// be shorter.
std::string freshToken()
{
    // The generator is shared by all callers, and handlers may call this from several threads at
    // once, so each draw runs under this lock.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    std::ostringstream out;
    out << std::hex;
    for (int i = 0; i < 4; ++i)
        out << generator();
    return out.str();
}

// A missing key, a value that is not a string, and a body that is not an object all give "", so
// callers cannot tell them apart from an empty field.
std::string stringField(const nlohmann::json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body.at(key).is_string())
        return {};
    return body.at(key).get<std::string>();
}

} // namespace

// Built on the first call only. Every later caller shares this same vector.
const std::vector<ModelEntry> &modelTable()
{
    static const std::vector<ModelEntry> table = makeTable();
    return table;
}

// Returns a copy, so signInReply can append the factory exams without changing the shared table.
std::optional<ModelEntry> findModel(const std::string &modelId)
{
    for (const ModelEntry &entry : modelTable())
        if (entry.modelId == modelId)
            return entry;
    return std::nullopt;
}

// Scans each line and takes the first that passes; section headers are ignored, so a match in any
// section counts.
std::string entranceCodeFromSettingsText(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    const std::string key = "entrance_code";
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, key.size(), key) != 0)
            continue;
        const auto eq = line.find('=', first + key.size());
        // Only blanks may stand between the key and '='. For example, "entrance_code_x=1" is
        // skipped, because its first non-blank after the key is '_'.
        if (eq == std::string::npos || line.find_first_not_of(" \t", first + key.size()) != eq)
            continue;
        std::string value = line.substr(eq + 1);
        // Blanks, carriage returns and quotes are trimmed from both ends. For example, ` "abc"\r`
        // becomes "abc". A value made only of these returns "" and ends the scan rather than
        // trying later lines.
        const auto b = value.find_first_not_of(" \t\r\"");
        const auto e = value.find_last_not_of(" \t\r\"");
        return b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
    }
    return {};
}

std::string expectedEntranceCode()
{
    // An empty variable counts as unset and falls through to the settings file.
    if (const char *env = std::getenv("TESSIV_ENTRANCE_CODE"); env && *env)
        return env;
#ifdef TESSIV_SETTINGS_FILE
    // A file that cannot be opened gives no text, so the code found is "" and every sign-in is
    // refused.
    std::ifstream in(TESSIV_SETTINGS_FILE);
    std::stringstream text;
    text << in.rdbuf();
    return entranceCodeFromSettingsText(text.str());
#else
    return {};
#endif
}

const std::vector<int> &factoryExamCodes()
{
    // signInReply appends these in this order after the model's own manual exams.
    static const std::vector<int> codes{1034, 1031, 1040, 1030, 1033, 1032};
    return codes;
}

nlohmann::json signInReply(const nlohmann::json &body, const std::string &expectedCode, bool factoryExams)
{
    // An empty expected code refuses every request, even one that sends an empty code.
    const std::string expected = expectedCode.empty() ? expectedEntranceCode() : expectedCode;
    const std::string code = stringField(body, "ENTRANCE_CODE");
    // The entrance code is checked before anything else, so a wrong code is answered -2 even when
    // the inventory is also missing.
    if (expected.empty() || code != expected)
        return {{"RESULT", kResultWrongEntranceCode},
                {"MESSAGE", "The entrance code is not valid."}};

    // Without DEVICE_INFO this stays null, stringField returns "", and the request is answered
    // with kResultInvalidRequest.
    const nlohmann::json deviceInfo =
        body.contains("DEVICE_INFO") ? body.at("DEVICE_INFO") : nlohmann::json();
    const std::string modelId = stringField(deviceInfo, "PRODUCT_TYPE");
    if (modelId.empty())
        return {{"RESULT", kResultInvalidRequest}, {"MESSAGE", "No model identifier."}};

    std::optional<ModelEntry> model = findModel(modelId);
    if (model && factoryExams)
        model->manualItems.insert(model->manualItems.end(), factoryExamCodes().begin(),
                                  factoryExamCodes().end());
    // A known model always gets the full reply. An unknown one gets only RESULT 0 and a token.
    if (!model) // The service has no facts of this model: success, but nothing to examine with.
        return {{"RESULT", 0}, {"EXAM_TOKEN", freshToken()}};

    return {
        {"RESULT", 0},
        {"MACBOOK_INFO",
         {{"FORCE_TOUCH", model->forceTouch},
          {"TOUCH_BAR", model->touchBar},
          {"USB_TYPEA", model->usbTypeA},
          {"USB_TYPEC", model->usbTypeC},
          {"SD_CARD", model->sdCard},
          {"HDMI", model->hdmi}}},
        {"MARKET_NAME", model->marketName},
        {"EXAM_RULE",
         {{"EXAM_AUTO_ITEMS", model->autoItems}, {"EXAM_MANUAL_ITEMS", model->manualItems}}},
        {"EXAM_CONFIG", examConfig(*model)},
        {"EXAM_TOKEN", freshToken()},
    };
}

Handler signInHandler(bool factoryExams)
{
    // No expected code is captured, so each sign-in reads the environment or settings file again,
    // and a new code applies from the next request.
    return [factoryExams](const ReceivedRequest &request) {
        return signInReply(request.body, {}, factoryExams);
    };
}

} // namespace exam_service
