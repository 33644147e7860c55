#pragma once
// Whether one of the Mac's SD card readers holds a card, asked of the I/O registry afresh each
// time. Three kinds of reader say so in their own way: a USB 3 card reader port by its
// "port-status" (2 or missing: no card), the slots below "AppleSDXC" by "Card Present" (the number
// 1: a card), the USB card reader's interface nub by its power state (2: a card). A query that
// fails is logged at level 3 and counts as no card.
#include <QString>
#include <QVariantList>

namespace SdCardProbe {

// A built-in USB device whose name holds "Card", in the port watcher's device records.
bool builtInCardDeviceListed(const QVariantList &usbDevices);

bool xhciCardReaderHoldsCard();
bool sdxcSlotHoldsCard();
bool usbCardReaderHoldsCard();

} // namespace SdCardProbe
