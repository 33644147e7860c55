#pragma once
// The sign-in of the local exam service ("api/app/exam/start"): it checks the entrance code and,
// for the model identifier it receives, answers the model's facts, market name, exam rule, exam
// configuration and a fresh exam token, as the maker's service does for the models it knows.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exam_service.h"

namespace exam_service {

// What the service knows of one model.
struct ModelEntry
{
    std::string modelId;    // "MacBookPro15,1"
    std::string marketName; // "MacBook Pro (15-inch, 2018)"
    int forceTouch = 0;
    int touchBar = 0;
    int usbTypeA = 0;
    int usbTypeC = 0;
    int sdCard = 0;
    int hdmi = 0;
    std::vector<int> autoItems;   // EXAM_AUTO_ITEMS
    std::vector<int> manualItems; // EXAM_MANUAL_ITEMS
    int speedDifferentTarget = 0; // the fan test's SPEED_DIFFERENT_TARGET
};

// The models the service knows: one for every simulated machine that is a Mac.
const std::vector<ModelEntry> &modelTable();
std::optional<ModelEntry> findModel(const std::string &modelId);

// RESULT of a refused entrance code, and of a request without the inventory.
inline constexpr int kResultWrongEntranceCode = -2;
inline constexpr int kResultInvalidRequest = -1;

// The entrance code the service accepts: TESSIV_ENTRANCE_CODE when set, else the entrance_code
// line of the program's settings file (its path compiled in), else empty (nothing is accepted).
std::string expectedEntranceCode();
// The value of "entrance_code=" in an INI text; empty when there is none.
std::string entranceCodeFromSettingsText(const std::string &text);

// The factory exams (battery check, battery discharge, battery charging, music playback, Siri,
// location), which only a refurbishing line's service hands out.
const std::vector<int> &factoryExamCodes();

// The reply to one sign-in body (already decoded from its form). `expectedCode` empty: read it
// with expectedEntranceCode(). `factoryExams`: the rule's manual exams end with the factory exams.
nlohmann::json signInReply(const nlohmann::json &body, const std::string &expectedCode = {},
                           bool factoryExams = false);

// The handler for kPathExamStart.
Handler signInHandler(bool factoryExams = false);

} // namespace exam_service
