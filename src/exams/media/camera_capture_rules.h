#pragma once
// The camera exam's decisions: which capture form a machine gets, what each camera authorisation
// status leads to, and the names of the code formats the live reader reports.
#include "platform/camera.h"

#include <QString>
#include <optional>

namespace CameraCaptureRules {

struct CaptureForm
{
    platform::CapturePreset preset = platform::CapturePreset::vga640x480;
    // Older machines and the 12-inch MacBook get frames of exactly 640 x 480.
    bool fixed640x480 = false;
};

// By the production year (a missing year counts as 0), the model identifier and whether the
// camera supports 1280x720: before 2012 and "MacBook8,1", "MacBook9,1", "MacBook10,1" take
// 640x480; every other machine takes 1280x720 where the camera has it.
CaptureForm captureForm(std::optional<int> produceYear, const QString &modelID, bool supports1280x720);

// What the preparation does when it got neither a device input nor an error.
struct AuthorizationStep
{
    enum Hint { hintUnchanged, hintPermissionMessage, hintErrorText };
    enum Then { askForAccess, prepareAgain, failAtOnce };
    QString logLine; // level 3; empty: none
    Hint hint = hintUnchanged;
    Then then = failAtOnce;
};
AuthorizationStep authorizationStep(int status);

// The name of a code format number 0 to 16; "Unknown" for any other.
QString barcodeFormatToString(int format);

} // namespace CameraCaptureRules
