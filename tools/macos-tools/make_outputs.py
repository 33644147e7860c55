#!/usr/bin/env python3
"""Writes the recorded tool outputs of every machine profile (resources/machines/outputs/<name>/)
from the profile's own facts, in the layout the real tools print: system_profiler text reports
(two-space steps, "Key: Value"), system_profiler -json (two-space indent, sorted keys,
'"key" : value'), diskutil info (three-space margin, values in column 32).

Run it again after a profile's facts change:  python3 tools/macos-tools/make_outputs.py
"""
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
MACHINES = ROOT / "resources" / "machines"

# Facts the profiles do not carry, per machine: firmware versions, chip names and the like.
EXTRA = {
    "mbp15-intel-touchbar": {
        "firmware": "1968.140.7.0.0 (iBridge: 20.16.6072.0.0,0)", "loader": "577.140.2~15",
        "bt_chipset": "BCM_4364B3", "bt_transport": "UART", "country": "DE", "locale": "ETSI",
        "wifi_card": "Wi-Fi  (0x14E4, 0x7BF)", "phy": "802.11 a/b/g/n/ac", "channel": "36 (5GHz, 80MHz)",
        "phy_mode": "802.11ac", "noise": -92, "mcs": 9,
        "bt_connected": [
            ("Jürgen’s AirPods Pro", {
                "device_address": "AC:1D:06:2B:5E:11", "device_batteryLevelCase": "40%",
                "device_batteryLevelLeft": "100%", "device_batteryLevelRight": "98%",
                "device_caseVersion": "1.3.0", "device_firmwareVersion": "6A326",
                "device_minorType": "Headphones", "device_productID": "0x2014",
                "device_serialNumber": "H3KDQ1B2XY7K", "device_serialNumberLeft": "H3KDQ7A1XZ9L",
                "device_serialNumberRight": "H3KDQ4C8YB2M",
                "device_services": "0x980019 < HFP AVRCP A2DP AACP GATT >", "device_vendorID": "0x004C"}),
            ("Magic Mouse", {
                "device_address": "04:4B:ED:7A:90:3C", "device_batteryLevelMain": "74%",
                "device_firmwareVersion": "2.0.0", "device_minorType": "Mouse",
                "device_productID": "0x0269", "device_services": "0x400000 < BLE >",
                "device_vendorID": "0x004C"}),
        ],
        "bt_not_connected": [
            ("小明的 iPhone", {
                "device_address": "F4:0F:24:11:8C:52", "device_minorType": "Smartphone",
                "device_productID": "0x0000", "device_vendorID": "0x004C"}),
            ("Bose QC35 II – Büro", {
                "device_address": "2C:41:A1:5D:07:E9", "device_firmwareVersion": "4.8.1",
                "device_minorType": "Headphones", "device_productID": "0x4020",
                "device_services": "0x1980019 < HFP AVRCP A2DP AACP GATT ACL >",
                "device_vendorID": "0x009E"}),
        ],
    },
    "mbp13-sata": {
        "firmware": "MBP91.0240.B00", "smc": "2.2f44", "boot_rom": True,
        "bt_chipset": "20702B0", "bt_transport": "USB", "bt_firmware": "v150 c9839",
        "bt_product": "0x828B", "bt_layout": "before 12", "bt_name": "MacBook Pro von Jürgen",
        "country": "DE", "locale": "ETSI", "wifi_card": "AirPort Extreme  (0x14E4, 0xF5)",
        "phy": "802.11 a/b/g/n", "channel": "11 (2GHz, 20MHz)", "phy_mode": "802.11n",
        "noise": -90, "mcs": 15, "decimal_comma": True, "sata_controller": "Intel 7 Series Chipset",
        "display_type": "spdisplays_built-in-lcd",
        "bt_connected": [
            ("Magic Mouse von Jürgen", {
                "device_addr": "04-4b-ed-19-2c-7e", "device_batteryPercent": "62%",
                "device_isconfigured": "attrib_Yes", "device_isconnected": "attrib_Yes",
                "device_ispaired": "attrib_Yes", "device_majorClassOfDevice_string": "Peripheral",
                "device_manufacturer": "Broadcom (0x5, 0x2A)", "device_minorClassOfDevice_string": "Mouse",
                "device_productID": "0x030d", "device_role": "attrib_master",
                "device_services": "Apple Wireless Mouse", "device_vendorID": "0x05ac"}),
        ],
        "bt_not_connected": [
            ("Björns iPhone", {
                "device_addr": "a8-5b-78-e2-41-0f", "device_isconfigured": "attrib_Yes",
                "device_isconnected": "attrib_No", "device_ispaired": "attrib_Yes",
                "device_majorClassOfDevice_string": "Phone", "device_minorClassOfDevice_string": "Smartphone",
                "device_productID": "0x0000", "device_vendorID": "0x004c"}),
            ("Lautsprecher Küche", {
                "device_addr": "00-0c-8a-6f-33-d1", "device_batteryPercent": "15%",
                "device_isconfigured": "attrib_Yes", "device_isconnected": "attrib_No",
                "device_ispaired": "attrib_Yes", "device_majorClassOfDevice_string": "Audio",
                "device_minorClassOfDevice_string": "Loudspeaker", "device_productID": "0x0c5a",
                "device_vendorID": "0x009e"}),
        ],
    },
    "imac-intel": {
        "firmware": "1731.120.10.0.0", "smc": "2.46f12", "loader": "540.120.3~37",
        "bt_chipset": "BCM_4350C5", "bt_transport": "UART", "country": "GB", "locale": "ETSI",
        "wifi_card": "Wi-Fi  (0x14E4, 0x16F)", "phy": "802.11 a/b/g/n/ac", "channel": "149 (5GHz, 80MHz)",
        "phy_mode": "802.11ac", "noise": -95, "mcs": 9,
    },
    "mbp18-apple-silicon": {
        "firmware": "10151.101.3", "loader": "10151.101.3", "model_number": "Z15G000DXLL/A",
        "udid": "00006000-001A2D8E3C28801E", "bt_chipset": "BCM_4387", "bt_product": "0x4A02",
        "bt_transport": "PCIe", "country": "VN", "locale": "ETSI", "wifi_card": "Wi-Fi  (0x14E4, 0x4387)",
        "phy": "802.11 a/b/g/n/ac/ax", "channel": "44 (5GHz, 80MHz)", "phy_mode": "802.11ax",
        "noise": -94, "mcs": 11, "display_type": "spdisplays_built-in-liquid-retina-xdr", "hz": "120.00",
        # The panel's own pixels; the screen runs a scaled mode ("More Space") above them.
        "native_pixels": (3024, 1964),
        "virtual_display": {"name": "Sidecar Display (AirPlay)", "hz": "60.00"},
        "bt_connected": [
            ("Magic Keyboard with Touch ID", {
                "device_address": "F0:B3:EC:21:6A:0D", "device_batteryLevelMain": "88%",
                "device_firmwareVersion": "2.0.6", "device_minorType": "Keyboard",
                "device_productID": "0x029C", "device_services": "0x400000 < BLE >",
                "device_vendorID": "0x004C"}),
        ],
        "bt_not_connected": [
            ("Tai nghe của Minh", {
                "device_address": "9C:FC:28:0B:44:A6", "device_minorType": "Headphones",
                "device_productID": "0x200E", "device_vendorID": "0x004C"}),
        ],
    },
    "mba-m2": {
        "firmware": "10151.121.1", "loader": "10151.121.1", "udid": "00008112-000C1A2B3D4E801E",
        "bt_chipset": "BCM_4378", "bt_product": "0x4A06", "bt_transport": "PCIe", "country": "JP",
        "locale": "MKK", "wifi_card": "Wi-Fi  (0x14E4, 0x4378)", "phy": "802.11 a/b/g/n/ac/ax",
        "display_type": "spdisplays_built-in-liquid-retina", "hz": "60.00",
    },
    "macmini-m4": {
        "firmware": "11881.41.5", "loader": "11881.41.5", "model_number": "MU9E3LL/A",
        "udid": "00008132-001E2C4A6B8D801E", "bt_chipset": "BCM_4388", "bt_product": "0x4A13",
        "bt_transport": "PCIe", "country": "US", "locale": "FCC", "wifi_card": "Wi-Fi  (0x14E4, 0x4388)",
        "phy": "802.11 a/b/g/n/ac/ax", "channel": "149 (5GHz, 80MHz)", "phy_mode": "802.11ax",
        "noise": -90, "mcs": 9,
        "external_display": {"name": "LG HDR QHD", "serial": "21654", "week": "12", "year": "2022"},
    },
    "not-a-mac": {"firmware": "1.0.0.0.0", "smc": "0.0f0"},
}

