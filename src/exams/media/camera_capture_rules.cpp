/*
 * Pure decision functions for the camera exam: a capture preset chosen from machine facts, the
 * next step for a camera authorisation status, and the display name of a code format number. Apart
 * from constant tables that are built once on first use, no state is kept between calls.
 */
#include "exams/media/camera_capture_rules.h"

#include <algorithm>
#include <array>

namespace CameraCaptureRules {

CaptureForm captureForm(std::optional<int> produceYear, const QString &modelID, bool supports1280x720)
{
    static const std::array<QLatin1String, 3> smallModels{
        QLatin1String("MacBook8,1"), QLatin1String("MacBook9,1"), QLatin1String("MacBook10,1")};
    // A missing year becomes 0, which counts as before 2012: an empty year with a model such as
    // "MacBookPro11,1" still gets the fixed 640x480 form.
    const bool small = produceYear.value_or(0) < 2012
                       || std::find(smallModels.begin(), smallModels.end(), modelID) != smallModels.end();
    // Small machines take 640x480 with the fixed flag set, even when the camera supports 1280x720.
    if (small)
        return {platform::CapturePreset::vga640x480, true};
    // Every other machine takes 1280x720 only where the camera supports it; otherwise it takes
    // 640x480 without the fixed flag.
    return {supports1280x720 ? platform::CapturePreset::hd1280x720 : platform::CapturePreset::vga640x480,
            false};
}

AuthorizationStep authorizationStep(int status)
{
    // Each listed status returns its own log text, hint and next step; any status outside the four
    // listed ones fails at once with the error-text hint.
    switch (status) {
    case platform::cameraNotDetermined:
        return {QStringLiteral("AVAuthorizationStatusNotDetermined"), AuthorizationStep::hintUnchanged,
                AuthorizationStep::askForAccess};
    case platform::cameraRestricted:
        return {QStringLiteral("AVAuthorizationStatusRestricted"), AuthorizationStep::hintPermissionMessage,
                AuthorizationStep::askForAccess};
    case platform::cameraDenied:
        return {QStringLiteral("AVAuthorizationStatusDenied"), AuthorizationStep::hintPermissionMessage,
                AuthorizationStep::askForAccess};
    case platform::cameraAuthorized:
        // An authorised status gives an empty log line, so nothing is logged, and preparation runs
        // again.
        return {QString(), AuthorizationStep::hintUnchanged, AuthorizationStep::prepareAgain};
    default:
        return {QStringLiteral("AVAuthorizationStatus Unknown Error"), AuthorizationStep::hintErrorText,
                AuthorizationStep::failAtOnce};
    }
}

QString barcodeFormatToString(int format)
{
    static const std::array<const char *, 17> names{
        "Aztec", "CODABAR", "Code 39", "Code 93", "Code 128", "Data Matrix", "EAN-8", "EAN-13", "ITF",
        "Unknown", "PDF417", "QR Code", "RSS 14", "RSS Expanded", "UPCA", "UPCE", "UPC/EAN extension"};
    // The cast to unsigned turns a negative format into a huge index, so -1 fails the bound check
    // and reads "Unknown", just as 17 does; index 9 also names "Unknown".
    const auto index = unsigned(format);
    return QString::fromLatin1(index < names.size() ? names[index] : "Unknown");
}

} // namespace CameraCaptureRules
