// USB device records with attach and removal, keyboard layout types, the SPI keyboard and the
// Thunderbolt IP interfaces.
#include "probes/serial_port_info.h"
#include "support/sensors_fixture.h"

TEST(KeyboardType, LayoutByAppleProductNumber)
{
    struct Case
    {
        quint32 vendor, product;
        int type;
    };
    // Only Apple's vendor number picks a layout by product number; the same 0x250 from another
    // vendor falls back to ANSI.
    for (const Case &c : {Case{0x5AC, 0x250, kKeyboardISO}, Case{0x5AC, 0x291, kKeyboardISO},
                          Case{0x5AC, 0x254, kKeyboardJIS}, Case{0x5AC, 0x292, kKeyboardJIS},
                          Case{0x5AC, 0x262, kKeyboardANSI}, Case{0x5AC, 0x290, kKeyboardANSI},
                          Case{0x5AC, 0x270, kKeyboardANSI}, Case{0x5AC, 0x27E, kKeyboardANSI},
                          Case{0x46D, 0x250, kKeyboardANSI}})
        EXPECT_EQ(keyboardTypeForProduct(c.vendor, c.product), c.type) << std::hex << c.vendor << "/" << c.product;
}

TEST(UsbRecords, TextsOfARegistryEntry)
{
    const QVariantMap device = usbDeviceRecord(
        "Apple Internal Keyboard / Trackpad",
        {{"idProduct", 0x27E}, {"idVendor", 0x5AC}, {"PortNum", 2}, {"Built-In", 1}, {"locationID", 0x14200000}});
    // IDs are written as lowercase hex with "0x", the port in decimal, and Built-In as YES or NO.
    EXPECT_EQ(device, QVariantMap({{"deviceName", "Apple Internal Keyboard / Trackpad"},
                                   {"productID", "0x27e"},
                                   {"vendorID", "0x5ac"},
                                   {"locationID", "0x14200000"},
                                   {"portNum", "2"},
                                   {"builtIn", "YES"}}));
    const QVariantMap controller = usbDeviceRecord("XHC1@14", {{"locationID", 0x14000000}});
    // Properties that are missing become "0x0", "0" and "NO".
    EXPECT_EQ(controller.value("productID"), "0x0");
    EXPECT_EQ(controller.value("vendorID"), "0x0");
    EXPECT_EQ(controller.value("portNum"), "0");
    EXPECT_EQ(controller.value("builtIn"), "NO");
    // Six bytes become upper-case hex pairs joined by colons; any other length gives an empty
    // text.
    EXPECT_EQ(macAddressText(QByteArray::fromHex("821f5ea04c01")), "82:1F:5E:A0:4C:01");
    EXPECT_EQ(macAddressText(QByteArray::fromHex("821f")), "");
}

using PortsOnMac = SensorsMac;

TEST_F(PortsOnMac, KeyboardTypeRecordsAppleProductNumbersOnly)
{
    EXPECT_EQ(GetSerialPortInfo::keyboardTypeForDevice(0x5AC, 0x254), kKeyboardJIS);
    // The product number is stored only for an Apple keyboard.
    EXPECT_EQ(delegate.KeyboardProductID(), 0x254);
    EXPECT_EQ(GetSerialPortInfo::keyboardTypeForDevice(0x46D, 0x250), kKeyboardANSI);
    EXPECT_EQ(delegate.KeyboardProductID(), 0x254); // another vendor leaves it unchanged
}

