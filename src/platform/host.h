#pragma once
// Facts of the host system, the signed-in user and the running application bundle.
#include <QStringList>
#include <QVersionNumber>

namespace platform {

class Host
{
public:
    virtual ~Host() = default;
    // The user's preferred languages, most preferred first (identifiers such as "zh-Hant-TW").
    virtual QStringList preferredLanguages() const = 0;
    // Operating-system version as major.minor.patch, and the process information's version text
    // ("Version 13.4.1 (Build 22F82)").
    virtual QVersionNumber osVersion() const = 0;
    virtual QString osVersionString() const = 0;
    virtual QString localizedHostName() const = 0; // the computer name
    virtual QString userShortName() const = 0;
    virtual QString userFullName() const = 0;
    virtual quint64 physicalMemoryBytes() const = 0;
    virtual QString localeIdentifier() const = 0;      // "en_US"
    virtual QString timeZoneIdentifier() const = 0;    // "Europe/Berlin"
    virtual QString timeZoneAbbreviation() const = 0;  // "CEST"
    virtual QString appearanceName() const = 0;        // "NSAppearanceNameAqua" or "...DarkAqua"
    // Whether the file manager has an iCloud identity token (the user is signed in to iCloud).
    virtual bool hasUbiquityIdentityToken() const = 0;

    // The running application bundle.
    virtual QString bundlePath() const = 0;       // "/Volumes/STICK/Tessiv.app"
    virtual QString bundleIdentifier() const = 0; // also the program's own defaults domain
    virtual QString bundleShortVersion() const = 0; // CFBundleShortVersionString
    virtual QString bundleVersion() const = 0;      // CFBundleVersion
    virtual QString executableName() const = 0;
};

Host &host();

// The operating system is at least major.minor.patch.
bool osVersionAtLeast(int major, int minor, int patch = 0);
// The current appearance is the dark one ("NSAppearanceNameDarkAqua").
bool isDarkAppearance();

// Whether the machine can be examined at all, checked once before the program starts; when not,
// `problem` says why. On the simulated Mac: whether its machine profile loads (the message names
// the file and the field, or lists the profiles when TESSIV_MACHINE names none).
bool machineIsReady(QString *problem);

// The program calls this once its main window is up. On the simulated Mac, with the setting
// TESSIV_CONTROL_PANEL=1, it opens the machine's control panel.
void applicationDidFinishLaunching();

} // namespace platform
