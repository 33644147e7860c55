#pragma once
// What the operator is told when an exam cannot judge the Mac because this computer's own device,
// standing in for the Mac's, is missing or cannot be opened. An empty device name means the
// device is missing; a name, that the device is there and cannot be opened.
#include <QString>

class QLabel;
class QWidget;

namespace ComputerDeviceNotice {

QString camera(const QString &deviceName);
QString soundInput(const QString &deviceName);
// The ID photo page's: the ID card cannot be photographed.
QString idPhotoCamera(const QString &deviceName);

} // namespace ComputerDeviceNotice

// The label a screen shows such a notice in: centred, wrapped, hidden until it has one.
QLabel *makeComputerDeviceNoticeLabel(QWidget *parent);