TEST_F(PortsOnMac, UsbDevicesPresentAttachedAndRemoved)
{
    GetSerialPortInfo watcher;
    // Controllers are matched first, then devices, which gives seven records and one notification
    // per pass.
    watcher.detectUSBwithMatchingDict(platform::Matching::ofClass("AppleUSBHostController"));
    watcher.detectUSBwithMatchingDict(platform::Matching::ofClass("IOUSBDevice"));
    const QVariantList present = delegate.USBdeviceArray();
    EXPECT_EQ(present.size(), 7); // the host controller and six devices
    EXPECT_TRUE(present.contains(QVariant(QVariantMap{{"deviceName", "Apple Internal Keyboard / Trackpad"},
                                                      {"productID", "0x27e"},
                                                      {"vendorID", "0x5ac"},
                                                      {"locationID", "0x14200000"},
                                                      {"portNum", "2"},
                                                      {"builtIn", "YES"}})));
    EXPECT_EQ(posted.count("USBdeviceUpdated"), 2);
    EXPECT_TRUE(logged("USBisAttached"));
    EXPECT_EQ(delegate.KeyboardProductID(), 0x27E);

    // Matching a device again adds no second record but still posts a notification.
    GetSerialPortInfo::USBdetectionCtoObjectC({platform::sim::entryById("usb-kbd")});
    EXPECT_EQ(delegate.USBdeviceArray().size(), 7); // matched again: no second record
    EXPECT_EQ(posted.count("USBdeviceUpdated"), 3);

    const platform::EntryId keyboard =
        platform::sim::attachUsbDevice({"Magic Keyboard", 0x5AC, 0x250, 3, false, platform::kNoEntry});
    // The attach notice is delivered through the event loop, so the record only appears after
    // processing events.
    processEvents();
    EXPECT_EQ(delegate.USBdeviceArray().size(), 8);
    EXPECT_EQ(delegate.USBdeviceArray().last().toMap().value("deviceName"), "Magic Keyboard");
    // Apple's product 0x250 is ISO, so the newly attached keyboard sets the type.
    EXPECT_EQ(delegate.KeyboardType(), kKeyboardISO);
    EXPECT_EQ(posted.count("USBdeviceUpdated"), 4);

    platform::sim::removeEntry(keyboard);
    processEvents();
    EXPECT_EQ(delegate.USBdeviceArray().size(), 8); // records of removed devices stay
}

TEST_F(PortsOnMac, SpiKeyboardDecidesTheTypeAndAFailedLookUpDoesNotEndTheProgram)
{
    GetSerialPortInfo watcher;
    // The SPI keyboard's product number decides the layout: 0x254 is JIS.
    platform::sim::setRegistryProperty(platform::sim::entryById("spi-kbd"), "idProduct", 0x254);
    watcher.getHSSPIControllerKeyboard();
    EXPECT_EQ(delegate.KeyboardType(), kKeyboardJIS);
    EXPECT_GE(watcher.serialPortArray().size(), 2); // the controller and its ancestors

    // The type is set to ISO by hand so the check below can show that a failed look-up leaves it
    // unchanged.
    delegate.setKeyboardType(kKeyboardISO);
    platform::sim::injectFailure("registry.match:AppleHSSPIController");
    watcher.getHSSPIControllerKeyboard();
    EXPECT_EQ(delegate.KeyboardType(), kKeyboardISO);
    EXPECT_TRUE(logged("Failed to find HSSPIControllerKeyboard"));
}

TEST_F(PortsOnMac, ThunderboltInterfacesWithLinkStatus)
{
    GetSerialPortInfo watcher;
    // An interface with no IOLinkStatus is listed as not connected.
    platform::sim::removeRegistryProperty(platform::sim::entryById("thunderbolt-ip-2"), "IOLinkStatus");
    watcher.monitorThunderboltConnection();
    const QVariantList records = delegate.ThunderboltdeviceArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toMap(), QVariantMap({{"interfaceType", "ThunderboltIP"},
                                               {"interfaceName", "en1"},
                                               {"connectStatus", "YES"},
                                               {"macAddress", "82:1F:5E:A0:4C:01"}}));
    EXPECT_EQ(records[1].toMap().value("interfaceName"), "en2");
    EXPECT_EQ(records[1].toMap().value("connectStatus"), "NO");
    EXPECT_EQ(posted.count("ThunderboltDeviceUpdated"), 1);

    platform::sim::setRegistryProperty(platform::sim::entryById("thunderbolt-ip-2"), "IOLinkStatus", 1);
    // The Thunderbolt records are cleared, as a screen refresh does, before scanning again.
    delegate.setThunderboltdeviceArray({}); // the Thunderbolt screen's refresh
    watcher.monitorThunderboltConnection();
    ASSERT_EQ(delegate.ThunderboltdeviceArray().size(), 2);
    EXPECT_EQ(delegate.ThunderboltdeviceArray()[1].toMap().value("connectStatus"), "NO");

    // Even when matching the interfaces fails, the notification is still posted.
    platform::sim::injectFailure("registry.match:IOEthernetInterface");
    GetSerialPortInfo::ThunderboltDetectionCtoObjectC();
    EXPECT_EQ(posted.count("ThunderboltDeviceUpdated"), 3); // posted whatever the scan found
}

TEST_F(PortsOnMac, ForceTouchTrackpad)
{
    EXPECT_TRUE(ForceTouchDetect::isForceTouchCapable());
    // The Mac mini profile has no Force Touch trackpad.
    use("macmini-m4");
    EXPECT_FALSE(ForceTouchDetect::isForceTouchCapable());
}