CHANNELS_5 = ("1 (2GHz), 2 (2GHz), 3 (2GHz), 4 (2GHz), 5 (2GHz), 6 (2GHz), 7 (2GHz), 8 (2GHz), "
              "9 (2GHz), 10 (2GHz), 11 (2GHz), 12 (2GHz), 13 (2GHz), 36 (5GHz), 40 (5GHz), 44 (5GHz), "
              "48 (5GHz), 52 (5GHz), 56 (5GHz), 60 (5GHz), 64 (5GHz), 100 (5GHz), 104 (5GHz), "
              "108 (5GHz), 112 (5GHz), 116 (5GHz), 120 (5GHz), 124 (5GHz), 128 (5GHz), 132 (5GHz), "
              "136 (5GHz), 140 (5GHz), 144 (5GHz), 149 (5GHz), 153 (5GHz), 157 (5GHz), 161 (5GHz), "
              "165 (5GHz)")


def data_text(value):
    if isinstance(value, dict) and "data" in value:
        return bytes.fromhex(value["data"]).rstrip(b"\0").decode()
    return value


def sp_json(document):
    """system_profiler -json: sorted keys, two-space indent, ' : ', empty lists as '[\\n\\n  ]'."""
    text = json.dumps(document, indent=2, sort_keys=True, separators=(",", " : "), ensure_ascii=False)
    return text.replace("[]", "[\n\n  ]") + "\n"


