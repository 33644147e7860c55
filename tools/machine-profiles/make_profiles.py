#!/usr/bin/env python3
"""Writes the machine profiles of the simulated Mac (resources/machines/*.json).

The profiles are generated because their registry trees and SMC key sets are large and share
their shapes (a USB bus, an NVMe or SATA disk with its driver and media, a battery, the SMC keys
of an Intel or an Apple-silicon controller). Run it from the repository root after a change and
commit its output:  python3 tools/machine-profiles/make_profiles.py
"""
import json
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "machines")



# What the simulated cameras film: the portrait of the OpenCV documentation package (opencv-doc)
# and a QR code made by ZXing-cpp's writer (camera/qr-code.png). They show the face at first.
CAMERA_FILM = {"authorization": "authorized", "supports1280x720": True, "frameRate": 30,
               "frames": {"face": "/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg",
                          "qr": "camera/qr-code.png"},
               "scene": "face"}

def data(raw):
    return {"data": raw.hex()}


def cstr(text):
    """A registry data value holding text with its terminating NUL, as IOKit stores names."""
    return data(text.encode() + b"\0")


def nul_joined(items):
    return data(b"".join(i.encode() + b"\0" for i in items))


class Tree:
    """Registry entries in the profile's list form: ids are texts, children follow their parent."""

    def __init__(self):
        self.entries = []
        self.ids = set()

    def add(self, id, cls, name, parent=None, props=None, **extra):
        assert id not in self.ids, id
        self.ids.add(id)
        e = {"id": id, "class": cls, "name": name}
        if parent:
            e["parent"] = parent
        e.update(extra)
        e["properties"] = props or {}
        self.entries.append(e)
        return id


# ---------------------------------------------------------------------------------------- SMC

def sp78(v):
    return struct.pack(">h", int(round(v * 256)))


def fpe2(v):
    return struct.pack(">H", int(v * 4))


def flt(v):
    return struct.pack("<f", v)  # Apple silicon keeps floats in host (little-endian) order


def ioft(v):
    return struct.pack("<Q", int(round(v * 65536)))  # unsigned 48.16 fixed point, host order


def ui(v, n):
    return v.to_bytes(n, "big")


