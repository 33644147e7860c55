/*
 * Turns a device name into the localised notice shown when this computer's camera or sound input,
 * standing in for the Mac's, is missing or cannot be opened, and builds the hidden label such a
 * notice goes in. Each public function passes its own pair of table keys to notice.
 */
#include "app/computer_device_notice.h"

#include "app/custom_util.h"

#include <QLabel>

namespace ComputerDeviceNotice {
namespace {

QString notice(const QString &deviceName, const char *missingKey, const char *cannotOpenKey)
{
    // An empty name picks the missing-device text. Any other name is filled by arg into the
    // lowest-numbered %n placeholder of the cannot-open text, e.g. "Camera 1".
    if (deviceName.isEmpty())
        return CustomUtil::langStr(QString::fromLatin1(missingKey));
    return CustomUtil::langStr(QString::fromLatin1(cannotOpenKey)).arg(deviceName);
}

} // namespace

QString camera(const QString &deviceName)
{
    return notice(deviceName, "LOCALIZE_EXAM_CAMERA_COMPUTER_NONE", "LOCALIZE_EXAM_CAMERA_COMPUTER_CANNOT_OPEN");
}

QString soundInput(const QString &deviceName)
{
    return notice(deviceName, "LOCALIZE_EXAM_SOUND_INPUT_COMPUTER_NONE",
                  "LOCALIZE_EXAM_SOUND_INPUT_COMPUTER_CANNOT_OPEN");
}

QString idPhotoCamera(const QString &deviceName)
{
    return notice(deviceName, "LOCALIZE_TRADEIN_COMPUTER_NO_CAMERA", "LOCALIZE_TRADEIN_COMPUTER_CAMERA_CANNOT_OPEN");
}

} // namespace ComputerDeviceNotice

QLabel *makeComputerDeviceNoticeLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("ComputerDeviceNotice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(16);
    label->setFont(font);
    // As tall as its text: the page's free room stays with the page's own content.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The caller shows the label once it sets a notice text.
    label->hide();
    return label;
}
