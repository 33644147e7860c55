#pragma once
// Questions about the machine's model, answered from its model identifier ("MacBookPro18,3",
// "Mac14,7"), its marketing name and the built-in tables of Apple-silicon models.
#include <QString>

#include <functional>
#include <optional>

class MacUtility
{
public:
    MacUtility() = default;

    // Marketing name of an identifier from the built-in table; nothing for other identifiers.
    static std::optional<QString> marketNameOfDeviceType(const QString &modelID);
    // Apple-silicon chip name ("M1 Pro") of an identifier; nothing for other identifiers.
    static std::optional<QString> appleSiliconNameOfDeviceType(const QString &modelID);

    // Whether the machine is a notebook. Reads the device information's current marketing name
    // when the identifier itself does not decide.
    static bool isMacBook(const QString &modelID);
    // Whether the machine is a desktop without a built-in display (Mac mini, Mac Studio, Mac Pro).
    static bool isComputerHost(const QString &modelID);

    // The same tests with the marketing name given (nothing = not known yet).
    static bool isMacBook(const QString &modelID, const std::function<std::optional<QString>()> &modelNameFromWeb);
    static bool isComputerHost(const QString &modelID,
                               const std::function<std::optional<QString>()> &modelNameFromWeb);

    // Where the two tests read the marketing name from: by default the application's
    // device-information object. Tests may set another source; an empty function restores it.
    using ModelNameSource = std::function<std::optional<QString>()>;
    static void setModelNameFromWebSource(ModelNameSource source);
    static std::optional<QString> currentModelNameFromWeb();

    static const QString &marketNameMacBookPro13In2020();
    static const QString &marketNameMacBookPro14In2021();
    static const QString &marketNameMacBookPro16In2021();
    static const QString &marketNameMacBookPro13In2022();
    static const QString &marketNameMacBookAir13In2020();
    static const QString &marketNameMacBookAir13In2022();
    static const QString &marketNameiMac24In2021();
    static const QString &marketNameMacMini2020();
    static const QString &marketNameMacStudio2022();
};