def localised(number_text, comma):
    """A number as a locale that writes a decimal comma prints it ("500.28" -> "500,28")."""
    return number_text.replace(".", ",") if comma else number_text


def grouped(count, comma=False):
    """A byte count with digit groups: "500,277,790,720", or "500.277.790.720" with a decimal comma."""
    text = f"{count:,}"
    return text.replace(",", ".") if comma else text


def decimal_size(size, one_decimal_below_gb=True, comma=False):
    """system_profiler's byte sizes: "500.28 GB", "251 GB", "524.3 MB" ("500,28 GB")."""
    for unit, scale in (("TB", 1e12), ("GB", 1e9), ("MB", 1e6), ("KB", 1e3)):
        if size >= scale:
            digits = 1 if (unit in ("MB", "KB") and one_decimal_below_gb) else 2
            text = f"{size / scale:.{digits}f}".rstrip("0").rstrip(".")
            return f"{localised(text, comma)} {unit}"
    return f"{size} bytes"


def diskutil_size(size, comma=False):
    """diskutil's sizes: one decimal, "500.3 GB", "1.0 TB" ("500,3 GB")."""
    for unit, scale in (("TB", 1e12), ("GB", 1e9), ("MB", 1e6), ("KB", 1e3)):
        if size >= scale:
            return f"{localised(f'{size / scale:.1f}', comma)} {unit}"
    return f"{size} B"


def registry_by_class(profile, *classes):
    return [e for e in profile["registry"] if e["class"] in classes]


def children(profile, parent_id):
    return [e for e in profile["registry"] if e.get("parent") == parent_id]


def apple_silicon(profile):
    return profile["sysctl"].get("hw.optional.arm64") == 1


def model_name(profile):
    description = profile["description"]
    for name in ("MacBook Pro", "MacBook Air", "Mac mini", "iMac"):
        if description.startswith(name):
            return name
    return profile["model"]


def memory_text(profile):
    return f"{profile['sysctl']['hw.memsize'] // (1 << 30)} GB"


def hardware_report(profile, extra):
    s = profile["sysctl"]
    lines = ["Hardware:", "", "    Hardware Overview:", "",
             f"      Model Name: {model_name(profile)}",
             f"      Model Identifier: {profile['model']}"]
    if apple_silicon(profile):
        if "model_number" in extra:
            lines.append(f"      Model Number: {extra['model_number']}")
        performance = s.get("hw.perflevel0.physicalcpu")
        efficiency = s.get("hw.perflevel1.physicalcpu")
        lines += [f"      Chip: {s['machdep.cpu.brand_string']}",
                  f"      Total Number of Cores: {s['hw.physicalcpu']} ({performance} performance and "
                  f"{efficiency} efficiency)",
                  f"      Memory: {memory_text(profile)}",
                  f"      System Firmware Version: {extra['firmware']}",
                  f"      OS Loader Version: {extra['loader']}"]
    else:
        brand = s["machdep.cpu.brand_string"]
        cores = s["hw.physicalcpu"]
        family = brand.split("(TM) ")[1].split("-")[0] if "(TM) " in brand else "Intel Core"
        ghz = s["hw.cpufrequency"] / 1e9
        speed = f"{ghz:.1f}".rstrip("0").rstrip(".") if ghz * 10 == int(ghz * 10) else f"{ghz:.2f}"
        speed = localised(speed, extra.get("decimal_comma"))
        lines += [f"      Processor Name: {cores}-Core Intel Core {family}",
                  f"      Processor Speed: {speed} GHz",
                  "      Number of Processors: 1",
                  f"      Total Number of Cores: {cores}",
                  f"      L2 Cache (per Core): {s['hw.l2cachesize'] // 1024} KB",
                  f"      L3 Cache: {s['hw.l3cachesize'] // (1 << 20)} MB"]
        if s["hw.logicalcpu"] > cores:
            lines.append("      Hyper-Threading Technology: Enabled")
        lines.append(f"      Memory: {memory_text(profile)}")
        if extra.get("boot_rom"):
            lines += [f"      Boot ROM Version: {extra['firmware']}",
                      f"      SMC Version (system): {extra['smc']}"]
        elif "smc" in extra:
            lines += [f"      System Firmware Version: {extra['firmware']}",
                      f"      SMC Version (system): {extra['smc']}"]
        else:
            lines += [f"      System Firmware Version: {extra['firmware']}",
                      f"      OS Loader Version: {extra['loader']}"]
    if profile.get("serialNumber"):
        lines.append(f"      Serial Number (system): {profile['serialNumber']}")
    lines.append(f"      Hardware UUID: {profile['uuid']}")
    if apple_silicon(profile) or "smc" not in extra:
        lines.append(f"      Provisioning UDID: {extra.get('udid', profile['uuid'])}")
    lines.append("      Activation Lock Status: Disabled")
    return "\n".join(lines) + "\n\n"


