#pragma once
// The display list: one display record per attached screen, built from the display report, the
// screen list and the registry's display connections. Safe to run on a background thread.
#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace GraphicsFacts {

struct DisplayListInput
{
    std::optional<QJsonArray> displays; // the first graphics processor's displays in the report
    bool appleSilicon = false;
    // The main screen's facts as the device information holds them (Intel records).
    int mainWidth = 0;
    int mainHeight = 0;
    int mainPPI = 0;
};

struct DisplayList
{
    QVariantList displayArray;
    QVariantList displayInfoArray;
    QVariantList scaleResolutionsArray;
    QVariantMap infoDict;
    double tempPPI = 0;
    double tempResolutionWidth = 0;
    double tempResolutionHeight = 0;
};

DisplayList collectDisplayList(const DisplayListInput &input);

} // namespace GraphicsFacts