def smc_keys(intel, fans, temps, extra_count, battery):
    """An ordered SMC key list. Temperatures named in `temps` get a load value (their reading at
    full CPU load); the rest stay where they are."""
    keys = {}

    def put(k, t, raw, **more):
        assert len(k) == 4, k
        keys[k] = dict({"key": k, "type": t, "bytes": raw.hex()}, **more)

    for k, (idle, load) in temps.items():
        if intel or k in ("TB0T", "TB1T", "TB2T"):
            put(k, "sp78", sp78(idle), load=load)
        else:
            put(k, "flt ", flt(idle), load=load)
    # one unnamed Apple-silicon style key and one negative sp78 reading
    put("Tc0a", "flt " if not intel else "sp78", flt(38.5) if not intel else sp78(38.5))
    put("TW0P", "sp78", b"\xff\x80")
    put("FNum", "ui8 ", ui(len(fans), 1))
    for i, (name, mn, mx, cur) in enumerate(fans):
        ident = b"\x00\x00\x00\x00" + name.encode() + b"\0" * (12 - len(name))
        put(f"F{i}ID", "{fds", ident)
        if intel:
            put(f"F{i}Ac", "fpe2", fpe2(cur), load=mx * 0.85)
            put(f"F{i}Mn", "fpe2", fpe2(mn))
            put(f"F{i}Mx", "fpe2", fpe2(mx))
            put(f"F{i}Sf", "fpe2", fpe2(0))
            put(f"F{i}Tg", "fpe2", fpe2(cur))
        else:
            put(f"F{i}Ac", "flt ", flt(cur), load=mx * 0.85)
            put(f"F{i}Mn", "flt ", flt(mn))
            put(f"F{i}Mx", "flt ", flt(mx))
            put(f"F{i}Tg", "flt ", flt(cur))
        put(f"F{i}Md", "ui8 ", ui(0, 1))
    if fans:
        put("FS! ", "ui16", ui(0, 2))
    put("ALV0", "{alv", bytes.fromhex("010fa0"))
    put("ALV1", "{alv", bytes.fromhex("010f20"))
    put("MSLD", "flag", b"\x00")
    put("MO_X", "si16", struct.pack(">h", -3))
    put("ACID", "ch8*", b"\x00" * 8)
    put("ACIN", "flag", b"\x01")
    put("CLWK", "ui16", ui(0x40, 2))
    put("LSOF", "flag", b"\x00")
    put("MSDW", "flag", b"\x00")
    put("MSDI", "ui8 ", ui(1, 1))
    put("KPPW", "flag", b"\x00")
    put("CH0B", "hex_", b"\x00")
    put("SBFE", "flag", b"\x00\x00")  # a two-byte flag
    put("MSSD", "si8 ", b"\xfb")
    if battery:
        put("BNum", "ui8 ", ui(1, 1))
        put("BATP", "flag", b"\x01")
        put("BSIn", "ui8 ", ui(0x47, 1))
        put("B0AC", "si16", struct.pack(">h", -1082))
        put("B0AV", "ui16", ui(12654, 2))
        put("B0CT", "ui16", ui(137, 2))
        put("B0FC", "ui16", ui(6284, 2))
        put("B0RM", "ui16", ui(4370, 2))
        put("B0TE", "ui16", ui(312, 2))
        put("B0TF", "ui16", ui(65535, 2))
        put("CHLC", "ui8 ", ui(1, 1))
    volt = ["VC0C", "VC1C", "VD0R", "VG0C", "VP0R", "VBAT", "VS0C", "VN0C", "VM0R", "VCAC", "VCSC"]
    for n, k in enumerate(volt):
        if intel:
            put(k, "sp78" if k != "VBAT" else "ui16",
                struct.pack(">H", 0x0D00 + n * 23) if k != "VBAT" else ui(12654, 2))
        else:
            put(k, "flt ", flt(0.85 + n * 0.31))
    curr = ["IC0C", "IC0R", "ID0R", "IG0C", "IPBR", "IBAC", "IM0R", "IN0C", "IO0R", "IW0R"]
    for n, k in enumerate(curr):
        if intel:
            put(k, "sp4b" if k == "ID0R" else "sp78", struct.pack(">H", 0x0180 + n * 37))
        else:
            put(k, "flt ", flt(0.4 + n * 0.27))
    power = ["PC0C", "PCPC", "PCPG", "PCPT", "PDTR", "PSTR", "PG0C", "PPBR", "PZ0E", "PZ1E"]
    for n, k in enumerate(power):
        put(k, "sp96" if intel else "flt ",
            struct.pack(">H", 0x0600 + n * 91) if intel else flt(2.5 + n * 1.3))
    if not intel:
        # Apple-silicon controllers keep energy counters and limits as "ioft" (unsigned 48.16
        # fixed point, eight bytes in host order) beside their "flt " readings.
        for n, k in enumerate(["PSTR", "PDTR", "PPBR", "PHPC", "PMVC", "PDBR"]):
            put(k, "flt ", flt(3.5 + n * 2.25))
        for n, k in enumerate(["EPCU", "EPGU", "EPSU", "EPDU", "B0CF", "B0PF", "CHCC", "CHCF"]):
            put(k, "ioft", ioft(1234.5 + n * 777.25))
    # The rest of a real controller's key space: lights, sensors, limits, states.
    prefixes = ["LS", "LK", "AU", "CR", "DP", "EP", "GP", "HD", "MS", "NT", "OS", "RP", "SM",
                "UP", "WK", "ZE", "QC", "RM", "SB", "SP"]
    kinds = ([("ui8 ", 1), ("ui16", 2), ("ui32", 4), ("flag", 1), ("si8 ", 1), ("si16", 2)] if intel else
             [("flt ", 4), ("ui8 ", 1), ("ioft", 8), ("ui32", 4), ("flag", 1), ("flt ", 4), ("ui16", 2),
              ("hex_", 1), ("si8 ", 1), ("ch8*", 8)])
    n = 0
    while n < extra_count:
        p = prefixes[n % len(prefixes)]
        k = p + "%X%s" % ((n // len(prefixes)) % 16, "abcdefghijklmnop"[(n // 320) % 16])
        if k in keys:
            n += 1
            extra_count += 1
            continue
        t, size = kinds[n % len(kinds)]
        if t == "flag":
            raw = bytes([n & 1])
        elif t == "flt ":
            raw = flt(((n * 37) % 1000) / 8.0)
        elif t == "ioft":
            raw = ioft(((n * 2654435761) & 0xFFFFF) / 16.0)
        elif t == "ch8*":
            raw = b"\x00" * size
        else:
            raw = ((n * 2654435761) & 0xFFFFFFFF).to_bytes(4, "big")[:size]
        put(k, t, raw)
        n += 1
    ordered = sorted(keys.values(), key=lambda e: e["key"].encode())
    count = len(ordered) + 1
    return [{"key": "#KEY", "type": "ui32", "bytes": ui(count, 4).hex()}] + ordered


INTEL_TEMPS = {
    "TA0P": (31.0, 33.0), "TA0V": (29.5, 31.0), "TB0T": (30.5, 34.0), "TB1T": (30.5, 33.5),
    "TB2T": (29.8, 33.0), "TC0P": (48.5, 88.0), "TC0D": (52.0, 94.0), "TC0E": (51.5, 93.0),
    "TC0F": (52.2, 94.5), "TC1C": (50.0, 92.0), "TC2C": (50.5, 92.5), "TC3C": (49.5, 91.0),
    "TC4C": (50.0, 92.0), "TC5C": (50.5, 91.5), "TC6C": (49.0, 90.5), "TCGC": (47.0, 80.0),
    "TCSA": (46.0, 78.0), "TCXC": (51.0, 94.0), "TG0D": (45.0, 70.0), "TG0P": (42.0, 65.0),
    "TG0T": (44.0, 68.0), "TH0A": (38.0, 44.0), "TH0B": (38.5, 45.0), "TH0F": (38.0, 44.5),
    "TH0V": (37.5, 44.0), "TI0P": (36.0, 40.0), "TM0P": (44.0, 62.0), "TPCD": (49.0, 75.0),
    "Th0H": (41.0, 66.0), "Th1H": (40.5, 65.0), "Ts0P": (30.0, 33.0), "Ts0S": (33.0, 37.0),
    "Ts1P": (29.0, 32.0), "Tm0P": (40.0, 55.0), "TL0P": (33.0, 36.0), "TN0P": (45.0, 63.0),
}
AS_TEMPS = {
    "TB0T": (30.0, 33.0), "TB1T": (29.9, 32.8), "TB2T": (29.5, 32.5), "TC0P": (40.0, 78.0),
    "Tp01": (42.1, 86.0), "Tp05": (39.8, 72.0), "Tp09": (42.6, 87.0), "Tp0D": (41.9, 85.5),
    "Tp0H": (42.0, 86.0), "Tp0P": (36.0, 48.0), "Tg05": (38.0, 60.0), "Tg0D": (37.5, 59.0),
    "Tm02": (35.0, 50.0), "Ts0P": (29.0, 31.0), "TH0x": (33.5, 40.0), "TaLP": (28.0, 30.0),
}


# ---------------------------------------------------------------------------------- registry

CLASSES = {
    # concrete classes of the profiles, with their superclass (the built-in table of the stand-in
    # knows the IOService families; these extend it)
    "AppleUSBXHCISPTLP": "AppleUSBXHCI", "AppleUSBXHCICNP": "AppleUSBXHCI",
    "AppleUSBXHCIPPT": "AppleUSBXHCI",
    "AppleT8103USBXHCI": "AppleUSBXHCI", "AppleT6000USBXHCI": "AppleUSBXHCI",
    "AppleT8112USBXHCI": "AppleUSBXHCI", "AppleT8132USBXHCI": "AppleUSBXHCI",
    "AppleANS2NVMeController": "IONVMeController", "AppleANS3NVMeController": "IONVMeController",
    "AppleAHCIDiskDriver": "IOService", "AppleAHCIPort": "IOService",
    "AppleLMUController": "IOService", "AppleHIDKeyboardEventDriverV2": "IOHIDEventDriver",
    "IOHIDEventDriver": "IOService",
    "BroadcomBluetoothHostController": "IOBluetoothHostController",
    "AppleConvergedIPCOLYBTControl": "IOBluetoothHostController",
    "AMDRadeonX4000_AMDBaffinGraphicsAccelerator": "IOAccelerator",
    "IntelAccelerator": "IOAccelerator", "AGXAcceleratorG13X": "IOAccelerator",
    "AGXAcceleratorG14G": "IOAccelerator", "AGXAcceleratorG16G": "IOAccelerator",
    "AirPort_BrcmNIC": "IOEthernetController", "AppleBCMWLANCore": "IOEthernetController",
    "AppleBCM5701Ethernet": "IOEthernetController",
    "IO80211Interface": "IOEthernetInterface",
}


def platform_expert(t, model, board, serial, uuid, intel):
    props = {
        "IOPlatformSerialNumber": serial,
        "IOPlatformUUID": uuid,
        "model": cstr(model),
        "board-id": cstr(board),
        "manufacturer": cstr("Apple Inc."),
        "product-name": cstr(model),
        "IOBusyInterest": "IOCommand is not serializable",
        "IOPlatformSystemSleepPolicy": data(b"SLPT\x01\x00\x00\x00"),
        "serial-number": data(serial.encode()[-3:] + b"\0" * 9 + serial.encode() + b"\0" * 8),
    }
    if not intel:
        props["compatible"] = nul_joined([board.lower(), model, "AppleARM"])
    t.add("pe", "IOPlatformExpertDevice", model if not intel else board, props=props,
          deviceTreePath="/")


def memory_node(t, dimms):
    t.add("memory", "IOService", "memory", "pe", {
        "dimm-speeds": nul_joined([d[0] for d in dimms]),
        "dimm-manufacturer": nul_joined([d[1] for d in dimms]),
        "dimm-part-number": nul_joined([d[2] for d in dimms]),
        "dimm-types": nul_joined([d[3] for d in dimms]),
        "slot-names": nul_joined([d[4] for d in dimms]),
        "reg": data(bytes(16)),
        "dimm-serial-number": nul_joined(["0x00000000"] * len(dimms)),
    }, deviceTreePath="/memory")


def smc_node(t, parent, intel):
    t.add("smc", "AppleSMC", "SMC" if intel else "AppleSMCKeysEndpoint", parent, {
        "IOClass": "AppleSMC", "IOUserClientClass": "AppleSMCClient",
        "IOProviderClass": "IOACPIPlatformDevice" if intel else "RTBuddyService",
    })


def usb_bus(t, parent, controller_class, name, location, devices):
    """A host controller and its devices. devices: (id, name, vendor, product, port, builtin,
    speed, serial)."""
    cid = t.add(f"usb-{name}", controller_class, name, parent, {
        "IOClass": controller_class, "locationID": location, "kUSBSleepPortCurrentLimit": 1500,
        "kUSBWakePortCurrentLimit": 1500, "UsbHostControllerSoftRetryPolicy": 0,
        "controller-statistics": {"kControllerStatIOCount": 48210, "kControllerStatPowerStateTime":
                                  {"kPowerStateOff": "0.0%", "kPowerStateOn": "100.0%"}},
    })
    for (did, dname, vendor, product, port, builtin, speed, serial) in devices:
        props = {
            "USB Product Name": dname, "idVendor": vendor, "idProduct": product,
            "locationID": location + (port << 20), "PortNum": port, "Device Speed": speed,
            "bcdDevice": 0x0100, "bDeviceClass": 0, "bNumConfigurations": 1,
            "USB Address": port + 1, "sessionID": 0x1D0F4C7E3A + port,
            "kUSBCurrentConfiguration": 1,
        }
        if builtin:
            props["Built-In"] = 1
        if serial:
            props["USB Serial Number"] = serial
            props["kUSBSerialNumberString"] = serial
        props["USB Vendor Name"] = "Apple Inc." if vendor == 0x5AC else "Generic"
        t.add(did, "IOUSBHostDevice", dname, cid, props)
    return cid


def nvme_disk(t, parent_id, controller_name, controller_class, model, serial, size, bsd, fw,
              smart_warning=0):
    cid = t.add(f"{bsd}-ctl", controller_class, controller_name, parent_id, {
        "IOClass": controller_class, "Physical Interconnect": "Apple Fabric",
        "Physical Interconnect Location": "Internal", "Controller Characteristics": {
            "Serial Number": serial, "Model Number": model, "Firmware Revision": fw}})
    dev = t.add(f"{bsd}-dev", "IONVMeBlockStorageDevice", "IONVMeBlockStorageDevice", cid, {
        "NVMe SMART Capable": True,
        "Device Characteristics": {"Product Name": model + " ", "Serial Number": "  " + serial,
                                   "Medium Type": "Solid State", "Product Revision Level": fw,
                                   "Vendor Name": ""},
        "Protocol Characteristics": {"Physical Interconnect": "PCI-Express",
                                     "Physical Interconnect Location": "Internal"},
        "IOCFPlugInTypes": {"AA0FA6F9-C2D6-457F-B10B-59A13253292F": "NVMeSMARTLib.plugin"},
    }, smart={"kind": "nvme", "bytes": smart_page(nvme_warning=smart_warning)})
    media_tree(t, dev, bsd, model, size)


def sata_disk(t, parent_id, model, serial, size, bsd, status=0):
    port = t.add(f"{bsd}-port", "AppleAHCIPort", "PRT0@0", parent_id, {"IOClass": "AppleAHCIPort"})
    drv = t.add(f"{bsd}-ctl", "AppleAHCIDiskDriver", "AppleAHCIDiskDriver", port,
                {"IOClass": "AppleAHCIDiskDriver"})
    dev = t.add(f"{bsd}-dev", "IOAHCIBlockStorageDevice", "IOAHCIBlockStorageDevice", drv, {
        "SMART Capable": True,
        "Device Characteristics": {"Product Name": model, "Serial Number": serial,
                                   "Medium Type": "Rotational", "Product Revision Level": "AQ08",
                                   "Rotational Rate": 5400},
        "Protocol Characteristics": {"Physical Interconnect": "SATA",
                                     "Physical Interconnect Location": "Internal"},
        "IOCFPlugInTypes": {"24514B7A-2804-11D6-8A02-003065704866": "ATASMARTLib.plugin"},
    }, smart={"kind": "ata", "bytes": smart_page(ata_status=status)})
    media_tree(t, dev, bsd, model, size)


def smart_page(nvme_warning=0, ata_status=0):
    page = bytearray(512)
    page[0] = nvme_warning
    page[1] = 0x3B  # composite temperature, kelvin low byte
    page[3] = 100   # available spare
    page[363] = ata_status
    return page.hex()


def media_tree(t, dev, bsd, model, size):
    drv = t.add(f"{bsd}-drv", "IOBlockStorageDriver", "IOBlockStorageDriver", dev, {
        "Statistics": {"Operations (Read)": 1834566, "Bytes (Read)": 61473808384,
                       "Operations (Write)": 1046611, "Bytes (Write)": 39734607872}})
    whole = t.add(f"{bsd}", "IOMedia", f"{model} Media", drv, {
        "BSD Name": bsd, "BSD Major": 1, "BSD Minor": int(bsd[4:]) * 16 if bsd[4:].isdigit() else 0,
        "Whole": True, "RAID": False, "Leaf": False, "Removable": False, "Ejectable": False,
        "Writable": True, "Preferred Block Size": 4096, "Size": size, "Content": "GUID_partition_scheme",
        "Content Hint": "", "Open": True,
        "IOMediaIcon": {"CFBundleIdentifier": "com.apple.iokit.IOStorageFamily",
                        "IOBundleResourceFile": "Internal.icns"},
    })
    t.add(f"{bsd}s1", "IOMedia", "EFI System Partition", whole, {
        "BSD Name": f"{bsd}s1", "Whole": False, "RAID": False, "Leaf": True, "Writable": True,
        "Preferred Block Size": 4096, "Size": 314572800,
        "Content": "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"})
    t.add(f"{bsd}s2", "IOMedia", "Container", whole, {
        "BSD Name": f"{bsd}s2", "Whole": False, "RAID": False, "Leaf": True, "Writable": True,
        "Preferred Block Size": 4096, "Size": size - 314572800,
        "Content": "7C3457EF-0000-11AA-AA11-00306543ECAC"})


def spi_keyboard(t, parent, product):
    ctl = t.add("spi", "AppleHSSPIController", "SPI1", parent, {
        "IOClass": "AppleHSSPIController", "IOProviderClass": "IOACPIPlatformDevice",
        "IOInterruptControllers": ["io-apic-0"]})
    t.add("spi-kbd", "AppleHSSPIHIDDriver", "Apple Internal Keyboard / Trackpad", ctl, {
        "idVendor": 0x5AC, "idProduct": product, "Transport": "SPI", "Built-In": True,
        "Product": "Apple Internal Keyboard / Trackpad", "Manufacturer": "Apple Inc.",
        "CountryCode": 0, "PrimaryUsagePage": 1, "PrimaryUsage": 6,
        "DefaultMultitouchProperties": {"ForceSupported": True, "ActuationSupported": True}})


def ethernet(t, parent, ctl_id, ctl_class, model, mac, link, bsd, location, unit):
    ctl = t.add(ctl_id, ctl_class, ctl_id, parent, {
        "IOMACAddress": data(bytes.fromhex(mac.replace(":", ""))), "IOLinkStatus": link,
        "IOMaxPacketSize": 1514, "IOLinkSpeed": 0 if link != 3 else 10000000000,
        **({"IOModel": model} if model else {}), "IOVendor": "Apple",
        **({"IOLocation": location} if model == "ThunderboltIP" else {})})
    t.add(f"{ctl_id}-if", "IOEthernetInterface" if ctl_class != "AirPort_BrcmNIC" and
          ctl_class != "AppleBCMWLANCore" else "IO80211Interface", bsd, ctl, {
              "BSD Name": bsd, "IOInterfaceName": bsd[:2], "IOInterfaceUnit": unit,
              "IOLocation": location, "IOMACAddress": data(bytes.fromhex(mac.replace(":", ""))),
              "IOPrimaryInterface": unit == 0, "IOBuiltin": True, "IOInterfaceType": 6,
              "IOMaxTransferUnit": 1500})


def battery(t, parent, serial, manufacture=None, batterydata_date=False, cycles=137,
            design=6669, maxcap=6284, cur=4370, charging=False, external=False, voltage=12654,
            amperage=-1082, name="bq20z451"):
    props = {
        "BatteryInstalled": True, "FullyCharged": False, "IsCharging": charging,
        "ExternalConnected": external, "ExternalChargeCapable": external,
        "DesignCycleCount9C": 1000, "BatterySerialNumber": serial, "Serial": serial,
        "DeviceName": name, "Manufacturer": "SMP", "Amperage": amperage,
        "InstantAmperage": amperage, "AppleRawCurrentCapacity": cur, "CurrentCapacity": 66,
        "AppleRawMaxCapacity": maxcap, "MaxCapacity": 100, "DesignCapacity": design,
        "NominalChargeCapacity": maxcap + 35, "Voltage": voltage, "CycleCount": cycles,
        "Temperature": 3012, "TimeRemaining": 242, "AvgTimeToEmpty": 242,
        "AvgTimeToFull": 65535, "PermanentFailureStatus": 0, "BatteryInvalidWakeSeconds": 30,
        "PostChargeWaitSeconds": 120, "PostDischargeWaitSeconds": 120, "AtCriticalLevel": False,
        "AdapterInfo": 0, "Location": 0, "LegacyBatteryInfo": {
            "Amperage": amperage, "Flags": 4, "Capacity": maxcap, "Current": cur,
            "Voltage": voltage, "Cycle Count": cycles},
        "UpdateTime": 1717513312,
    }
    if external:
        props["AdapterDetails"] = {"Watts": 96, "FamilyCode": -536854518, "AdapterID": 0,
                                   "Current": 4990, "Voltage": 20000, "Description": "pd charger",
                                   "IsWireless": False}
    if manufacture is not None:
        props["ManufactureDate"] = manufacture
    if batterydata_date:
        props["BatteryData"] = {"ManufactureDate": 0x3231323330343130,
                                "DesignCapacity": design, "CycleCount": cycles,
                                "StateOfCharge": 66, "Serial": serial}
        props["BatteryData"]["Voltage"] = voltage
    t.add("battery", "AppleSmartBattery", "AppleSmartBattery", parent, props)


def bluetooth(t, parent, cls, name, vendor, product, address, fw):
    t.add("bt", cls, name, parent, {
        "BluetoothVendorID": vendor, "BluetoothProductID": product, "FirmwareVersion": fw,
        "HCIControllerPowerIsOn": True, "ControllerSupportsLowEnergy": True,
        "BluetoothTransportConnected": True, "TransportType": "PCIe" if cls.startswith("AppleConv")
        else "UART", "BluetoothDeviceAddressData": data(bytes.fromhex(address.replace(":", ""))),
        "VendorIDSource": 1, "LMPVersion": 10, "HCIVersion": 10})


def pci_gpu(t, parent, id, model, vram=None, vendor=0x1002, device=0x67ef):
    props = {"model": cstr(model), "vendor-id": data(vendor.to_bytes(4, "little")),
             "device-id": data(device.to_bytes(4, "little")), "class-code": data(bytes.fromhex("00000300")),
             "IOName": "display", "name": cstr("display")}
    if vram is not None:
        props["VRAM,totalMB"] = vram
    return t.add(id, "IOPCIDevice", "GFX0" if vendor == 0x1002 else "IGPU", parent, props)


def accelerator(t, parent, id, cls, vram=None):
    props = {"IOClass": cls, "PerformanceStatistics": {"Device Utilization %": 3}}
    if vram is not None:
        props["VRAM,totalMB"] = vram
    t.add(id, cls, cls, parent, props)


def display_connect(t, parent, id, vendor, product, name, icon, hdmi, scales):
    info = {"DisplayVendorID": vendor, "DisplayProductID": product,
            "DisplayProductName": {"en_US": name}, "DisplaySerialNumber": 0,
            "display-icon": icon, "IODisplayIsHDMISink": 1 if hdmi else 0,
            "scale-resolutions": [data(struct.pack(">IIII", w, h, 1, 0x200000)) for (w, h) in scales]}
    fb = t.add(f"{id}-fb", "AppleIntelFramebuffer", f"AppleIntelFramebuffer@{id[-1]}", parent,
               {"IOFBCurrentPixelCount": 0})
    t.add(id, "IODisplayConnect", "display0", fb, {"IODisplayAttributes": {"IODisplayEDID": ""},
                                                    **info})


def clcd2(t, parent, id, name):
    t.add(id, "AppleCLCD2", name, parent, {
        "IOClass": "AppleCLCD2", "DisplayAttributes": {"ProductAttributes": {
            "ManufacturerID": "APP", "ProductName": "Color LCD"}},
        "IOMFBBrightnessLevel": 4653056, "external": False})


def card_reader(t, parent, kind):
    """The SD card slot's reader, without a card: a USB 3 card reader port ("port-status" 2), the
    SDXC controller with its slot ("Card Present" 0), or the USB card reader's interface nub
    (power state 1; 2 while a card is in)."""
    if kind == "xhci":
        t.add("sd-reader", "AppleUSB30XHCICardReaderPort", "SD Card Reader@14300000", parent,
              {"port-status": 2, "UsbCPortNumber": 3, "port-type": 2})
    elif kind == "sdxc":
        t.add("sdxc", "AppleSDXC", "sdxc@0", parent, {"IOClass": "AppleSDXC"})
        t.add("sd-reader", "AppleSDXCSlot", "AppleSDXCSlot", "sdxc", {"Card Present": 0})
    else:
        t.add("sd-reader", "com_apple_driver_AppleUSBCardReaderInterfaceNub",
              "AppleUSBCardReaderInterfaceNub", parent,
              {"IOPowerManagement": {"CurrentPowerState": 1, "DesiredPowerState": 1,
                                     "MaxPowerState": 2}})


def hid_device(t, parent, id, product, usage_page, usage, extra=None):
    props = {"Product": product, "PrimaryUsagePage": usage_page, "PrimaryUsage": usage,
             "Manufacturer": "Apple Inc.", "Transport": "SPU" if usage_page == 0xFF00 else "USB"}
    props.update(extra or {})
    t.add(id, "IOHIDDevice", product, parent, props)



def keyboard_driver(t, parent, level=None):
    """The keyboard event driver, an Intel reader of the keyboard backlight beside the ambient-light
    controller (lmu): its "KeyboardBacklightBrightness" (a number follows the level; "" or None:
    the property is empty or absent)."""
    props = {} if level is None else {"KeyboardBacklightBrightness": level}
    t.add("kbd-driver", "AppleHIDKeyboardEventDriverV2", "AppleHIDKeyboardEventDriverV2", parent, props)


# ------------------------------------------------------------------------------------ profiles

def commands(name, nvme=True, disks=("disk0",), airport=True, sata=False, chunk=0):
    """The recorded tool outputs. `chunk`: the tools print each output in pieces of that many
    bytes, as a real pipe delivers a long report in several reads."""
    out = f"outputs/{name}/"
    c = [
        {"argv": ["system_profiler", "SPHardwareDataType"],
         "stdoutFile": out + "SPHardwareDataType.txt", "exit": 0},
        {"argv": ["system_profiler", "-json", "SPDisplaysDataType"],
         "stdoutFile": out + "SPDisplaysDataType.json", "exit": 0},
        {"argv": ["system_profiler", "-json", "SPBluetoothDataType"],
         "stdoutFile": out + "SPBluetoothDataType.json", "exit": 0},
        {"argv": ["system_profiler", "SPNVMeDataType"],
         "stdoutFile": out + "SPNVMeDataType.txt", "exit": 0},
    ]
    for d in disks:
        c.append({"argv": ["diskutil", "info", f"/dev/{d}"],
                  "stdoutFile": out + f"diskutil-info-{d}.txt", "exit": 0})
    if sata:
        c.append({"argv": ["system_profiler", "SPSerialATADataType"],
                  "stdoutFile": out + "SPSerialATADataType.txt", "exit": 0})
    if airport:
        c.append({"argv": ["system_profiler", "SPAirPortDataType"],
                  "stdoutFile": out + "SPAirPortDataType.txt", "exit": 0})
    if chunk:
        for command in c:
            command["chunk"] = chunk
    return c


def base(name, description, model, serial, uuid, osv, build, host, user, full, mem, lang, tz,
         bundle_path):
    return {
        "name": name, "description": description, "model": model,
        "serialNumber": serial, "uuid": uuid,
        "host": {"osVersion": osv, "osVersionString": f"Version {'.'.join(map(str, osv))} (Build {build})",
                 "localizedName": host, "userShortName": user, "userFullName": full,
                 "physicalMemoryBytes": mem, "localeIdentifier": lang[1], "preferredLanguages": [lang[0]] + list(lang[2:]),
                 "timeZone": tz[0], "timeZoneAbbreviation": tz[1], "ubiquityIdentityToken": True,
                 "appearance": "light"},
        "bundle": {"path": bundle_path, "identifier": "com.zemlor.tessiv", "shortVersion": "3.2.1",
                   "version": "321", "executableName": "Tessiv"},
    }


def sysctl_intel(model, brand, freq, cores, mem, build, l3, boot, osrelease, threads):
    """`threads`: hardware threads (twice the cores with Hyper-Threading); `osrelease`: the Darwin
    release of the machine's macOS version."""
    return {"kern.osversion": build, "kern.ostype": "Darwin", "kern.osrelease": osrelease,
            "kern.hostname": "", "kern.boottime": boot, "hw.model": model,
            "machdep.cpu.brand_string": brand, "machdep.cpu.vendor": "GenuineIntel",
            "machdep.cpu.core_count": cores, "machdep.cpu.thread_count": threads,
            "hw.cpufrequency": freq, "hw.cpufrequency_max": freq, "hw.physicalcpu": cores,
            "hw.logicalcpu": threads, "hw.ncpu": threads, "hw.pagesize": 4096,
            "hw.memsize": mem, "hw.l1dcachesize": 32768, "hw.l1icachesize": 32768,
            "hw.l2cachesize": 262144, "hw.l3cachesize": l3, "hw.tbfrequency": 1000000000,
            "hw.cachelinesize": 64, "hw.byteorder": 1234, "hw.optional.arm64": 0}


def sysctl_as(model, brand, cores, performance, mem, build, boot, l2, osrelease):
    """`performance`: the performance cores among `cores`; the rest are efficiency cores."""
    return {"kern.osversion": build, "kern.ostype": "Darwin", "kern.osrelease": osrelease,
            "kern.boottime": boot, "hw.model": model, "machdep.cpu.brand_string": brand,
            "machdep.cpu.core_count": cores, "hw.physicalcpu": cores, "hw.logicalcpu": cores,
            "hw.ncpu": cores, "hw.pagesize": 16384, "hw.memsize": mem, "hw.l1dcachesize": 65536,
            "hw.l1icachesize": 131072, "hw.l2cachesize": l2, "hw.tbfrequency": 24000000,
            "hw.cachelinesize": 128, "hw.byteorder": 1234, "hw.optional.arm64": 1,
            "hw.perflevel0.physicalcpu": performance, "hw.perflevel1.physicalcpu": cores - performance}


def on_battery(time_remaining, percent):
    """The power source of a notebook running from its battery."""
    return {"timeRemaining": time_remaining, "externalAdapter": None,
            "description": {"Is Charging": False, "Power Source State": "Battery Power",
                            "Current Capacity": percent, "Max Capacity": 100,
                            "Type": "InternalBattery", "Name": "InternalBattery-0",
                            "Is Present": True}}


def defaults(touchbar):
    d = {"com.apple.keyboard.fnState": {"com.apple.keyboard.fnState": False},
         "com.apple.AppleMultitouchTrackpad": {"TrackpadCornerSecondaryClick": 0,
                                               "Clicking": True, "FirstClickThreshold": 1}}
    if touchbar:
        d["com.apple.controlstrip"] = {
            "MiniCustomized": ["com.apple.system.brightness", "com.apple.system.volume",
                               "com.apple.system.mute", "com.apple.system.siri"],
            "FullCustomized": ["com.apple.system.group.brightness", "com.apple.system.mission-control",
                               "com.apple.system.launchpad", "com.apple.system.group.keyboard-brightness",
                               "com.apple.system.group.media", "com.apple.system.group.volume",
                               "com.apple.system.siri"]}
    return d


def audio(device, microphone=True, noise=0.0003):
    """The built-in output device (its id, on the speakers, unmuted at half volume), two speakers
    with a slight distortion of their own and, where the Mac has one, the built-in microphone in a
    quiet room (noise as an RMS fraction of full scale)."""
    speaker = {"working": True, "gain": 1.0, "harmonic2": 0.002, "harmonic3": 0.001}
    section = {"outputDevice": device, "dataSource": "ispk", "muted": False, "volume": 0.5,
               "speakers": {"left": dict(speaker), "right": dict(speaker)}, "roomNoise": noise}
    if microphone:
        section["microphone"] = {"working": True, "gain": 1.0}
    return section


def lmu(t, parent):
    """The ambient-light controller of an Intel Mac: its user client reads the light sensor and
    the keyboard backlight's level."""
    t.add("lmu", "AppleLMUController", "AppleLMUController", parent, {"IOClass": "AppleLMUController"})


def bt_device(name, address, connected=False, seconds=None):
    d = {"address": address}
    if name is not None:
        d["name"] = name
    if seconds is not None:
        d["seconds"] = seconds
    else:
        d["connected"] = connected
    return d


# Where the machines stand, with what reverse geocoding finds there.
PLACES_BERLIN = [
    {"latitude": 52.520008, "longitude": 13.404954, "placemark": {
        "isoCountryCode": "DE", "country": "Deutschland", "postalCode": "10178",
        "administrativeArea": "Berlin", "locality": "Berlin", "subLocality": "Mitte",
        "name": "Alexanderplatz 1", "thoroughfare": "Alexanderplatz", "subThoroughfare": "1"}},
    {"latitude": 52.507301, "longitude": 13.390430, "placemark": {
        "isoCountryCode": "DE", "country": "Deutschland", "postalCode": "10969",
        "administrativeArea": "Berlin", "locality": "Berlin", "subLocality": "Kreuzberg",
        "thoroughfare": "Friedrichstraße", "subThoroughfare": "43"}},
    {"latitude": 52.0, "longitude": 13.0, "geocoderError":
        "The operation couldn’t be completed. (kCLErrorDomain error 2.)"},
]
PLACES_TAIPEI = [
    {"latitude": 25.033964, "longitude": 121.564468, "placemark": {
        "isoCountryCode": "TW", "country": "台灣", "postalCode": "110",
        "administrativeArea": "臺北市", "locality": "信義區", "name": "台北101",
        "thoroughfare": "信義路五段", "subThoroughfare": "7號"}},
]
PLACES_SHANGHAI = [
    {"latitude": 31.239689, "longitude": 121.499755, "placemark": {
        "isoCountryCode": "CN", "country": "中国", "administrativeArea": "上海市",
        "locality": "上海市", "subLocality": "浦东新区", "thoroughfare": "世纪大道",
        "subThoroughfare": "1号"}},
]


def mbp15():
    name = "mbp15-intel-touchbar"
    p = base(name, "MacBook Pro (15-inch, 2018), Intel Core i7, Radeon Pro 555X, Touch Bar, Touch ID",
             "MacBookPro15,1", "C02X1234JG5J", "8F3D1C2A-5B7E-4F60-9A1D-2E4C6B8A0F13", [13, 4, 1],
             "22F82", "Lena's MacBook Pro", "lena", "Lena Vogt", 17179869184,
             ("en-US", "en_US", "zh-Hant-TW"), ("Europe/Berlin", "CEST"), "/Volumes/STICK/Tessiv.app")
    p["sysctl"] = sysctl_intel("MacBookPro15,1", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz",
                               2600000000, 6, 17179869184, "22F82", 9437184, 1717484000, "22.5.0", 12)
    t = Tree()
    platform_expert(t, "MacBookPro15,1", "Mac-937A206F2EE63C01", "C02X1234JG5J",
                    p["uuid"], True)
    memory_node(t, [("2400 MHz", "0x80CE", "K4EBE304EB-EGCF", "LPDDR3", "BANK 0/ChannelA-DIMM0"),
                    ("2400 MHz", "0x80CE", "K4EBE304EB-EGCF", "LPDDR3", "BANK 1/ChannelB-DIMM0")])
    t.add("acpi", "AppleACPIPlatformExpert", "AppleACPIPlatformExpert", "pe", {})
    t.add("pci0", "AppleACPIPCI", "PCI0@0", "acpi", {})
    smc_node(t, "acpi", True)
    gfx = pci_gpu(t, "pci0", "gfx0", "Radeon Pro 555X", 4096)
    accelerator(t, gfx, "amd-accel", "AMDRadeonX4000_AMDBaffinGraphicsAccelerator", 4096)
    igpu = pci_gpu(t, "pci0", "igpu", "Intel UHD Graphics 630", None, 0x8086, 0x3e9b)
    accelerator(t, igpu, "intel-accel", "IntelAccelerator", 1536)
    display_connect(t, igpu, "dc0", 1552, 41007, "Color LCD", 3179, False,
                    [(2880, 1800), (1440, 900), (3360, 2100), (1680, 1050), (1920, 1200)])
    usb_bus(t, "pci0", "AppleUSBXHCICNP", "XHC1@14", 0x14000000, [
        ("usb-t2", "Apple T2 Controller", 0x5AC, 0x8233, 3, True, 2, None),
        ("usb-tbd", "Touch Bar Display", 0x5AC, 0x8302, 4, True, 2, None),
        ("usb-als", "Ambient Light Sensor", 0x5AC, 0x8262, 5, True, 1, None),
        ("usb-cam", "FaceTime HD Camera (Built-in)", 0x5AC, 0x8514, 6, True, 2, None),
        ("usb-kbd", "Apple Internal Keyboard / Trackpad", 0x5AC, 0x27E, 2, True, 2, None),
        ("usb-stick", "Cruzer Blade", 0x0781, 0x5567, 1, False, 2, "4C530001230507110421"),
    ])
    spi_keyboard(t, "acpi", 0x27E)
    ethernet(t, "pci0", "ARPT", "AirPort_BrcmNIC", None, "8c:85:90:1a:2b:3c", 3, "en0",
             "", 0)
    ethernet(t, "pci0", "thunderbolt-ip-1", "AppleThunderboltIPPort", "ThunderboltIP",
             "82:1f:5e:a0:4c:01", 3, "en1", "1", 1)
    ethernet(t, "pci0", "thunderbolt-ip-2", "AppleThunderboltIPPort", "ThunderboltIP",
             "82:1f:5e:a0:4c:00", 1, "en2", "2", 2)
    nvme_disk(t, "pci0", "AppleANS2Controller", "AppleANS2NVMeController", "APPLE SSD AP0512M",
              "C02817300ABJ1K7AB", 500277790720, "disk0", "1161.100")
    battery(t, "acpi", "D865033Y2CXF9CPAW", manufacture=18604, cycles=137)
    lmu(t, "acpi")
    bluetooth(t, "acpi", "BroadcomBluetoothHostController", "BroadcomBluetoothHostController",
              0x4C, 0x8294, "8c:85:90:1a:2b:3d", "v96 c4405")
    hid_device(t, "acpi", "hid-kbd", "Apple Internal Keyboard / Trackpad", 1, 6,
               {"DefaultMultitouchProperties": {"ForceSupported": True}})
    keyboard_driver(t, "hid-kbd", 40)
    p["registry"] = t.entries
    p["classes"] = CLASSES
    p["smc"] = {"present": True, "keys": smc_keys(True, [("Left", 2160, 5927, 2162),
                                                         ("Right", 2000, 5489, 2001)],
                                                  INTEL_TEMPS, 250, True)}
    p["hidTemperatureSensors"] = []
    p["screens"] = [{"displayID": 69733382, "isMain": True, "isBuiltin": True, "backingScale": 2.0,
                     "pointsSize": [1440, 900], "modePixelSize": [2880, 1800],
                     "physicalMM": [331, 207], "vendorNumber": 1552, "modelNumber": 41007,
                     "brightness": 0.75}]
    p["volumes"] = [
        {"url": "file:///", "hidden": False, "availableBytes": 212477591552, "totalBytes": 499963174912,
         "description": {"DADeviceProtocol": "PCI-Express", "DAMediaBSDName": "disk1s1",
                         "DAVolumeName": "Macintosh HD", "DADeviceInternal": True}},
        {"url": "file:///Volumes/STICK/", "hidden": False, "availableBytes": 12063309824,
         "totalBytes": 15376318464,
         "description": {"DADeviceProtocol": "USB", "DAMediaBSDName": "disk2s1",
                         "DAVolumeName": "STICK", "DADeviceInternal": False,
                         "DADeviceModel": "Cruzer Blade", "DADeviceVendor": "SanDisk"}},
    ]
    p["powerSource"] = on_battery(14520.0, 66)
    p["wifi"] = {"interfaceName": "en0", "powerOn": True, "ssid": "Werkstatt",
                 "hardwareAddress": "8c:85:90:1a:2b:3c", "rssi": -54, "transmitRate": 866.0,
                 "transmitPower": 1496}
    p["camera"] = {"uniqueID": "0x8020000005ac8514", "localizedName": "FaceTime HD Camera",
                   "modelID": "FaceTime HD Camera VendorID_0x05AC ProductID_0x8514", **CAMERA_FILM}
    p["audio"] = audio(73)
    p["biometrics"] = {"canEvaluateOwnerAuthentication": True, "errorCode": 0, "touchID": True}
    p["bluetooth"] = {"powerOn": True, "address": "8c-85-90-1a-2b-3d",
                      "paired": [bt_device("Jürgen’s AirPods Pro", "ac-1d-06-2b-5e-11", True),
                                 bt_device("Magic Mouse", "04-4b-ed-7a-90-3c", True),
                                 bt_device("小明的 iPhone", "f4-0f-24-11-8c-52"),
                                 bt_device("Bose QC35 II – Büro", "2c-41-a1-5d-07-e9")],
                      "inRange": [bt_device("Magic Trackpad", "04-4b-ed-12-34-56", seconds=3),
                                  bt_device(None, "d0-03-4b-65-43-21", seconds=6)]}
    p["ambientLight"] = {"lightSensorRaw": 400000}
    p["location"] = {"authorization": "authorizedAlways", "places": PLACES_BERLIN}
    p["defaults"] = defaults(True)
    p["features"] = {"touchBar": True, "forceTouch": True, "keyboard": "ANSI"}
    p["keyboardBacklight"] = {"level": 40, "max": 100, "step": 10}
    p["commands"] = commands(name)
    p["failures"] = {}
    return p


def mbp18():
    name = "mbp18-apple-silicon"
    p = base(name, "MacBook Pro (14-inch, 2021), Apple M1 Pro, Touch ID, no Touch Bar, two fans",
             "MacBookPro18,3", "FVFGJ2K4Q6L4", "1C7A4E92-3B5D-5F08-B2A6-9D0E4F1C7B35", [14, 4, 1],
             "23E224", "Minh's MacBook Pro", "minh", "Nguyen Van Minh", 17179869184,
             ("vi-VN", "vi_VN", "en-US"), ("Asia/Ho_Chi_Minh", "ICT"), "/Applications/Tessiv.app")
    p["sysctl"] = sysctl_as("MacBookPro18,3", "Apple M1 Pro", 10, 8, 17179869184, "23E224",
                            1717490000, 4194304, "23.4.0")
    t = Tree()
    platform_expert(t, "MacBookPro18,3", "J314sAP", "FVFGJ2K4Q6L4", p["uuid"], False)
    t.add("arm-io", "AppleT600xIO", "arm-io@10F00000", "pe", {})
    smc_node(t, "arm-io", False)
    t.add("agx", "AGXAcceleratorG13X", "AGXAcceleratorG13X", "arm-io",
          {"model": "Apple M1 Pro", "gpu-core-count": 16, "IOClass": "AGXAcceleratorG13X"})
    clcd2(t, "arm-io", "disp0", "disp0@0")
    clcd2(t, "arm-io", "dispext0", "dispext0@0")
    usb_bus(t, "arm-io", "AppleT6000USBXHCI", "usb-drd0@2280000", 0x01000000, [
        ("usb-hub", "USB3.1 Hub", 0x2109, 0x0817, 1, False, 3, None),
        ("usb-kbd", "Magic Keyboard with Touch ID", 0x5AC, 0x029C, 2, False, 1, "F0T1234567A"),
    ])
    usb_bus(t, "arm-io", "AppleT6000USBXHCI", "usb-drd1@2280000", 0x02000000, [])
    spi_keyboard(t, "arm-io", 0x0341)
    ethernet(t, "arm-io", "wlan", "AppleBCMWLANCore", None, "a4:83:e7:11:22:33", 3, "en0", "", 0)
    ethernet(t, "arm-io", "thunderbolt-ip-1", "AppleThunderboltIPPort", "ThunderboltIP",
             "36:6b:4f:90:12:01", 1, "en1", "1", 1)
    nvme_disk(t, "arm-io", "AppleANS3NVMeController", "AppleANS3NVMeController",
              "APPLE SSD AP0512R", "0ba01a2b3c4d5e6f", 500277790720, "disk0", "387.100.")
    card_reader(t, "arm-io", "sdxc")
    battery(t, "arm-io", "F8Y1357000LQ1H3AA", manufacture=None, batterydata_date=True,
            cycles=212, design=6075, maxcap=5421, cur=3310, name="bq40z651")
    bluetooth(t, "arm-io", "AppleConvergedIPCOLYBTControl", "bluetooth",
              0x4C, 0x4A0, "a4:83:e7:11:22:34", "19.5.519.4147")
    for i, (product) in enumerate(["PMU tdie1", "PMU tdie2", "PMU tdie3", "PMU tdev1",
                                   "SOC MTR Temp Sensor0", "gas gauge battery"]):
        hid_device(t, "arm-io", f"hid-temp-{i}", product, 0xFF00, 5)
    p["registry"] = t.entries
    p["classes"] = CLASSES
    p["smc"] = {"present": True, "keys": smc_keys(False, [("Left", 1200, 5779, 0),
                                                          ("Right", 1200, 6241, 0)],
                                                  AS_TEMPS, 1380, True)}
    p["hidTemperatureSensors"] = [
        {"product": "PMU tdie1", "celsius": 45.3, "load": 92.0},
        {"product": "PMU tdie2", "celsius": 44.8, "load": 91.0},
        {"product": "PMU tdie3", "celsius": 45.9, "load": 93.5},
        {"product": "PMU tdev1", "celsius": 36.2, "load": 44.0},
        {"product": "SOC MTR Temp Sensor0", "celsius": 43.7, "load": 88.0},
        {"product": "gas gauge battery", "celsius": 30.1, "load": 33.0}]
    # The built-in panel (3024 x 1964) runs the scaled "More Space" mode; an iPad beside it is a
    # second display through Sidecar, a virtual display without a physical size.
    p["screens"] = [{"displayID": 1, "isMain": True, "isBuiltin": True, "backingScale": 2.0,
                     "pointsSize": [1728, 1117], "modePixelSize": [3456, 2234],
                     "physicalMM": [302, 196], "vendorNumber": 1552, "modelNumber": 41216,
                     "brightness": 0.6},
                    {"displayID": 3, "isMain": False, "isBuiltin": False, "backingScale": 2.0,
                     "pointsSize": [1180, 820], "modePixelSize": [2360, 1640],
                     "physicalMM": [0, 0], "vendorNumber": 1552, "modelNumber": 41004,
                     "brightness": None, "virtual": True}]
    p["volumes"] = [
        {"url": "file:///", "hidden": False, "availableBytes": 318722764800, "totalBytes": 494384795648,
         "description": {"DADeviceProtocol": "Apple Fabric", "DAMediaBSDName": "disk3s1s1",
                         "DAVolumeName": "Macintosh HD", "DADeviceInternal": True}}]
    p["powerSource"] = {"timeRemaining": -2.0, "externalAdapter": {
        "Watts": 96, "Current": 4990, "Voltage": 20000, "Description": "pd charger",
        "Manufacturer": "Apple Inc.", "Name": "96W USB-C Power Adapter", "IsWireless": False},
        "description": {"Is Charging": True, "Power Source State": "AC Power",
                        "Current Capacity": 61, "Max Capacity": 100, "Type": "InternalBattery",
                        "Name": "InternalBattery-0", "Is Present": True}}
    p["wifi"] = {"interfaceName": "en0", "powerOn": True, "ssid": "Cua Hang 2",
                 "hardwareAddress": "a4:83:e7:11:22:33", "rssi": -61, "transmitRate": 1200.0,
                 "transmitPower": 1496}
    p["camera"] = {"uniqueID": "47B4B64B70674B9CAD2BAE273A71F4B5", "localizedName": "FaceTime HD Camera",
                   "modelID": "FaceTime HD Camera", **CAMERA_FILM}
    p["audio"] = audio(91)
    p["biometrics"] = {"canEvaluateOwnerAuthentication": True, "errorCode": 0, "touchID": True}
    p["bluetooth"] = {"powerOn": True, "address": "a4-83-e7-11-22-34",
                      "paired": [bt_device("Magic Keyboard with Touch ID", "f0-b3-ec-21-6a-0d", True),
                                 bt_device("Tai nghe của Minh", "9c-fc-28-0b-44-a6")],
                      "inRange": [bt_device("Tai nghe của Minh", "9c-fc-28-0b-44-a6", seconds=4)]}
    p["location"] = {"authorization": "authorizedAlways", "places": PLACES_TAIPEI}
    p["defaults"] = defaults(False)
    p["features"] = {"touchBar": False, "forceTouch": True, "keyboard": "ISO"}
    p["keyboardBacklight"] = {"level": 40, "max": 100, "step": 10}
    p["displayServices"] = {"properties": {"AggregatedLux": 212.5}}
    p["commands"] = commands(name)
    p["failures"] = {}
    return p


def mba_m2():
    name = "mba-m2"
    p = base(name, "MacBook Air (M2, 2022), Apple M2, no fan", "Mac14,2", "L2D7XQ9KJ1",
             "6E20B0A4-91C3-5D7E-8F14-3A5B7C9D1E22", [13, 6, 7], "22H417", "MacBook Air",
             "hoa", "Tran Thi Hoa", 8589934592, ("zh-Hans-CN", "zh_CN", "en-US"),
             ("Asia/Shanghai", "CST"), "/Volumes/TESSIV/Tessiv.app")
    p["sysctl"] = sysctl_as("Mac14,2", "Apple M2", 8, 4, 8589934592, "22H417", 1717300000, 4194304,
                            "22.6.0")
    t = Tree()
    platform_expert(t, "Mac14,2", "J413AP", "L2D7XQ9KJ1", p["uuid"], False)
    t.add("arm-io", "AppleT811xIO", "arm-io@10F00000", "pe", {})
    smc_node(t, "arm-io", False)
    t.add("agx", "AGXAcceleratorG14G", "AGXAcceleratorG14G", "arm-io",
          {"model": "Apple M2", "gpu-core-count": 8, "IOClass": "AGXAcceleratorG14G"})
    clcd2(t, "arm-io", "disp0", "disp0@0")
    usb_bus(t, "arm-io", "AppleT8112USBXHCI", "usb-drd0@2280000", 0x01000000, [
        ("usb-stick", "USB DISK 3.0", 0x13FE, 0x6300, 1, False, 3, "0701517CF0D2A950")])
    spi_keyboard(t, "arm-io", 0x0342)
    ethernet(t, "arm-io", "wlan", "AppleBCMWLANCore", None, "f0:2f:4b:0a:0b:0c", 3, "en0", "", 0)
    nvme_disk(t, "arm-io", "AppleANS3NVMeController", "AppleANS3NVMeController",
              "APPLE SSD AP0256Z", "0ba0aa11bb22cc33", 251000193024, "disk0", "387.140.",
              smart_warning=0x04)
    battery(t, "arm-io", "F5D2234A1P21Q2HAV", manufacture=None, batterydata_date=True,
            cycles=48, design=4390, maxcap=4310, cur=2910, charging=True, external=True,
            amperage=1650, name="bq40z651")
    bluetooth(t, "arm-io", "AppleConvergedIPCOLYBTControl", "bluetooth",
              0x4C, 0x4A1, "f0:2f:4b:0a:0b:0d", "20.1.432.4")
    for i, product in enumerate(["PMU tdie1", "PMU tdie2", "PMU tdie4", "PMU tcal"]):
        hid_device(t, "arm-io", f"hid-temp-{i}", product, 0xFF00, 5)
    p["registry"] = t.entries
    p["classes"] = CLASSES
    p["smc"] = {"present": True, "keys": smc_keys(False, [], AS_TEMPS, 1160, True)}
    p["hidTemperatureSensors"] = [
        {"product": "PMU tdie1", "celsius": 41.2, "load": 96.0},
        {"product": "PMU tdie2", "celsius": 40.7, "load": 95.0},
        {"product": "PMU tdie4", "celsius": 41.9, "load": 97.0},
        {"product": "PMU tcal", "celsius": 51.6, "load": 51.6}]
    p["screens"] = [{"displayID": 1, "isMain": True, "isBuiltin": True, "backingScale": 2.0,
                     "pointsSize": [1470, 956], "modePixelSize": [2940, 1912],
                     "physicalMM": [286, 186], "vendorNumber": 1552, "modelNumber": 41217,
                     "brightness": 0.5}]
    p["volumes"] = [
        {"url": "file:///", "hidden": False, "availableBytes": 101273489408, "totalBytes": 245107195904,
         "description": {"DADeviceProtocol": "Apple Fabric", "DAMediaBSDName": "disk3s1s1",
                         "DAVolumeName": "Macintosh HD", "DADeviceInternal": True}},
        {"url": "file:///Volumes/TESSIV/", "hidden": False, "availableBytes": 28001239040,
         "totalBytes": 30943995904,
         "description": {"DADeviceProtocol": "USB", "DAMediaBSDName": "disk4s1",
                         "DAVolumeName": "TESSIV", "DADeviceInternal": False}},
        {"url": "file:///Volumes/Recovery/", "hidden": True, "availableBytes": 500000000,
         "totalBytes": 5368664064, "description": {"DADeviceProtocol": "Apple Fabric"}}]
    p["powerSource"] = {"timeRemaining": -2.0, "externalAdapter": {
        "Watts": 30, "Current": 2000, "Voltage": 15000, "Description": "pd charger",
        "Manufacturer": "Apple Inc.", "Name": "30W USB-C Power Adapter", "IsWireless": False},
        "description": {"Is Charging": True, "Power Source State": "AC Power",
                        "Current Capacity": 67, "Max Capacity": 100, "Type": "InternalBattery",
                        "Name": "InternalBattery-0", "Is Present": True}}
    p["wifi"] = {"interfaceName": "en0", "powerOn": True, "ssid": None,
                 "hardwareAddress": "f0:2f:4b:0a:0b:0c", "rssi": 0, "transmitRate": 0.0,
                 "transmitPower": 1496}
    p["camera"] = {"uniqueID": "3F45E80A-0176-46F7-B185-BB9E2C0E82E3",
                   "localizedName": "FaceTime HD Camera", "modelID": "FaceTime HD Camera", **CAMERA_FILM}
    p["audio"] = audio(86)
    p["biometrics"] = {"canEvaluateOwnerAuthentication": True, "errorCode": 0, "touchID": True}
    p["bluetooth"] = {"powerOn": False, "address": "f0-2f-4b-0a-0b-0d",
                      "inRange": [bt_device("Redmi Buds 4", "9c-28-f7-10-20-30", seconds=2)]}
    p["location"] = {"authorization": "notDetermined", "places": PLACES_SHANGHAI}
    p["defaults"] = defaults(False)
    p["features"] = {"touchBar": False, "forceTouch": True, "keyboard": "ANSI"}
    p["keyboardBacklight"] = {"level": 40, "max": 100, "step": 10}
    p["displayServices"] = {"properties": {"AggregatedLux": 88.0}}
    p["commands"] = commands(name)
    p["failures"] = {}
    return p


def imac():
    name = "imac-intel"
    p = base(name, "iMac (Retina 5K, 27-inch, 2019), Intel Core i5, Radeon Pro 570X, Fusion Drive",
             "iMac19,1", "C02ZK0AAJV3Q", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", [12, 7, 5],
             "21H1222", "Studio iMac", "admin", "Studio Admin", 8589934592,
             ("ko-KR", "ko_KR", "en-US"), ("Asia/Seoul", "KST"), "/Volumes/STICK/Tessiv.app")
    p["sysctl"] = sysctl_intel("iMac19,1", "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz",
                               3000000000, 6, 8589934592, "21H1222", 9437184, 1717400000, "21.6.0", 6)
    t = Tree()
    platform_expert(t, "iMac19,1", "Mac-AA95B1DDAB278B95", "C02ZK0AAJV3Q", p["uuid"], True)
    memory_node(t, [("2667 MHz", "0x859B", "CT8G4SFS8266.C8FJ", "DDR4", "ChannelA-DIMM0"),
                    ("empty", "empty", "empty", "empty", "ChannelA-DIMM1"),
                    ("empty", "empty", "empty", "empty", "ChannelB-DIMM0"),
                    ("empty", "empty", "empty", "empty", "ChannelB-DIMM1")])
    t.add("acpi", "AppleACPIPlatformExpert", "AppleACPIPlatformExpert", "pe", {})
    t.add("pci0", "AppleACPIPCI", "PCI0@0", "acpi", {})
    smc_node(t, "acpi", True)
    gfx = pci_gpu(t, "pci0", "gfx0", "Radeon Pro 570X", 4096, 0x1002, 0x67df)
    accelerator(t, gfx, "amd-accel", "AMDRadeonX4000_AMDBaffinGraphicsAccelerator", 4096)
    display_connect(t, gfx, "dc0", 1552, 44577, "iMac", 3209, False,
                    [(5120, 2880), (2560, 1440), (4096, 2304), (2048, 1152)])
    usb_bus(t, "pci0", "AppleUSBXHCISPTLP", "XHC1@14", 0x14000000, [
        ("usb-cam", "FaceTime HD Camera (Built-in)", 0x5AC, 0x8511, 6, True, 2, None),
        ("usb-bt", "Bluetooth USB Host Controller", 0x5AC, 0x8296, 7, True, 2, None),
        ("usb-kbd", "Magic Keyboard with Numeric Keypad", 0x5AC, 0x026C, 1, False, 1, "F0T95310E1TJHJKAE"),
        ("usb-mouse", "Magic Mouse 2", 0x5AC, 0x0269, 2, False, 1, None),
    ])
    ethernet(t, "pci0", "ethernet", "AppleBCM5701Ethernet", "BCM57766", "38:f9:d3:01:02:03",
             3, "en0", "", 0)
    ethernet(t, "pci0", "ARPT", "AirPort_BrcmNIC", None, "38:f9:d3:01:02:04", 3, "en1", "", 1)
    ethernet(t, "pci0", "thunderbolt-ip-1", "AppleThunderboltIPPort", "ThunderboltIP",
             "82:6a:b0:c1:d2:01", 1, "en2", "1", 2)
    sata_disk(t, "pci0", "APPLE HDD HTS541010A9E662", "JD8002DP1VG6WD", 1000204886016, "disk1")
    card_reader(t, "pci0", "xhci")
    nvme_disk(t, "pci0", "AppleANS2Controller", "AppleANS2NVMeController", "APPLE SSD SM0032L",
              "S2AUNX0J500411", 32004734976, "disk0", "CXS4JA0Q")
    bluetooth(t, "acpi", "BroadcomBluetoothHostController", "BroadcomBluetoothHostController",
              0x4C, 0x8296, "38:f9:d3:01:02:05", "v148 c2843")
    p["registry"] = t.entries
    p["classes"] = CLASSES
    p["smc"] = {"present": True, "keys": smc_keys(True, [("Main", 1200, 2700, 1201)],
                                                  INTEL_TEMPS, 200, False)}
    p["hidTemperatureSensors"] = []
    p["screens"] = [{"displayID": 69732928, "isMain": True, "isBuiltin": True, "backingScale": 2.0,
                     "pointsSize": [2560, 1440], "modePixelSize": [5120, 2880],
                     "physicalMM": [597, 336], "vendorNumber": 1552, "modelNumber": 44577,
                     "brightness": 0.8}]
    p["volumes"] = [
        {"url": "file:///", "hidden": False, "availableBytes": 612035985408, "totalBytes": 1031623032832,
         "description": {"DADeviceProtocol": "SATA", "DAMediaBSDName": "disk2s1",
                         "DAVolumeName": "Macintosh HD", "DADeviceInternal": True}},
        {"url": "file:///Volumes/STICK/", "hidden": False, "availableBytes": 7012345856,
         "totalBytes": 7743995904,
         "description": {"DADeviceProtocol": "USB", "DAMediaBSDName": "disk3s1",
                         "DAVolumeName": "STICK", "DADeviceInternal": False}}]
    p["powerSource"] = {"timeRemaining": -2.0, "externalAdapter": None, "description": None}
    p["wifi"] = {"interfaceName": "en1", "powerOn": True, "ssid": "Studio-5G",
                 "hardwareAddress": "38:f9:d3:01:02:04", "rssi": -47, "transmitRate": 867.0,
                 "transmitPower": 1496}
    p["camera"] = {"uniqueID": "0x1420000005ac8511", "localizedName": "FaceTime HD Camera (Built-in)",
                   "modelID": "UVC Camera VendorID_1452 ProductID_34065", **CAMERA_FILM}
    p["audio"] = audio(62)
    p["biometrics"] = {"canEvaluateOwnerAuthentication": True, "errorCode": 0, "touchID": False}
    p["bluetooth"] = {"powerOn": True, "address": "38-f9-d3-01-02-05",
                      "inRange": [bt_device("Magic Trackpad", "38-f9-d3-77-66-55", seconds=2)]}
    p["location"] = {"authorization": "authorizedAlways", "places": PLACES_BERLIN[:1]}
    p["defaults"] = defaults(False)
    p["features"] = {"touchBar": False, "forceTouch": False, "keyboard": "ANSI"}
    p["commands"] = commands(name, disks=("disk0", "disk1"), sata=True)
    p["failures"] = {}
    return p


def mbp13_sata():
    """A Mac whose only disk is SATA, on macOS 10.15 in German: its tools print decimal commas,
    and every tool output arrives in pieces."""
    name = "mbp13-sata"
    p = base(name, "MacBook Pro (13-inch, Mid 2012), Intel Core i5, SATA hard disk, macOS 10.15",
             "MacBookPro9,2", "C02J9LQ8DTY3", "4B6D2F81-9C3E-4A57-B0D2-7E1F5A8C3D94", [10, 15, 7],
             "19H2026", "MacBook Pro von Jürgen", "juergen", "Jürgen Krause", 8589934592,
             ("de-DE", "de_DE", "en-US"), ("Europe/Berlin", "CET"), "/Applications/Tessiv.app")
    p["sysctl"] = sysctl_intel("MacBookPro9,2", "Intel(R) Core(TM) i5-3210M CPU @ 2.50GHz",
                               2500000000, 2, 8589934592, "19H2026", 3145728, 1717300000, "19.6.0", 4)
    t = Tree()
    platform_expert(t, "MacBookPro9,2", "Mac-6F01561E16C75D06", "C02J9LQ8DTY3", p["uuid"], True)
    memory_node(t, [("1600 MHz", "0x80CE", "M471B5273DH0-CK0", "DDR3", "BANK 0/DIMM0"),
                    ("1600 MHz", "0x80CE", "M471B5273DH0-CK0", "DDR3", "BANK 1/DIMM0")])
    t.add("acpi", "AppleACPIPlatformExpert", "AppleACPIPlatformExpert", "pe", {})
    t.add("pci0", "AppleACPIPCI", "PCI0@0", "acpi", {})
    smc_node(t, "acpi", True)
    igpu = pci_gpu(t, "pci0", "igpu", "Intel HD Graphics 4000", None, 0x8086, 0x0166)
    accelerator(t, igpu, "intel-accel", "IntelAccelerator", 1536)
    display_connect(t, igpu, "dc0", 1552, 40178, "Color LCD", 3157, False,
                    [(1280, 800), (1440, 900), (1152, 720), (1024, 640)])
    usb_bus(t, "pci0", "AppleUSBXHCIPPT", "XHC1@14", 0x14000000, [
        ("usb-bt-hub", "BRCM20702 Hub", 0x0A5C, 0x4500, 3, True, 1, None),
        ("usb-bt", "Bluetooth USB Host Controller", 0x5AC, 0x828B, 4, True, 1, None),
        ("usb-kbd", "Apple Internal Keyboard / Trackpad", 0x5AC, 0x0253, 5, True, 1, None),
        ("usb-cam", "FaceTime HD Camera (Built-in)", 0x5AC, 0x8509, 6, True, 2, None),
        ("usb-ir", "IR Receiver", 0x5AC, 0x8242, 7, True, 1, None),
    ])
    ethernet(t, "pci0", "ethernet", "AppleBCM5701Ethernet", "BCM57765", "c8:2a:14:3b:5d:01",
             1, "en0", "", 0)
    ethernet(t, "pci0", "ARPT", "AirPort_BrcmNIC", None, "10:9a:dd:4c:2e:81", 3, "en1", "", 1)
    ethernet(t, "pci0", "thunderbolt-ip-1", "AppleThunderboltIPPort", "ThunderboltIP",
             "32:00:1a:4e:80:01", 1, "en2", "1", 2)
    sata_disk(t, "pci0", "APPLE HDD HTS545050A7E362", "TNS5193T2LB6UH", 500107862016, "disk0")
    card_reader(t, "pci0", "nub")
    battery(t, "acpi", "W0123AB4CDEF5", manufacture=16596, cycles=512, design=5770, maxcap=4980,
            cur=3106, voltage=12104, amperage=-948)
    lmu(t, "acpi")
    bluetooth(t, "acpi", "BroadcomBluetoothHostController", "BroadcomBluetoothHostController",
              0x5AC, 0x828B, "7c:d1:c3:4e:5f:60", "v150 c9839")
    hid_device(t, "acpi", "hid-kbd", "Apple Internal Keyboard / Trackpad", 1, 6)
    p["registry"] = t.entries
    p["classes"] = CLASSES
    temps = {k: INTEL_TEMPS[k] for k in ("TA0P", "TB0T", "TB1T", "TB2T", "TC0D", "TC0E", "TC0F",
                                           "TC0P", "TC1C", "TC2C", "TCGC", "TCSA", "TG0P", "TH0P",
                                           "TM0P", "TPCD", "Th1H", "Ts0P", "Ts0S") if k in INTEL_TEMPS}
    p["smc"] = {"present": True, "keys": smc_keys(True, [("Exhaust", 2000, 6500, 2001)],
                                                  temps, 180, True)}
    p["hidTemperatureSensors"] = []
    p["screens"] = [{"displayID": 69677888, "isMain": True, "isBuiltin": True, "backingScale": 1.0,
                     "pointsSize": [1280, 800], "modePixelSize": [1280, 800],
                     "physicalMM": [286, 179], "vendorNumber": 1552, "modelNumber": 40178,
                     "brightness": 0.7}]
    p["volumes"] = [
        {"url": "file:///", "hidden": False, "availableBytes": 201326592000, "totalBytes": 499418034176,
         "description": {"DADeviceProtocol": "SATA", "DAMediaBSDName": "disk1s1",
                         "DAVolumeName": "Macintosh HD", "DADeviceInternal": True}}]
    p["powerSource"] = on_battery(11160.0, 62)
    p["wifi"] = {"interfaceName": "en1", "powerOn": True, "ssid": "FRITZ!Box 7590 KL",
                 "hardwareAddress": "10:9a:dd:4c:2e:81", "rssi": -63, "transmitRate": 144.0,
                 "transmitPower": 1496}
    p["camera"] = {"uniqueID": "0xfa20000005ac8509", "localizedName": "FaceTime HD-Kamera (integriert)",
                   "modelID": "UVC Camera VendorID_1452 ProductID_34057", **CAMERA_FILM}
    p["audio"] = audio(55)
    p["biometrics"] = {"canEvaluateOwnerAuthentication": True, "errorCode": 0, "touchID": False}
    p["bluetooth"] = {"powerOn": True, "address": "7c-d1-c3-4e-5f-60",
                      "paired": [bt_device("Magic Mouse von Jürgen", "04-4b-ed-19-2c-7e", True),
                                 bt_device("Björns iPhone", "a8-5b-78-e2-41-0f"),
                                 bt_device("Lautsprecher Küche", "00-0c-8a-6f-33-d1")],
                      "inRange": [bt_device("Lautsprecher Küche", "00-0c-8a-6f-33-d1", seconds=5)]}
    p["ambientLight"] = {"lightSensorRaw": 120000}
    p["location"] = {"authorization": "denied", "places": PLACES_BERLIN[:1]}
    p["defaults"] = defaults(False)
    p["features"] = {"touchBar": False, "forceTouch": False, "keyboard": "ISO"}
    p["keyboardBacklight"] = {"level": 40, "max": 100, "step": 10}
    p["commands"] = commands(name, sata=True, chunk=512)
    p["failures"] = {}
    return p


def macmini_m4():
    name = "macmini-m4"
    p = base(name, "Mac mini (M4, 2024), Apple M4, external HDMI display, no battery",
             "Mac16,10", "H7XQ2LMN4P", "5D8E1F20-3A4B-5C6D-7E8F-9012A3B4C5D6", [15, 1, 0],
             "24B83", "Mac mini", "store", "Store Front", 17179869184,
             ("zh-Hant-TW", "zh_TW", "en-US"), ("Asia/Taipei", "CST"), "/Volumes/STICK/Tessiv.app")
    p["sysctl"] = sysctl_as("Mac16,10", "Apple M4", 10, 4, 17179869184, "24B83", 1717500000,
                            4194304, "24.1.0")
    t = Tree()
    platform_expert(t, "Mac16,10", "J773gAP", "H7XQ2LMN4P", p["uuid"], False)
    t.add("arm-io", "AppleT8132IO", "arm-io@10F00000", "pe", {})
    smc_node(t, "arm-io", False)
    t.add("agx", "AGXAcceleratorG16G", "AGXAcceleratorG16G", "arm-io",
          {"model": "Apple M4", "gpu-core-count": 10, "IOClass": "AGXAcceleratorG16G"})
    clcd2(t, "arm-io", "dispext0", "dispext0@0")
    usb_bus(t, "arm-io", "AppleT8132USBXHCI", "usb-drd0@2280000", 0x01000000, [
        ("usb-kbd", "USB Keyboard", 0x04D9, 0x1702, 1, False, 1, None),
        ("usb-mouse", "USB Optical Mouse", 0x046D, 0xC077, 2, False, 1, None),
        ("usb-stick", "Flash Drive FIT", 0x090C, 0x1000, 3, False, 3, "0344023120006417"),
    ])
    ethernet(t, "arm-io", "ethernet", "AppleBCM5701Ethernet", "BCM57762", "5c:1b:f4:aa:bb:01",
             3, "en0", "", 0)
    ethernet(t, "arm-io", "wlan", "AppleBCMWLANCore", None, "5c:1b:f4:aa:bb:02", 3, "en1", "", 1)
    ethernet(t, "arm-io", "thunderbolt-ip-1", "AppleThunderboltIPPort", "ThunderboltIP",
             "36:aa:bb:cc:dd:01", 1, "en2", "1", 2)
    ethernet(t, "arm-io", "thunderbolt-ip-2", "AppleThunderboltIPPort", "ThunderboltIP",
             "36:aa:bb:cc:dd:00", 1, "en3", "2", 3)
    nvme_disk(t, "arm-io", "AppleANS3NVMeController", "AppleANS3NVMeController",
              "APPLE SSD AP0512Z", "0ba0f00dcafe0001", 500277790720, "disk0", "2.20.")
    bluetooth(t, "arm-io", "AppleConvergedIPCOLYBTControl", "bluetooth",
              0x4C, 0x4A2, "5c:1b:f4:aa:bb:03", "22.1.534.4")
    for i, product in enumerate(["PMU tdie1", "PMU tdie2", "PMU tdie5", "PMU tdie8"]):
        hid_device(t, "arm-io", f"hid-temp-{i}", product, 0xFF00, 5)
    p["registry"] = t.entries
    p["classes"] = CLASSES
    p["smc"] = {"present": True, "keys": smc_keys(False, [("Main", 1000, 4900, 1000)],
                                                  AS_TEMPS, 1540, False)}
    p["hidTemperatureSensors"] = [
        {"product": "PMU tdie1", "celsius": 39.4, "load": 84.0},
        {"product": "PMU tdie2", "celsius": 39.9, "load": 85.0},
        {"product": "PMU tdie5", "celsius": 38.8, "load": 83.0},
        {"product": "PMU tdie8", "celsius": 40.2, "load": 86.5}]
    p["screens"] = [{"displayID": 2, "isMain": True, "isBuiltin": False, "backingScale": 1.0,
                     "pointsSize": [2560, 1440], "modePixelSize": [2560, 1440],
                     "physicalMM": [597, 336], "vendorNumber": 7789, "modelNumber": 30001,
                     "brightness": None}]
    p["volumes"] = [
        {"url": "file:///", "hidden": False, "availableBytes": 402375217152, "totalBytes": 494384795648,
         "description": {"DADeviceProtocol": "Apple Fabric", "DAMediaBSDName": "disk3s1s1",
                         "DAVolumeName": "Macintosh HD", "DADeviceInternal": True}},
        {"url": "file:///Volumes/STICK/", "hidden": False, "availableBytes": 60124160000,
         "totalBytes": 64016220160,
         "description": {"DADeviceProtocol": "USB", "DAMediaBSDName": "disk5s1",
                         "DAVolumeName": "STICK", "DADeviceInternal": False}}]
    p["powerSource"] = {"timeRemaining": -2.0, "externalAdapter": None, "description": None}
    p["wifi"] = {"interfaceName": "en1", "powerOn": True, "ssid": "Store Guest",
                 "hardwareAddress": "5c:1b:f4:aa:bb:02", "rssi": -66, "transmitRate": 573.0,
                 "transmitPower": 1496}
    p["camera"] = None
    p["audio"] = audio(74, microphone=False)
    p["biometrics"] = {"canEvaluateOwnerAuthentication": True, "errorCode": 0, "touchID": False}
    p["bluetooth"] = {"powerOn": True, "address": "5c-1b-f4-aa-bb-03",
                      "inRange": [bt_device("Keychron K2", "dc-2c-26-01-02-03", seconds=2)]}
    p["location"] = {"authorization": "authorizedAlways", "places": PLACES_BERLIN[:1]}
    p["defaults"] = defaults(False)
    p["features"] = {"touchBar": False, "forceTouch": False, "keyboard": "ANSI"}
    p["displayServices"] = {}
    p["commands"] = commands(name)
    p["failures"] = {}
    return p


def not_a_mac():
    name = "not-a-mac"
    p = base(name, "A PC running macOS; its model identifier has no \"Mac\"",
             "Standard PC (Q35 + ICH9, 2009)", "", "03000200-0400-0500-0006-000700080009",
             [13, 6, 0], "22G120", "pc", "user", "User", 8589934592,
             ("en-US", "en_US"), ("UTC", "UTC"), "/Applications/Tessiv.app")
    p["sysctl"] = sysctl_intel("Standard PC (Q35 + ICH9, 2009)",
                               "Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz", 3300000000, 4,
                               8589934592, "22G120", 6291456, 1717000000, "22.6.0", 4)
    t = Tree()
    platform_expert(t, "Standard PC (Q35 + ICH9, 2009)", "Mac-00BE6ED71E35EB86", "",
                    p["uuid"], True)
    t.add("acpi", "AppleACPIPlatformExpert", "AppleACPIPlatformExpert", "pe", {})
    t.add("pci0", "AppleACPIPCI", "PCI0@0", "acpi", {})
    pci_gpu(t, "pci0", "gfx0", "Display", None, 0x1234, 0x1111)
    usb_bus(t, "pci0", "AppleUSBXHCI", "XHC@5", 0x05000000, [
        ("usb-tablet", "QEMU USB Tablet", 0x0627, 0x0001, 1, False, 2, "28754-0000:00:05.0-1"),
        ("usb-kbd", "QEMU USB Keyboard", 0x0627, 0x0001, 2, False, 2, None)])
    ethernet(t, "pci0", "ethernet", "AppleBCM5701Ethernet", "e1000", "52:54:00:12:34:56",
             3, "en0", "", 0)
    p["registry"] = t.entries
    p["classes"] = CLASSES
    p["smc"] = {"present": False, "keys": []}
    p["hidTemperatureSensors"] = []
    p["screens"] = [{"displayID": 1, "isMain": True, "isBuiltin": False, "backingScale": 1.0,
                     "pointsSize": [1920, 1080], "modePixelSize": [1920, 1080],
                     "physicalMM": [0, 0], "vendorNumber": 1970170734, "modelNumber": 1,
                     "brightness": None}]
    p["volumes"] = [{"url": "file:///", "hidden": False, "availableBytes": 40265318400,
                     "totalBytes": 85899345920,
                     "description": {"DADeviceProtocol": "SATA", "DAVolumeName": "Macintosh HD"}}]
    p["powerSource"] = {"timeRemaining": -2.0, "externalAdapter": None, "description": None}
    p["wifi"] = None
    p["camera"] = None
    p["biometrics"] = {"canEvaluateOwnerAuthentication": False, "errorCode": -5, "touchID": False}
    p["bluetooth"] = None
    p["defaults"] = defaults(False)
    p["features"] = {"touchBar": False, "forceTouch": False, "keyboard": "ANSI"}
    p["commands"] = commands(name, airport=False)
    p["failures"] = {}
    return p


def dumps(value, indent=0):
    """JSON with one entry per line, except that a value whose compact form fits on a line of
    about 100 characters stays on one line (SMC keys, USB records, small dictionaries)."""
    compact = json.dumps(value, ensure_ascii=False, separators=(", ", ": "))
    if len(compact) + indent <= 100 or not isinstance(value, (dict, list)) or not value:
        return compact
    pad = " " * (indent + 1)
    if isinstance(value, dict):
        items = [pad + json.dumps(k, ensure_ascii=False) + ": " + dumps(v, indent + 1)
                 for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [pad + dumps(v, indent + 1) for v in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"



# The host names the machines' name service resolves: the Wi-Fi exam's default public host and
# one more; any other name does not resolve.
RESOLVED_HOSTS = ["www.example.com", "www.apple.com"]

# How each machine warms under the program's load: the processors the program keeps busy at which
# it reaches its full-load readings, and the time constants of warming and cooling in seconds
# (a desktop's larger case warms and cools slower, a fanless notebook cools slowest).
THERMAL = {
    "mbp15-intel-touchbar": {"fullLoadProcessors": 4, "warmingSeconds": 8, "coolingSeconds": 20},
    "mbp18-apple-silicon": {"fullLoadProcessors": 4, "warmingSeconds": 10, "coolingSeconds": 25},
    "mba-m2": {"fullLoadProcessors": 4, "warmingSeconds": 12, "coolingSeconds": 45},
    "imac-intel": {"fullLoadProcessors": 4, "warmingSeconds": 15, "coolingSeconds": 40},
    "mbp13-sata": {"fullLoadProcessors": 2, "warmingSeconds": 6, "coolingSeconds": 15},
    "macmini-m4": {"fullLoadProcessors": 4, "warmingSeconds": 12, "coolingSeconds": 30},
}


def add_network(p):
    """The Wi-Fi scan beside the interface facts (the networks the AirPort report lists, and one
    hidden network without a name), the interface addresses, the public host's reachability and
    the location services switched on."""
    w = p.get("wifi")
    if w is None:
        p["network"] = {"interfaces": [{"name": "lo0", "up": True, "family": "ipv4", "address": "127.0.0.1"}],
                        "reachabilityFlags": 0, "resolves": RESOLVED_HOSTS}
        return
    w["scan"] = ([w["ssid"]] if w["ssid"] else []) + ["Nachbar-5G", None, "G\u00e4ste WLAN"]
    wifi_if = w["interfaceName"]
    interfaces = [{"name": "lo0", "up": True, "family": "ipv4", "address": "127.0.0.1"}]
    if wifi_if != "en0":  # a desktop: Ethernet on en0
        interfaces.append({"name": "en0", "up": True, "family": "ipv4", "address": "10.20.0.17"})
        interfaces.append({"name": "en0", "up": True, "family": "ipv6", "address": "fe80::1c2b:3aff:fe4d:5e6f"})
    if w["ssid"]:
        interfaces.append({"name": wifi_if, "up": True, "family": "ipv6", "address": "fe80::8e85:90ff:fe1a:2b3c"})
        interfaces.append({"name": wifi_if, "up": True, "family": "ipv4", "address": "192.168.178.23"})
    else:
        interfaces.append({"name": wifi_if, "up": True, "family": "ipv6", "address": "fe80::f22f:4bff:fe0a:b0c"})
    interfaces.append({"name": "utun0", "up": False, "family": "ipv6", "address": "fe80::ce81:b1c:bd2c:69e"})
    p["network"] = {"interfaces": interfaces,
                    "reachabilityFlags": 2 if (w["ssid"] or wifi_if != "en0") else 0,
                    "resolves": RESOLVED_HOSTS}
    p.setdefault("location", {"authorization": "notDetermined", "places": []})["servicesEnabled"] = True


def main():
    for make in (mbp15, mbp18, mba_m2, imac, mbp13_sata, macmini_m4, not_a_mac):
        p = make()
        add_network(p)
        if p["name"] in THERMAL:
            p["thermal"] = THERMAL[p["name"]]
        path = os.path.join(OUT, p["name"] + ".json")
        with open(path, "w") as f:
            f.write(dumps(p) + "\n")
        print(path, len(p["registry"]), "registry entries,", len(p["smc"]["keys"]), "SMC keys")


if __name__ == "__main__":
    main()