def nvme_disks(profile):
    """(controller, device, whole media, partitions) of every NVMe disk in the registry."""
    found = []
    for device in registry_by_class(profile, "IONVMeBlockStorageDevice"):
        controller = next(e for e in profile["registry"] if e["id"] == device["parent"])
        media = None
        for driver in children(profile, device["id"]):
            for entry in children(profile, driver["id"]):
                if entry["class"] == "IOMedia" and entry["properties"].get("Whole"):
                    media = entry
        partitions = children(profile, media["id"]) if media else []
        found.append((controller, device, media, partitions))
    return found


def nvme_report(profile, extra):
    disks = nvme_disks(profile)
    if not disks:
        return ""
    lines = ["NVMExpress:", "", "    Apple SSD Controller:", ""]
    for controller, device, media, partitions in disks:
        characteristics = device["properties"]["Device Characteristics"]
        model = characteristics["Product Name"].strip()
        size = media["properties"]["Size"]
        lines += [f"        {model}:", "",
                  f"          Capacity: {decimal_size(size)} ({size:,} bytes)",
                  "          TRIM Support: Yes",
                  f"          Model: {model}",
                  f"          Revision: {characteristics['Product Revision Level']}",
                  f"          Serial Number: {characteristics['Serial Number'].strip()}"]
        if not apple_silicon(profile):
            lines += ["          Link Width: x4", "          Link Speed: 8.0 GT/s"]
        smart = "Verified" if device["properties"].get("NVMe SMART Capable") else "Not Supported"
        lines += ["          Detachable Drive: No",
                  f"          BSD Name: {media['properties']['BSD Name']}",
                  "          Partition Map Type: GPT (GUID Partition Table)",
                  "          Removable Media: No",
                  f"          S.M.A.R.T. status: {smart}"]
        if partitions:
            lines.append("          Volumes:")
        for part in partitions:
            p = part["properties"]
            content = {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B": "EFI",
                       "7C3457EF-0000-11AA-AA11-00306543ECAC": "Apple_APFS",
                       "69646961-6700-11AA-AA11-00306543ECAC": "Apple_APFS_ISC",
                       "52637672-7900-11AA-AA11-00306543ECAC": "Apple_APFS_Recovery"}.get(
                           p.get("Content"), p.get("Content", ""))
            name = "EFI" if content == "EFI" else p["BSD Name"]
            lines += [f"            {name}:",
                      f"              Capacity: {decimal_size(p['Size'])} ({p['Size']:,} bytes)",
                      f"              BSD Name: {p['BSD Name']}",
                      f"              Content: {content}"]
    return "\n".join(lines) + "\n\n"


def sata_disks(profile):
    """(device, whole media, partitions) of every SATA disk in the registry."""
    found = []
    for device in registry_by_class(profile, "IOAHCIBlockStorageDevice"):
        media = None
        for driver in children(profile, device["id"]):
            for entry in children(profile, driver["id"]):
                if entry["class"] == "IOMedia" and entry["properties"].get("Whole"):
                    media = entry
        found.append((device, media, children(profile, media["id"]) if media else []))
    return found


def sata_report(profile, extra):
    """system_profiler SPSerialATADataType: the controller, then each disk with its volumes."""
    disks = sata_disks(profile)
    if not disks:
        return ""
    comma = extra.get("decimal_comma", False)
    controller = extra.get("sata_controller", "Intel 200 Series Chipset")
    lines = ["SATA/SATA Express:", "", f"    {controller}:", "",
             "      Vendor: Intel",
             f"      Product: {controller.replace('Intel ', '')}",
             "      Link Speed: 6 Gigabit",
             "      Negotiated Link Speed: 6 Gigabit",
             "      Physical Interconnect: SATA",
             f"      Description: AHCI Version {localised('1.30', False)} Supported", ""]
    for device, media, partitions in disks:
        characteristics = device["properties"]["Device Characteristics"]
        model = characteristics["Product Name"].strip()
        size = media["properties"]["Size"]
        smart = "Verified" if device["properties"].get("SMART Capable") else "Not Supported"
        lines += [f"        {model}:", "",
                  f"          Capacity: {decimal_size(size, comma=comma)} ({grouped(size, comma)} bytes)",
                  f"          Model: {model}",
                  f"          Revision: {characteristics['Product Revision Level']}",
                  f"          Serial Number: {characteristics['Serial Number'].strip()}",
                  "          Native Command Queuing: Yes",
                  "          Queue Depth: 32",
                  "          Removable Media: No",
                  "          Detachable Drive: No",
                  f"          BSD Name: {media['properties']['BSD Name']}"]
        rate = characteristics.get("Rotational Rate")
        if rate:
            lines.append(f"          Rotational Rate: {rate}")
        lines += [f"          Medium Type: {characteristics.get('Medium Type', 'Rotational')}",
                  "          Partition Map Type: GPT (GUID Partition Table)",
                  f"          S.M.A.R.T. status: {smart}"]
        if partitions:
            lines.append("          Volumes:")
        for part in partitions:
            p = part["properties"]
            efi = p.get("Content") == "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"
            name = "EFI" if efi else part["name"]
            lines += [f"            {name}:",
                      f"              Capacity: {decimal_size(p['Size'], comma=comma)} "
                      f"({grouped(p['Size'], comma)} bytes)"]
            if efi:
                lines += ["              File System: MS-DOS FAT32"]
            lines += [f"              BSD Name: {p['BSD Name']}",
                      f"              Content: {'EFI' if efi else 'Apple_APFS'}"]
    return "\n".join(lines) + "\n\n"


def diskutil_info(media, device, protocol, comma=False):
    p = media["properties"]
    characteristics = device["properties"].get("Device Characteristics", {}) if device else {}
    name = characteristics.get("Product Name", media["name"].replace(" Media", "")).strip()
    solid = characteristics.get("Medium Type", "Solid State") == "Solid State"
    smart_capable = device and (device["properties"].get("NVMe SMART Capable")
                                or device["properties"].get("SMART Capable"))
    size = p["Size"]
    rows = [
        ("Device Identifier:", p["BSD Name"]),
        ("Device Node:", "/dev/" + p["BSD Name"]),
        ("Whole:", "Yes"),
        ("Part of Whole:", p["BSD Name"]),
        ("Device / Media Name:", name),
        None,
        ("Volume Name:", "Not applicable (no file system)"),
        ("Mounted:", "Not applicable (no file system)"),
        ("File System:", "None"),
        None,
        ("Content (IOContent):", p.get("Content", "GUID_partition_scheme")),
        ("OS Can Be Installed:", "No"),
        ("Media Type:", "Generic"),
        ("Protocol:", protocol),
        ("SMART Status:", "Verified" if smart_capable else "Not Supported"),
        None,
        ("Disk Size:", f"{diskutil_size(size, comma)} ({size} Bytes) (exactly {size // 512} 512-Byte-Units)"),
        ("Device Block Size:", f"{p.get('Preferred Block Size', 512)} Bytes"),
        None,
        ("Read-Only Media:", "No"),
        ("Read-Only Volume:", "Not applicable (no file system)"),
        None,
        ("Device Location:", "Internal"),
        ("Removable Media:", "Fixed"),
        None,
        ("Solid State:", "Yes" if solid else "No"),
        ("Virtual:", "No"),
    ]
    if protocol in ("PCI-Express", "Apple Fabric"):
        rows.append(("Hardware AES Support:", "Yes"))
    lines = ["" if row is None else f"   {row[0]:<27}{row[1]}" for row in rows]
    return "\n".join(lines) + "\n\n"


def disk_infos(profile, extra):
    """diskutil info text per whole disk of the registry, keyed by BSD name."""
    infos = {}
    for media in registry_by_class(profile, "IOMedia"):
        if not media["properties"].get("Whole"):
            continue
        driver = next((e for e in profile["registry"] if e["id"] == media["parent"]), None)
        device = next((e for e in profile["registry"] if driver and e["id"] == driver["parent"]), None)
        if device and device["class"] == "IONVMeBlockStorageDevice":
            protocol = "Apple Fabric" if apple_silicon(profile) else "PCI-Express"
        elif device and "AHCI" in device["class"]:
            protocol = "SATA"
        else:
            protocol = device["properties"].get("Protocol Characteristics", {}).get(
                "Physical Interconnect", "USB") if device else "USB"
        infos[media["properties"]["BSD Name"]] = diskutil_info(media, device, protocol,
                                                               extra.get("decimal_comma", False))
    return infos


def device_list(entries):
    return [{name: dict(sorted(facts.items()))} for name, facts in entries]


def bluetooth_report(profile, extra):
    bt = profile.get("bluetooth")
    if not bt:
        return sp_json({"SPBluetoothDataType": []})
    controller = next(iter(registry_by_class(profile, "BroadcomBluetoothHostController",
                                             "AppleConvergedIPCOLYBTControl")), None)
    properties = controller["properties"] if controller else {}
    product = extra.get("bt_product") or f"0x{properties.get('BluetoothProductID', 0):04X}"
    firmware = extra.get("bt_firmware") or properties.get("FirmwareVersion", "22.1.534.1044")
    on = bt.get("powerOn")
    connected = extra.get("bt_connected", [])
    not_connected = extra.get("bt_not_connected", [])
    if extra.get("bt_layout") == "before 12":
        # macOS before 12: the controller under "local_device_title", every paired device in one
        # "device_title" list that says whether it is connected.
        local = {
            "general_address": bt["address"].upper(),
            "general_autoseek_keyboard": "attrib_Yes",
            "general_autoseek_pointing": "attrib_Yes",
            "general_chipset": extra["bt_chipset"],
            "general_discoverable": "attrib_off",
            "general_firmware_version": firmware,
            "general_hardware_transport": extra["bt_transport"],
            "general_mfg": "Broadcom",
            "general_name": extra.get("bt_name", profile["host"]["localizedName"]),
            "general_power": "attrib_on" if on else "attrib_off",
            "general_productID": product,
            "general_supports_handoff": "attrib_Yes",
            "general_supports_instantHotspot": "attrib_Yes",
            "general_supports_lowEnergy": "attrib_Yes",
            "general_vendorID": "0x05AC",
        }
        controller_entry = {"apple_bluetooth_version": "v7.0.6f7",
                            "device_title": device_list(connected + not_connected),
                            "local_device_title": local}
        return sp_json({"SPBluetoothDataType": [controller_entry]})
    controller_properties = {
        "controller_address": bt["address"].replace("-", ":").upper(),
        "controller_chipset": extra["bt_chipset"],
        "controller_discoverable": "attrib_off",
        "controller_firmwareVersion": firmware,
        "controller_productID": product,
        "controller_state": "attrib_on" if on else "attrib_off",
        "controller_supportedServices": "0x392039 < HFP AVRCP A2DP HID Braille AACP GATT SerialPort >",
        "controller_transport": extra["bt_transport"],
        "controller_vendorID": "0x004C (Apple)",
    }
    controller_entry = {"controller_properties": controller_properties}
    if connected:
        controller_entry["device_connected"] = device_list(connected)
    if not_connected:
        controller_entry["device_not_connected"] = device_list(not_connected)
    return sp_json({"SPBluetoothDataType": [controller_entry]})


def virtual_display_entry(extra, screen):
    """A display the Mac draws for another device (Sidecar, AirPlay): no vendor panel behind it."""
    width, height = screen["modePixelSize"]
    points_w, points_h = screen["pointsSize"]
    virtual = extra["virtual_display"]
    return {
        "_name": virtual["name"],
        "_spdisplays_display-product-id": f"{screen['modelNumber']:x}",
        "_spdisplays_display-vendor-id": f"{screen['vendorNumber']:x}",
        "_spdisplays_displayID": str(screen["displayID"]),
        "_spdisplays_pixels": f"{width} x {height}",
        "_spdisplays_resolution": f"{points_w} x {points_h} @ {virtual['hz']}Hz",
        "_spdisplays_virtualdevice": "spdisplays_yes",
        "spdisplays_connection_type": "spdisplays_airplay",
        "spdisplays_main": "spdisplays_yes" if screen["isMain"] else "spdisplays_no",
        "spdisplays_mirror": "spdisplays_off",
        "spdisplays_online": "spdisplays_yes",
    }


def display_entry(profile, extra, screen):
    if screen.get("virtual"):
        return virtual_display_entry(extra, screen)
    width, height = screen["modePixelSize"]
    points_w, points_h = screen["pointsSize"]
    native_w, native_h = extra.get("native_pixels", (width, height))
    builtin = screen["isBuiltin"]
    if apple_silicon(profile):
        display_id = str(screen["displayID"])
    else:
        display_id = f"{screen['displayID']:x}"
    entry = {
        "_spdisplays_display-product-id": f"{screen['modelNumber']:x}",
        "_spdisplays_display-vendor-id": f"{screen['vendorNumber']:x}",
        "_spdisplays_displayID": display_id,
        "_spdisplays_pixels": f"{width} x {height}",
        "_spdisplays_resolution": f"{points_w} x {points_h} @ {extra.get('hz', '60.00')}Hz",
        "spdisplays_main": "spdisplays_yes" if screen["isMain"] else "spdisplays_no",
        "spdisplays_mirror": "spdisplays_off",
        "spdisplays_online": "spdisplays_yes",
    }
    if builtin:
        name = "iMac" if profile["model"].startswith("iMac") else "Color LCD"
        entry.update({
            "_name": name,
            "_spdisplays_display-serial-number": "fd626d62",
            "_spdisplays_display-week": "0",
            "_spdisplays_display-year": "0",
            "spdisplays_ambient_brightness": "spdisplays_yes",
            "spdisplays_connection_type": "spdisplays_internal",
            "spdisplays_display_type": extra.get("display_type", "spdisplays_built-in_retinaLCD"),
            "spdisplays_pixelresolution": f"spdisplays_{native_w}x{native_h}"
                                          + ("Retina" if screen["backingScale"] >= 2 else ""),
        })
    else:
        external = extra["external_display"]
        entry.update({
            "_name": external["name"],
            "_spdisplays_display-serial-number": external["serial"],
            "_spdisplays_display-week": external["week"],
            "_spdisplays_display-year": external["year"],
            "spdisplays_rotation": "spdisplays_supported",
        })
    if not apple_silicon(profile):
        entry["spdisplays_depth"] = "CGSThirtytwoBitColor"
    return entry


def displays_report(profile, extra):
    screens = profile.get("screens", [])
    gpus = []
    if profile["model"] == "Standard PC (Q35 + ICH9, 2009)" or "Mac" not in profile["model"]:
        screen = screens[0]
        w, h = screen["modePixelSize"]
        gpus.append({
            "_name": "spdisplays_display",
            "spdisplays_device-id": "0x1111",
            "spdisplays_ndrvs": [{
                "_name": "Unknown Display",
                "_spdisplays_display-product-id": f"{screen['modelNumber']:x}",
                "_spdisplays_display-serial-number2": "0",
                "_spdisplays_display-vendor-id": f"{screen['vendorNumber']:x}",
                "_spdisplays_displayID": f"{screen['displayID']:x}",
                "_spdisplays_pixels": f"{w} x {h}",
                "_spdisplays_resolution": f"{w} x {h} @ 60.00Hz",
                "spdisplays_connection_type": "spdisplays_internal",
                "spdisplays_depth": "CGSThirtytwoBitColor",
                "spdisplays_main": "spdisplays_yes",
                "spdisplays_mirror": "spdisplays_off",
                "spdisplays_online": "spdisplays_yes",
                "spdisplays_pixelresolution": "spdisplays_1080p",
                "spdisplays_resolution": f"{w} x {h} @ 60.00Hz",
            }],
            "spdisplays_revision-id": "0x0002",
            "spdisplays_vendor-id": "0x1234",
            "spdisplays_vram": "16 MB",
            "sppci_device_type": "spdisplays_gpu",
        })
        return sp_json({"SPDisplaysDataType": gpus})
    displays = [display_entry(profile, extra, screen) for screen in screens]
    if apple_silicon(profile):
        accelerator = next(e for e in profile["registry"] if e["class"].startswith("AGXAccelerator"))
        chip = profile["sysctl"]["machdep.cpu.brand_string"]
        gpus.append({
            "_name": chip,
            "spdisplays_mtlgpufamilysupport": "spdisplays_metal3",
            "spdisplays_ndrvs": displays,
            "spdisplays_vendor": "sppci_vendor_Apple",
            "sppci_bus": "spdisplays_builtin",
            "sppci_cores": str(accelerator["properties"].get("gpu-core-count")),
            "sppci_device_type": "spdisplays_gpu",
            "sppci_model": chip,
        })
        return sp_json({"SPDisplaysDataType": gpus})
    pci = [e for e in registry_by_class(profile, "IOPCIDevice")
           if data_text(e["properties"].get("model", "")) and e["properties"].get("IOName") == "display"]
    for device in pci:
        p = device["properties"]
        model = data_text(p["model"])
        device_id = bytes.fromhex(p["device-id"]["data"])
        gpu = {
            "_name": model,
            "spdisplays_device-id": f"0x{int.from_bytes(device_id[:2], 'little'):04x}",
            "spdisplays_metalfamily": "spdisplays_mtlgpufamilymac2",
            "spdisplays_revision-id": "0x00c0" if "Radeon" in model else "0x0000",
            "sppci_device_type": "spdisplays_gpu",
            "sppci_model": model,
        }
        if len(pci) > 1:
            gpu["spdisplays_automatic_graphics_switching"] = "spdisplays_supported"
            gpu["spdisplays_gmux-version"] = "5.0.3"
        if "Radeon" in model:
            gpu.update({
                "spdisplays_efi-version": "01.01.190",
                "spdisplays_pcie_width": "x8" if len(pci) > 1 else "x16",
                "spdisplays_vendor": "sppci_vendor_amd",
                "spdisplays_vram": f"{p['VRAM,totalMB'] // 1024} GB",
                "sppci_bus": "spdisplays_pcie_device",
            })
        else:
            accelerator = next(e for e in children(profile, device["id"]) if "Accelerator" in e["class"])
            gpu.update({
                "spdisplays_vendor": "sppci_vendor_intel",
                "spdisplays_vram_shared": f"{accelerator['properties']['VRAM,totalMB']} MB",
                "sppci_bus": "spdisplays_builtin",
            })
        gpus.append(gpu)
    # The built-in panel hangs off the integrated graphics when there is one.
    driving = next((g for g in gpus if g["spdisplays_vendor"] == "sppci_vendor_intel"), gpus[0])
    driving["spdisplays_ndrvs"] = displays
    return sp_json({"SPDisplaysDataType": gpus})


def airport_report(profile, extra):
    wifi = profile.get("wifi")
    if not wifi:
        return ""
    lines = ["Wi-Fi:", "",
             "      Software Versions:",
             "          CoreWLAN: 16.0 (1657)",
             "          CoreWLANKit: 16.0 (1657)",
             "          Menu Extra: 17.0 (1728)",
             "          System Information: 15.0 (1502)",
             "          IO80211 Family: 12.0 (1200.13.0)",
             "          Diagnostics: 11.0 (1163)",
             "          AirPort Utility: 6.3.9 (639.21)",
             "      Interfaces:",
             f"        {wifi['interfaceName']}:",
             f"          Card Type: {extra['wifi_card']}",
             f"          MAC Address: {wifi['hardwareAddress']}",
             f"          Locale: {extra['locale']}",
             f"          Country Code: {extra['country']}",
             f"          Supported PHY Modes: {extra['phy']}",
             f"          Supported Channels: {CHANNELS_5}",
             "          Wake On Wireless: Supported",
             "          AirDrop: Supported",
             "          AirDrop Channel: 44",
             "          Auto Unlock: Supported"]
    if wifi.get("ssid"):
        lines += ["          Status: Connected",
                  "          Current Network Information:",
                  f"            {wifi['ssid']}:",
                  f"              PHY Mode: {extra['phy_mode']}",
                  f"              Channel: {extra['channel']}",
                  f"              Country Code: {extra['country']}",
                  "              Network Type: Infrastructure",
                  "              Security: WPA2 Personal",
                  f"              Signal / Noise: {wifi['rssi']} dBm / {extra['noise']} dBm",
                  f"              Transmit Rate: {int(wifi['transmitRate'])}",
                  f"              MCS Index: {extra['mcs']}"]
    lines += ["          Other Local Wi-Fi Networks:",
              "            Nachbar-5G:",
              "              PHY Mode: 802.11ac",
              "              Channel: 100 (5GHz, 80MHz)",
              f"              Country Code: {extra['country']}",
              "              Network Type: Infrastructure",
              "              Security: WPA2 Personal",
              "              Signal / Noise: -78 dBm / -93 dBm",
              "            Gäste WLAN:",
              "              PHY Mode: 802.11b/g/n",
              "              Channel: 6 (2GHz, 20MHz)",
              "              Network Type: Infrastructure",
              "              Security: WPA2 Personal",
              "              Signal / Noise: -83 dBm / -96 dBm"]
    return "\n".join(lines) + "\n\n"


def not_a_mac_disk(profile):
    volume = profile["volumes"][0]
    media = {"name": "QEMU HARDDISK Media", "properties": {
        "BSD Name": "disk0", "Size": volume["totalBytes"], "Content": "GUID_partition_scheme",
        "Preferred Block Size": 512}}
    device = {"properties": {"Device Characteristics": {"Product Name": "QEMU HARDDISK",
                                                        "Medium Type": "Rotational"}}}
    return diskutil_info(media, device, "SATA")


def main():
    for profile_file in sorted(MACHINES.glob("*.json")):
        profile = json.loads(profile_file.read_text())
        name = profile["name"]
        extra = EXTRA[name]
        outputs = {
            "SPHardwareDataType.txt": hardware_report(profile, extra),
            "SPDisplaysDataType.json": displays_report(profile, extra),
            "SPBluetoothDataType.json": bluetooth_report(profile, extra),
            "SPNVMeDataType.txt": nvme_report(profile, extra),
            "SPSerialATADataType.txt": sata_report(profile, extra),
            "SPAirPortDataType.txt": airport_report(profile, extra),
        }
        infos = disk_infos(profile, extra)
        if not infos and name == "not-a-mac":
            infos = {"disk0": not_a_mac_disk(profile)}
        for bsd, text in infos.items():
            outputs[f"diskutil-info-{bsd}.txt"] = text
        wanted = {pathlib.Path(c["stdoutFile"]).name for c in profile.get("commands", [])
                  if "stdoutFile" in c}
        folder = MACHINES / "outputs" / name
        folder.mkdir(parents=True, exist_ok=True)
        for file_name in sorted(wanted):
            if file_name not in outputs:
                raise SystemExit(f"{profile_file.name}: no output made for {file_name}")
            (folder / file_name).write_text(outputs[file_name])


if __name__ == "__main__":
    main()
