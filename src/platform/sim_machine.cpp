/*
 * Builds the simulated Mac's MachineState from a loaded profile document and keeps it in the
 * Machine singleton. buildMachine reads the profile's sections in a fixed order (host, bundle,
 * sysctl, registry, SMC, thermal curve, devices, sensors, audio). Each reader throws
 * ProfileFieldError with the path of the field it rejects, so a bad profile yields no machine at
 * all. Machine loads lazily under its mutex; use and reset rebuild the state and also clear
 * per-run side state such as the defaults log and the display environment variables. The rest of
 * the file covers registry matching and notification, SMC four-character codes with their value
 * encoding and decoding, and the CPU tick source used to measure load.
 */
#include "platform/sim_machine.h"
#include "platform/sim_profile_reader.h"

#include <algorithm>
#include "platform/sim_audio_world.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sys/socket.h>
#include <cmath>
#include <cstring>

namespace platform::sim {
namespace {

// The superclasses of the IOService families the profiles use; a profile's "classes" section
// adds its concrete classes.
const QHash<QString, QString> &builtInSuperclasses()
{
    // Maps each class to its superclass, and conforms walks these links upward. buildRegistry
    // copies the table into each machine and then lets the profile's "classes" section add entries
    // or replace same-named ones.
    static const QHash<QString, QString> table = {
        {QStringLiteral("IOService"), QStringLiteral("IORegistryEntry")},
        {QStringLiteral("IOPlatformExpertDevice"), QStringLiteral("IOService")},
        {QStringLiteral("IOPlatformExpert"), QStringLiteral("IOService")},
        {QStringLiteral("AppleACPIPlatformExpert"), QStringLiteral("IOPlatformExpert")},
        {QStringLiteral("IOPCIDevice"), QStringLiteral("IOService")},
        {QStringLiteral("AppleACPIPCI"), QStringLiteral("IOPCIBridge")},
        {QStringLiteral("IOPCIBridge"), QStringLiteral("IOService")},
        {QStringLiteral("IOAccelerator"), QStringLiteral("IOService")},
        {QStringLiteral("IOFramebuffer"), QStringLiteral("IOService")},
        {QStringLiteral("AppleIntelFramebuffer"), QStringLiteral("IOFramebuffer")},
        {QStringLiteral("IODisplayConnect"), QStringLiteral("IOService")},
        {QStringLiteral("IOMobileFramebuffer"), QStringLiteral("IOService")},
        {QStringLiteral("AppleCLCD2"), QStringLiteral("IOMobileFramebuffer")},
        {QStringLiteral("IOUSBHostController"), QStringLiteral("IOService")},
        {QStringLiteral("AppleUSBHostController"), QStringLiteral("IOUSBHostController")},
        {QStringLiteral("AppleUSBXHCI"), QStringLiteral("AppleUSBHostController")},
        {QStringLiteral("IOUSBHostDevice"), QStringLiteral("IOService")},
        {QStringLiteral("IOUSBHostInterface"), QStringLiteral("IOService")},
        {QStringLiteral("AppleHSSPIController"), QStringLiteral("IOService")},
        {QStringLiteral("AppleHSSPIHIDDriver"), QStringLiteral("IOHIDDevice")},
        {QStringLiteral("IOHIDDevice"), QStringLiteral("IOService")},
        {QStringLiteral("IONetworkInterface"), QStringLiteral("IOService")},
        {QStringLiteral("IOEthernetInterface"), QStringLiteral("IONetworkInterface")},
        {QStringLiteral("IONetworkController"), QStringLiteral("IOService")},
        {QStringLiteral("IOEthernetController"), QStringLiteral("IONetworkController")},
        {QStringLiteral("AppleThunderboltIPPort"), QStringLiteral("IOEthernetController")},
        {QStringLiteral("IOStorage"), QStringLiteral("IOService")},
        {QStringLiteral("IOMedia"), QStringLiteral("IOStorage")},
        {QStringLiteral("IOBlockStorageDriver"), QStringLiteral("IOStorage")},
        {QStringLiteral("IOBlockStorageDevice"), QStringLiteral("IOService")},
        {QStringLiteral("IOAHCIBlockStorageDevice"), QStringLiteral("IOBlockStorageDevice")},
        {QStringLiteral("IONVMeBlockStorageDevice"), QStringLiteral("IOBlockStorageDevice")},
        {QStringLiteral("IONVMeController"), QStringLiteral("IOService")},
        {QStringLiteral("IOPMPowerSource"), QStringLiteral("IOService")},
        {QStringLiteral("AppleSmartBattery"), QStringLiteral("IOPMPowerSource")},
        {QStringLiteral("AppleSMC"), QStringLiteral("IOService")},
        {QStringLiteral("IOBluetoothHCIController"), QStringLiteral("IOService")},
        {QStringLiteral("IOBluetoothHostController"), QStringLiteral("IOBluetoothHCIController")},
    };
    return table;
}

// Matching a class name that the system maps to another family ("IOUSBDevice" matches the
// devices of the USB host stack).
QString matchingAlias(const QString &className)
{
    // Applied only to the class a Matching asks for, never to an entry's own class.
    if (className == QLatin1String("IOUSBDevice"))
        return QStringLiteral("IOUSBHostDevice");
    return className;
}

// A missing or empty list gives a default-constructed QSizeF, which is invalid. Otherwise the list
// must hold exactly two non-text numbers: [1440, 900] gives 1440×900, while ["1440", 900] throws.
QSizeF pair(const Reader &r, const QString &key)
{
    const QVariantList l = r.list(key);
    if (l.isEmpty())
        return {};
    if (l.size() != 2 || !l[0].canConvert<double>() || l[0].typeId() == QMetaType::QString
        || l[1].typeId() == QMetaType::QString)
        throw ProfileFieldError{r.field(key) + QStringLiteral(": not a [width, height] pair")};
    return {l[0].toDouble(), l[1].toDouble()};
}

QVariantMap propertyMap(const QVariant &json, const QString &field)
{
    // The value goes through propertyValue first, so "data" and "date" wrappers inside it are
    // converted before the object check.
    const QVariant v = propertyValue(json, field);
    if (v.typeId() != QMetaType::QVariantMap)
        throw ProfileFieldError{field + QStringLiteral(": not an object")};
    return v.toMap();
}

QByteArray hexBytes(const QVariant &v, const QString &field)
{
    const QString text = v.toString();
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // QByteArray::fromHex does not reject bad input, so the text is checked three ways: its length
    // must be even, the byte count must be half the text length, and re-encoding must give back
    // the text. Upper-case digits pass because the text is lowered before the comparison. The type
    // check is needed because toString also turns a number such as 12 into decodable text.
    if (v.typeId() != QMetaType::QString || text.size() % 2 != 0
        || bytes.size() * 2 != text.size()
        || bytes.toHex() != text.toLower().toLatin1())
        throw ProfileFieldError{field + QStringLiteral(": not hexadecimal bytes")};
    return bytes;
}

void buildRegistry(const Reader &top, MachineState &s)
{
    // The root is made first and takes the first id, so every profile entry gets a later one;
    // matches never returns the root.
    SimEntry root;
    root.id = s.nextId++;
    root.className = QStringLiteral("IORegistryEntry");
    root.name = QStringLiteral("Root");
    root.deviceTreePath = QStringLiteral("/");
    s.root = root.id;
    s.entries.insert(root.id, root);

    // The first loop creates every entry and records its parent's profile id, and the second loop
    // links them. This lets a child come before its parent in the list.
    const QVariantList list = top.list(QStringLiteral("registry"));
    QHash<QString, EntryId> byProfileId;
    QList<QPair<EntryId, QString>> parents;
    for (int i = 0; i < list.size(); ++i) {
        const QString path = QStringLiteral("registry[%1]").arg(i);
        const Reader r = Reader::element(list[i], path);
        SimEntry e;
        e.id = s.nextId++;
        // The id is required and must be unique within the list; it exists only to name parents
        // here.
        e.profileId = r.text(QStringLiteral("id"), {}, true);
        if (byProfileId.contains(e.profileId))
            throw ProfileFieldError{path + QStringLiteral(".id: \"%1\" used twice").arg(e.profileId)};
        e.className = r.text(QStringLiteral("class"), {}, true);
        // An entry without a name is named after its class.
        e.name = r.text(QStringLiteral("name"), e.className);
        e.deviceTreePath = r.text(QStringLiteral("deviceTreePath"));
        if (r.has(QStringLiteral("properties")))
            e.properties = propertyMap(r.raw(QStringLiteral("properties")),
                                       path + QStringLiteral(".properties"));
        // A SMART page needs kind "ata" or "nvme" and at most 512 hex bytes, padded with zeros to
        // exactly 512: 100 given bytes get 412 zero bytes appended.
        if (const auto smart = r.object(QStringLiteral("smart"))) {
            const QString kind = smart->text(QStringLiteral("kind"), {}, true);
            if (kind == QLatin1String("ata"))
                e.smartKind = SmartKind::Ata;
            else if (kind == QLatin1String("nvme"))
                e.smartKind = SmartKind::Nvme;
            else
                throw ProfileFieldError{smart->field(QStringLiteral("kind")) + QStringLiteral(": not \"ata\" or \"nvme\"")};
            e.smartPage = hexBytes(smart->raw(QStringLiteral("bytes")), smart->field(QStringLiteral("bytes")));
            if (e.smartPage.size() > 512)
                throw ProfileFieldError{smart->field(QStringLiteral("bytes")) + QStringLiteral(": more than 512 bytes")};
            e.smartPage.append(QByteArray(512 - e.smartPage.size(), '\0'));
        }
        byProfileId.insert(e.profileId, e.id);
        parents.append({e.id, r.text(QStringLiteral("parent"))});
        s.entries.insert(e.id, e);
    }
    for (int i = 0; i < parents.size(); ++i) {
        const auto &[id, parentName] = parents[i];
        // An entry without a parent hangs directly under the root.
        EntryId parent = s.root;
        if (!parentName.isEmpty()) {
            parent = byProfileId.value(parentName, kNoEntry);
            if (parent == kNoEntry)
                throw ProfileFieldError{QStringLiteral("registry[%1].parent: no entry with id \"%2\"").arg(i).arg(parentName)};
        }
        // Links both ways, so a child's parent and the parent's children list always agree.
        s.entries[id].parent = parent;
        s.entries[parent].children.append(id);
    }
    // A parent chain must end at the root.
    for (int i = 0; i < parents.size(); ++i) {
        EntryId at = parents[i].first;
        // A chain that climbs more steps than there are entries must revisit an entry, so it is
        // reported as a loop. For example, if A names B as parent and B names A, climbing from A
        // never reaches the root and throws once steps exceed the entry count.
        for (int steps = 0; at != s.root; ++steps) {
            if (steps > s.entries.size())
                throw ProfileFieldError{QStringLiteral("registry[%1].parent: the parents form a loop").arg(i)};
            at = s.entries.value(at).parent;
        }
    }
    // Profile class names are inserted over the built-in table, so a profile may also change the
    // superclass of a built-in class; each value must be text.
    s.superclass = builtInSuperclasses();
    if (const auto classes = top.object(QStringLiteral("classes"))) {
        const QVariantMap m = classes->map();
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (it.value().typeId() != QMetaType::QString)
                throw ProfileFieldError{classes->field(it.key()) + QStringLiteral(": not a class name")};
            s.superclass.insert(it.key(), it.value().toString());
        }
    }
}

void buildSmc(const Reader &top, MachineState &s)
{
    const auto smc = top.object(QStringLiteral("smc"));
    // With no "smc" section, every SMC default is kept.
    if (!smc)
        return;
    // A section that is present still defaults to a present SMC.
    s.smcPresent = smc->boolean(QStringLiteral("present"), true);
    if (smc->has(QStringLiteral("failResult"))) {
        const qint64 r = smc->integer(QStringLiteral("failResult"));
        // failResult must fit 1..255 before it is narrowed to quint8.
        if (r < 1 || r > 255)
            throw ProfileFieldError{smc->field(QStringLiteral("failResult")) + QStringLiteral(": not a result code 1..255")};
        s.smcFailResult = quint8(r);
    }
    const QVariantList keys = smc->list(QStringLiteral("keys"));
    QSet<quint32> seen;
    for (int i = 0; i < keys.size(); ++i) {
        const Reader k = Reader::element(keys[i], smc->field(QStringLiteral("keys[%1]").arg(i)));
        const QString name = k.text(QStringLiteral("key"), {}, true);
        const QString type = k.text(QStringLiteral("type"), {}, true);
        // The key name and type must each be exactly four characters, since fourCC packs four
        // bytes.
        if (name.size() != 4 || name.toLatin1().size() != 4)
            throw ProfileFieldError{k.field(QStringLiteral("key")) + QStringLiteral(": not four characters")};
        if (type.size() != 4 || type.toLatin1().size() != 4)
            throw ProfileFieldError{k.field(QStringLiteral("type")) + QStringLiteral(": not four characters")};
        SimSmcKey key;
        key.key = fourCC(name);
        key.type = fourCC(type);
        key.bytes = hexBytes(k.raw(QStringLiteral("bytes")), k.field(QStringLiteral("bytes")));
        // Each value must hold between one byte and SmcBlock::kDataCapacity bytes.
        if (key.bytes.isEmpty() || key.bytes.size() > SmcBlock::kDataCapacity)
            throw ProfileFieldError{k.field(QStringLiteral("bytes")) + QStringLiteral(": not 1 to 32 bytes")};
        // Duplicates are found by packed code, which for four Latin-1 characters is the same as
        // comparing the names.
        if (seen.contains(key.key))
            throw ProfileFieldError{k.field(QStringLiteral("key")) + QStringLiteral(": \"%1\" listed twice").arg(name)};
        seen.insert(key.key);
        // A "load" value also needs an idle value, which is decoded from the key's bytes, so a
        // type that decodeSmc cannot turn into a number is refused.
        if (const auto load = k.optionalNumber(QStringLiteral("load"))) {
            key.idle = decodeSmc(key.type, key.bytes);
            if (!key.idle)
                throw ProfileFieldError{k.field(QStringLiteral("load")) + QStringLiteral(": type \"%1\" holds no number").arg(type)};
            key.load = load;
        }
        if (const auto top = k.optionalNumber(QStringLiteral("top"))) {
            // "top" is accepted only for names of the form F<digit>Ac whose bytes decode to a
            // number.
            if (!fanOfSpeedKey(name) || !decodeSmc(key.type, key.bytes))
                throw ProfileFieldError{k.field(QStringLiteral("top")) + QStringLiteral(": only a fan speed \"F%dAc\" has a top speed")};
            key.top = top;
        }
        s.smcKeys.append(key);
    }
}

// The camera's access, presets and frames. Frame files are absolute paths or paths relative to
// the profile's folder (":/machines" for a compiled-in profile).
void buildCamera(const Reader &c, const QString &profileFolder, SimCamera &cam)
{
    const QString authorization = QStringLiteral("authorization");
    if (c.has(authorization)) {
        static const QHash<QString, int> names{{QStringLiteral("notDetermined"), cameraNotDetermined},
                                               {QStringLiteral("restricted"), cameraRestricted},
                                               {QStringLiteral("denied"), cameraDenied},
                                               {QStringLiteral("authorized"), cameraAuthorized}};
        // An integer authorization is kept as the number it is; a text must be one of the four
        // names.
        if (c.raw(authorization).typeId() == QMetaType::LongLong)
            cam.authorization = int(c.integer(authorization));
        else if (names.contains(c.text(authorization)))
            cam.authorization = names.value(c.text(authorization));
        else
            throw ProfileFieldError{c.field(authorization) + QStringLiteral(": not a status")};
    }
    // Set only when given, so without the key the camera keeps its default.
    if (c.has(QStringLiteral("accessAnswer")))
        cam.accessAnswer = c.boolean(QStringLiteral("accessAnswer"));
    cam.inputError = c.text(QStringLiteral("inputError"));
    cam.supports1280x720 = c.boolean(QStringLiteral("supports1280x720"), true);
    cam.frameRate = c.number(QStringLiteral("frameRate"), 30.0);
    // The frame rate defaults to 30 and must lie above 0 and at most 240; 0 and negative rates
    // throw.
    if (cam.frameRate <= 0 || cam.frameRate > 240)
        throw ProfileFieldError{c.field(QStringLiteral("frameRate")) + QStringLiteral(": not within 0..240")};
    if (const auto frames = c.object(QStringLiteral("frames"))) {
        const QVariantMap m = frames->map();
        for (auto it = m.begin(); it != m.end(); ++it) {
            const QString file = frames->text(it.key());
            // Absolute paths and resource paths (those beginning with ':') are kept as given, and
            // other paths are joined to the profile folder: folder "/m" and file "a.png" give
            // "/m/a.png".
            cam.frameFiles.insert(it.key(), QDir::isAbsolutePath(file) || file.startsWith(QLatin1Char(':'))
                                                ? file
                                                : profileFolder + QLatin1Char('/') + file);
        }
    }
    // A camera without a scene shows "blank".
    cam.scene = c.text(QStringLiteral("scene"), QStringLiteral("blank"));
}

void buildDevices(const Reader &top, const QString &profileFolder, MachineState &s)
{
    const QVariantList sensors = top.list(QStringLiteral("hidTemperatureSensors"));
    for (int i = 0; i < sensors.size(); ++i) {
        const Reader r = Reader::element(sensors[i], QStringLiteral("hidTemperatureSensors[%1]").arg(i));
        s.hidSensors.append({r.text(QStringLiteral("product"), {}, true),
                             r.number(QStringLiteral("celsius")), r.optionalNumber(QStringLiteral("load"))});
    }
    const QVariantList screens = top.list(QStringLiteral("screens"));
    for (int i = 0; i < screens.size(); ++i) {
        const Reader r = Reader::element(screens[i], QStringLiteral("screens[%1]").arg(i));
        ScreenInfo sc;
        sc.displayID = quint32(r.integer(QStringLiteral("displayID")));
        sc.isMain = r.boolean(QStringLiteral("isMain"));
        sc.isBuiltin = r.boolean(QStringLiteral("isBuiltin"));
        // The backing scale defaults to 1.0.
        sc.backingScale = r.number(QStringLiteral("backingScale"), 1.0);
        sc.pointsSize = pair(r, QStringLiteral("pointsSize"));
        // toSize rounds each side to the nearest integer.
        sc.modePixelSize = pair(r, QStringLiteral("modePixelSize")).toSize();
        sc.physicalSizeMM = pair(r, QStringLiteral("physicalMM"));
        sc.vendorNumber = quint32(r.integer(QStringLiteral("vendorNumber")));
        sc.modelNumber = quint32(r.integer(QStringLiteral("modelNumber")));
        // Brightness must lie in 0..1 and is stored per displayID, so two screens with the same id
        // share one stored level.
        if (const auto level = r.optionalNumber(QStringLiteral("brightness"))) {
            if (*level < 0 || *level > 1)
                throw ProfileFieldError{r.field(QStringLiteral("brightness")) + QStringLiteral(": not within 0..1")};
            s.brightness.insert(sc.displayID, *level);
        }
        // The main screen is moved to the front of the list. If several screens are marked main,
        // the last one read ends up first.
        if (sc.isMain)
            s.screens.prepend(sc);
        else
            s.screens.append(sc);
        // Every screen that is not built in is also kept, together with its optional brightness,
        // in profileExternalScreens.
        if (!sc.isBuiltin)
            s.profileExternalScreens.append({sc, r.optionalNumber(QStringLiteral("brightness"))});
    }
    const QVariantList volumes = top.list(QStringLiteral("volumes"));
    for (int i = 0; i < volumes.size(); ++i) {
        const Reader r = Reader::element(volumes[i], QStringLiteral("volumes[%1]").arg(i));
        SimVolume v;
        v.info.url = r.text(QStringLiteral("url"), {}, true);
        if (!v.info.url.startsWith(QLatin1String("file:///")))
            throw ProfileFieldError{r.field(QStringLiteral("url")) + QStringLiteral(": not a file URL")};
        v.info.hidden = r.boolean(QStringLiteral("hidden"));
        // The byte counts are set only when given, so a volume may leave either one unset.
        if (r.has(QStringLiteral("availableBytes")))
            v.info.availableBytes = r.integer(QStringLiteral("availableBytes"));
        if (r.has(QStringLiteral("totalBytes")))
            v.info.totalBytes = r.integer(QStringLiteral("totalBytes"));
        if (r.has(QStringLiteral("description")))
            v.description = propertyMap(r.raw(QStringLiteral("description")), r.field(QStringLiteral("description")));
        s.volumes.append(v);
    }
    if (const auto power = top.object(QStringLiteral("powerSource"))) {
        // Without timeRemaining the value is -1.
        s.timeRemaining = power->number(QStringLiteral("timeRemaining"), -1.0);
        if (power->has(QStringLiteral("externalAdapter")))
            s.adapter = propertyMap(power->raw(QStringLiteral("externalAdapter")), power->field(QStringLiteral("externalAdapter")));
        if (power->has(QStringLiteral("description")))
            s.powerDescription = propertyMap(power->raw(QStringLiteral("description")), power->field(QStringLiteral("description")));
        // Each current defaults to the battery's existing value, so leaving a key out keeps that
        // value. Negative currents throw.
        s.battery.idleDrainMa = power->number(QStringLiteral("idleDrain"), s.battery.idleDrainMa);
        s.battery.loadDrainMa = power->number(QStringLiteral("loadDrain"), s.battery.loadDrainMa);
        s.battery.chargeMa = power->number(QStringLiteral("charge"), s.battery.chargeMa);
        if (s.battery.idleDrainMa < 0 || s.battery.loadDrainMa < 0 || s.battery.chargeMa < 0)
            throw ProfileFieldError{QStringLiteral("powerSource: a negative drain or charge current")};
    }
    if (const auto w = top.object(QStringLiteral("wifi"))) {
        WifiInterfaceInfo wi;
        wi.interfaceName = w->text(QStringLiteral("interfaceName"), QStringLiteral("en0"));
        wi.powerOn = w->boolean(QStringLiteral("powerOn"), true);
        // ssid and hardwareAddress are set only when present.
        if (w->has(QStringLiteral("ssid")))
            wi.ssid = w->text(QStringLiteral("ssid"));
        if (w->has(QStringLiteral("hardwareAddress")))
            wi.hardwareAddress = w->text(QStringLiteral("hardwareAddress"));
        wi.rssi = int(w->integer(QStringLiteral("rssi")));
        wi.transmitRate = w->number(QStringLiteral("transmitRate"));
        wi.transmitPower = quint32(w->integer(QStringLiteral("transmitPower")));
        s.wifi = wi;
        const QVariantList scan = w->list(QStringLiteral("scan"));
        for (int i = 0; i < scan.size(); ++i) {
            // Each scan entry is a network name or null; a null becomes an empty entry, and any
            // other value throws.
            if (scan[i].typeId() == QMetaType::QString)
                s.wifiScan.append(scan[i].toString());
            else if (!scan[i].isValid() || scan[i].isNull())
                s.wifiScan.append(std::nullopt);
            else
                throw ProfileFieldError{w->field(QStringLiteral("scan[%1]").arg(i)) + QStringLiteral(": not a text or null")};
        }
        s.wifiScanError = w->text(QStringLiteral("scanError"));
    }
    if (const auto n = top.object(QStringLiteral("network"))) {
        QList<InterfaceAddress> interfaces;
        const QVariantList list = n->list(QStringLiteral("interfaces"));
        for (int i = 0; i < list.size(); ++i) {
            const Reader r = Reader::element(list[i], n->field(QStringLiteral("interfaces[%1]").arg(i)));
            const QString family = r.text(QStringLiteral("family"), {}, true);
            const InterfaceAddress entry = interfaceAddress(r.text(QStringLiteral("name"), {}, true),
                                                            r.text(QStringLiteral("address"), {}, true),
                                                            r.boolean(QStringLiteral("up"), true));
            // The parsed address must belong to the declared family, ipv4 or ipv6; any other
            // family text maps to -1.
            const int wanted = family == QLatin1String("ipv4") ? AF_INET : family == QLatin1String("ipv6") ? AF_INET6 : -1;
            if (entry.family != wanted)
                throw ProfileFieldError{r.field(QStringLiteral("address")) + QStringLiteral(": not an %1 address").arg(family)};
            interfaces.append(entry);
        }
        s.interfaces = interfaces;
        if (n->has(QStringLiteral("reachabilityFlags")))
            s.reachabilityFlags = quint32(n->integer(QStringLiteral("reachabilityFlags")));
        // resolves must be a list of non-empty texts.
        for (const QVariant &name : n->list(QStringLiteral("resolves"))) {
            if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
                throw ProfileFieldError{n->field(QStringLiteral("resolves")) + QStringLiteral(": not a list of host names")};
            s.resolvedHosts.append(name.toString());
        }
    }
    if (const auto c = top.object(QStringLiteral("camera"))) {
        // The camera's uniqueID is required; its other identity texts are optional.
        s.camera = CameraIdentity{c->text(QStringLiteral("uniqueID"), {}, true),
                                  c->text(QStringLiteral("localizedName")),
                                  c->text(QStringLiteral("modelID"))};
        buildCamera(*c, profileFolder, s.cameraState);
    }
    if (const auto b = top.object(QStringLiteral("biometrics"))) {
        // The two policies follow from owner and touchID. With owner false, the plain policy is
        // {false, errorCode, or -5 if that is 0}. The biometric policy is {true, 0} with touchID
        // and owner, {false, -5} with touchID but no owner, and {false, -6} without touchID.
        const bool owner = b->boolean(QStringLiteral("canEvaluateOwnerAuthentication"), true);
        const int error = int(b->integer(QStringLiteral("errorCode")));
        const bool touchID = b->boolean(QStringLiteral("touchID"));
        s.policies.insert(int(AuthPolicy::DeviceOwnerAuthentication),
                          {owner, owner ? 0 : (error ? error : -5)});
        s.policies.insert(int(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics),
                          {touchID && owner, touchID ? (owner ? 0 : -5) : -6});
        // A biometric check that cannot be made for another reason: not enrolled (-7), locked
        // out (-8).
        if (const int biometricError = int(b->integer(QStringLiteral("biometricErrorCode"))); touchID && biometricError)
            s.policies.insert(int(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics), {false, biometricError});
        // Sets the automatic answer that evaluatePolicy uses: reply becomes the error code (0
        // answers with success), after delayMs milliseconds.
        if (const auto e = b->object(QStringLiteral("evaluation")))
            s.authenticationAnswer = AuthenticationAnswer{int(e->integer(QStringLiteral("reply"))),
                                                          int(e->integer(QStringLiteral("delayMs")))};
    }
    // The built-in keyboard: its kind from the features, a power key where there is no Touch ID,
    // and what reaches the program of it.
    if (const auto f = top.object(QStringLiteral("features"))) {
        // The keyboard kind defaults to ANSI and must be ANSI, ISO or JIS.
        const QString kind = f->text(QStringLiteral("keyboard"), QStringLiteral("ANSI"));
        if (kind != QLatin1String("ANSI") && kind != QLatin1String("ISO") && kind != QLatin1String("JIS"))
            throw ProfileFieldError{f->field(QStringLiteral("keyboard")) + QStringLiteral(": not ANSI, ISO or JIS")};
        s.keyboard.kind = kind;
        s.touchBar = f->boolean(QStringLiteral("touchBar"));
    }
    if (const auto b = top.object(QStringLiteral("biometrics")))
        s.keyboard.powerKey = !b->boolean(QStringLiteral("touchID"));
    if (const auto k = top.object(QStringLiteral("keyboard"))) {
        // Both default to true when the keyboard section exists.
        s.keyboard.fnDelivered = k->boolean(QStringLiteral("fnDelivered"), true);
        s.keyboard.hidDeliversValues = k->boolean(QStringLiteral("hidValues"), true);
    }
    if (const auto k = top.object(QStringLiteral("keyboardBacklight"))) {
        s.keyboardBacklight.present = true;
        s.keyboardBacklight.max = int(k->integer(QStringLiteral("max"), 100));
        s.keyboardBacklight.step = int(k->integer(QStringLiteral("step"), 10));
        // The level is clamped into 0..max: with max 100, a level of 150 becomes 100.
        s.keyboardBacklight.level = std::clamp(int(k->integer(QStringLiteral("level"))), 0, s.keyboardBacklight.max);
        if (s.keyboardBacklight.max <= 0 || s.keyboardBacklight.step <= 0)
            throw ProfileFieldError{k->field(QStringLiteral("max")) + QStringLiteral(": max and step must be positive")};
    }
    if (const auto d = top.object(QStringLiteral("displayServices"))) {
        s.hasDisplayServices = true;
        if (const auto props = d->object(QStringLiteral("properties"))) {
            const QVariantMap m = props->map();
            for (auto it = m.begin(); it != m.end(); ++it)
                s.displayServices.insert(it.key(), it.value().isNull() ? QVariant() : propertyValue(it.value(), props->field(it.key())));
        }
    }
    if (const auto bt = top.object(QStringLiteral("bluetooth")))
        s.bluetoothPower = bt->boolean(QStringLiteral("powerOn"), true);
    if (const auto d = top.object(QStringLiteral("defaults"))) {
        const QVariantMap m = d->map();
        for (auto it = m.begin(); it != m.end(); ++it)
            s.defaults.insert(it.key(), propertyMap(it.value(), d->field(it.key())));
    }
}

} // namespace

// Turns profile JSON into registry-style values. An object whose only key is "data" becomes bytes,
// and one whose only key is "date" becomes a QDateTime. Other objects and lists are converted item
// by item, with the field path extended for error messages, and scalars are returned as they are.
// {"data": "0a0b"} gives two bytes, while {"data": "0a", "x": 1} stays a map.
QVariant propertyValue(const QVariant &json, const QString &field)
{
    switch (json.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap m = json.toMap();
        if (m.size() == 1 && m.contains(QStringLiteral("data")))
            return hexBytes(m.value(QStringLiteral("data")), field + QStringLiteral(".data"));
        if (m.size() == 1 && m.contains(QStringLiteral("date"))) {
            const QDateTime d = QDateTime::fromString(m.value(QStringLiteral("date")).toString(), Qt::ISODate);
            if (!d.isValid())
                throw ProfileFieldError{field + QStringLiteral(".date: not an ISO 8601 date")};
            return d;
        }
        QVariantMap out;
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.value().isValid())
                out.insert(it.key(), propertyValue(it.value(), field + QLatin1Char('.') + it.key()));
        return out;
    }
    case QMetaType::QVariantList: {
        QVariantList out;
        const QVariantList l = json.toList();
        for (int i = 0; i < l.size(); ++i)
            out.append(propertyValue(l[i], field + QStringLiteral("[%1]").arg(i)));
        return out;
    }
    default:
        return json;
    }
}

MachineState buildMachine(const Profile &profile)
{
    MachineState s;
    s.file = profile.file;
    // A fixed load level instead of the measured one (tests, or a machine shown at rest).
    bool fixed = false;
    // If TESSIV_SIM_CPU_LOAD parses as a number, the load is fixed at that number clamped to 0..1
    // ("1.5" gives 1.0) and is not measured. Text that does not parse leaves the load measured.
    const double level = qEnvironmentVariable("TESSIV_SIM_CPU_LOAD").toDouble(&fixed);
    if (fixed) {
        s.loadMeasured = false;
        s.cpuLoad = std::clamp(level, 0.0, 1.0);
    }
    const Reader top(profile.document, {});

    const auto host = top.object(QStringLiteral("host"));
    if (!host)
        throw ProfileFieldError{QStringLiteral("host: missing")};
    const QVariantList v = host->list(QStringLiteral("osVersion"));
    // osVersion must be exactly three integers, [major, minor, patch].
    if (v.size() != 3 || std::any_of(v.begin(), v.end(), [](const QVariant &x) { return x.typeId() != QMetaType::LongLong; }))
        throw ProfileFieldError{QStringLiteral("host.osVersion: not [major, minor, patch]")};
    HostFacts &h = s.host;
    h.osVersion = QVersionNumber(int(v[0].toLongLong()), int(v[1].toLongLong()), int(v[2].toLongLong()));
    h.osVersionString = host->text(QStringLiteral("osVersionString"));
    h.localizedName = host->text(QStringLiteral("localizedName"));
    h.userShortName = host->text(QStringLiteral("userShortName"));
    h.userFullName = host->text(QStringLiteral("userFullName"));
    h.physicalMemory = quint64(host->integer(QStringLiteral("physicalMemoryBytes")));
    h.localeIdentifier = host->text(QStringLiteral("localeIdentifier"), QStringLiteral("en_US"));
    h.timeZone = host->text(QStringLiteral("timeZone"), QStringLiteral("UTC"));
    h.timeZoneAbbreviation = host->text(QStringLiteral("timeZoneAbbreviation"), QStringLiteral("UTC"));
    h.appearance = host->text(QStringLiteral("appearance"), QStringLiteral("light"));
    h.ubiquityToken = host->boolean(QStringLiteral("ubiquityIdentityToken"));
    const QVariantList langs = host->list(QStringLiteral("preferredLanguages"));
    for (const QVariant &l : langs) {
        if (l.typeId() != QMetaType::QString)
            throw ProfileFieldError{QStringLiteral("host.preferredLanguages: not a list of texts")};
        h.preferredLanguages.append(l.toString());
    }
    // Without preferred languages, the machine prefers en-US.
    if (h.preferredLanguages.isEmpty())
        h.preferredLanguages = {QStringLiteral("en-US")};
    if (const auto b = top.object(QStringLiteral("bundle"))) {
        h.bundlePath = b->text(QStringLiteral("path"), QStringLiteral("/Applications/Tessiv.app"));
        h.bundleIdentifier = b->text(QStringLiteral("identifier"));
        h.bundleShortVersion = b->text(QStringLiteral("shortVersion"));
        h.bundleVersion = b->text(QStringLiteral("version"));
        h.executableName = b->text(QStringLiteral("executableName"));
    }

    if (const auto sys = top.object(QStringLiteral("sysctl"))) {
        const QVariantMap m = sys->map();
        for (auto it = m.begin(); it != m.end(); ++it) {
            const int t = it.value().typeId();
            // Each sysctl value must be a text or an integer.
            if (t != QMetaType::QString && t != QMetaType::LongLong)
                throw ProfileFieldError{sys->field(it.key()) + QStringLiteral(": not a text or an integer")};
            s.sysctl.insert(it.key(), it.value());
        }
    }
    buildRegistry(top, s);
    buildSmc(top, s);
    s.thermal = thermalCurve(profile.document);
    buildDevices(top, QFileInfo(profile.file).path(), s);
    buildSensors(profile.document, s.sensors);
    s.audio = top.raw(QStringLiteral("audio"));
    parseAudioConfig(s.audio); // refuses a bad section now
    // Lookup failures named by the profile go into failures; hostTicks, for one, checks for
    // "host.cpuLoad" there.
    for (const QString &f : profile.lookupFailures)
        s.failures.insert(f);
    return s;
}

Machine &Machine::instance()
{
    static Machine machine;
    return machine;
}

void Machine::ensureLoaded()
{
    // The program checks the profile before anything reads the machine (machineIsReady), so this
    // fails only for a caller that did not.
    QString error;
    if (!loadLocked(&error))
        qFatal("The simulated Mac cannot start: %s", qPrintable(error));
}

bool Machine::load(QString *error)
{
    QMutexLocker lock(&mutex);
    return loadLocked(error);
}

bool Machine::loadLocked(QString *error)
{
    // Once loaded, the machine is not rebuilt here. A failure leaves loaded false, so a later call
    // tries again.
    if (loaded)
        return true;
    const auto p = loadActiveProfile(error);
    if (!p)
        return false;
    profile = *p;
    state = buildMachine(profile);
    loaded = true;
    return true;
}

bool Machine::use(const QString &path, QString *error)
{
    // The profile is read before the mutex is taken; if reading fails, the current machine stays
    // as it was.
    const auto p = loadProfile(path, error);
    if (!p)
        return false;
    QMutexLocker lock(&mutex);
    profile = *p;
    state = buildMachine(profile);
    loaded = true;
    defaultsLog.clear();
    qunsetenv(kPluggedDisplaysVariable);
    qunsetenv(kUnpluggedDisplaysVariable);
    audioMachineReloaded();
    // A compiled-in profile is named by its file name, which the tool stand-ins (separate
    // programs reading the machines folder) resolve as well.
    const QString builtIn = QStringLiteral(":/machines/");
    // A compiled-in path such as ":/machines/x.json" is exported as "x.json", and any other path
    // as given.
    qputenv("TESSIV_MACHINE", (path.startsWith(builtIn) ? path.mid(builtIn.size()) : path).toLocal8Bit());
    return true;
}

void Machine::reset()
{
    QMutexLocker lock(&mutex);
    // The state is rebuilt from the same profile, which drops every runtime change. The side state
    // is cleared even when nothing is loaded.
    if (loaded)
        state = buildMachine(profile);
    defaultsLog.clear();
    qunsetenv(kPluggedDisplaysVariable);
    qunsetenv(kUnpluggedDisplaysVariable);
    audioMachineReloaded();
}

bool conforms(const MachineState &s, const QString &className, const QString &wanted)
{
    QString at = className;
    // Climbs the superclass links until it reaches wanted or a class with no superclass. The
    // 64-step limit makes a loop among profile classes give false instead of running forever.
    for (int guard = 0; !at.isEmpty() && guard < 64; ++guard) {
        if (at == wanted)
            return true;
        at = s.superclass.value(at);
    }
    return false;
}

bool matches(const MachineState &s, const SimEntry &e, const Matching &m)
{
    // Terminated entries and the root never match. An empty class or name matches any entry, and
    // every property asked for must be present with an equal value.
    if (e.terminated || e.id == s.root)
        return false;
    if (!m.className.isEmpty() && !conforms(s, e.className, matchingAlias(m.className)))
        return false;
    if (!m.name.isEmpty() && e.name != m.name)
        return false;
    for (auto it = m.properties.begin(); it != m.properties.end(); ++it)
        if (!e.properties.contains(it.key()) || e.properties.value(it.key()) != it.value())
            return false;
    return true;
}

void notify(MachineState &s, RegistryNotification type, const QList<EntryId> &ids)
{
    Machine &machine = Machine::instance();
    for (const Registration &r : machine.registrations) {
        // Only registrations of this notification type whose context object still exists are
        // considered.
        if (r.type != type || !r.context)
            continue;
        QList<EntryId> hit;
        for (EntryId id : ids) {
            SimEntry e = s.entries.value(id);
            // The entry is matched on a copy with terminated cleared, because matches would
            // otherwise reject every entry a termination notice is about.
            e.terminated = false; // terminated entries are matched as they were
            if (matches(s, e, r.matching))
                hit.append(id);
        }
        if (hit.isEmpty())
            continue;
        // The handler runs queued on the context object's thread, and only if its alive flag is
        // still set when the call arrives.
        QMetaObject::invokeMethod(
            r.context.data(),
            [alive = r.alive, handler = r.handler, hit] {
                if (*alive)
                    handler(hit);
            },
            Qt::QueuedConnection);
    }
}

quint32 fourCC(const QString &text)
{
    // The text is cut or space-padded to four bytes and packed big-endian, so "ui8" becomes "ui8 "
    // and "flag" becomes 0x666C6167.
    const QByteArray b = text.toLatin1().leftJustified(4, ' ', true);
    return quint32(quint8(b[0])) << 24 | quint32(quint8(b[1])) << 16 | quint32(quint8(b[2])) << 8
           | quint32(quint8(b[3]));
}

QString fourCCText(quint32 code)
{
    // Reverses fourCC, turning the code back into four Latin-1 characters, including any padding
    // spaces.
    const char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(c, 4);
}

std::optional<int> fanOfSpeedKey(const QString &key)
{
    // Accepts only F, one digit, then "Ac": "F1Ac" gives 1, while "F10A" gives nothing.
    if (key.size() != 4 || key[0] != QLatin1Char('F') || !key[1].isDigit() || key.mid(2) != QLatin1String("Ac"))
        return std::nullopt;
    return key[1].digitValue();
}

namespace {
// The fraction bits of a fixed-point type "spXY" (signed) or "fpXY" (unsigned): Y, a hex digit.
std::optional<int> fixedFraction(const QString &type, bool &isSigned)
{
    if (type.size() != 4 || !(type.startsWith(QLatin1String("sp")) || type.startsWith(QLatin1String("fp"))))
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const int whole = type.mid(2, 1).toInt(&ok1, 16);
    const int fraction = type.mid(3, 1).toInt(&ok2, 16);
    isSigned = type.startsWith(QLatin1String("sp"));
    // The whole bits, the fraction bits and the sign bit must add up to 16: "sp78" gives 7 + 8 +
    // 1, so the result is 8, and "fpe2" gives 14 + 2, so the result is 2.
    if (!ok1 || !ok2 || whole + fraction + (isSigned ? 1 : 0) != 16)
        return std::nullopt;
    return fraction;
}
} // namespace

std::optional<double> decodeSmc(quint32 type, const QByteArray &bytes)
{
    const QString t = fourCCText(type);
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = int(bytes.size());
    bool isSigned = false;
    if (const auto fraction = fixedFraction(t, isSigned); fraction && n == 2) {
        const quint16 raw = qFromBigEndian<quint16>(b);
        // Two big-endian bytes divided by 2^fraction: with sp78, 0x19 0x80 is 6528 / 256 = 25.5.
        return (isSigned ? double(qint16(raw)) : double(raw)) / double(1 << *fraction);
    }
    if (t == QLatin1String("flt ") && n == 4) {
        float f;
        std::memcpy(&f, b, 4); // stored in host byte order
        return double(f);
    }
    // Any unsigned type reads 1 to 4 bytes big-endian, whatever width its name gives.
    if ((t == QLatin1String("ui8 ") || t == QLatin1String("ui16") || t == QLatin1String("ui32")) && n >= 1 && n <= 4) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | b[i];
        return double(v);
    }
    if (t == QLatin1String("si8 ") && n == 1)
        return double(qint8(b[0]));
    if (t == QLatin1String("si16") && n == 2)
        return double(qint16(qFromBigEndian<quint16>(b)));
    if (t == QLatin1String("flag") && n == 1)
        return b[0] ? 1.0 : 0.0;
    // An unknown type, or a byte count that does not fit the type, cannot be decoded.
    return std::nullopt;
}

std::optional<QByteArray> encodeSmc(quint32 type, int size, double value)
{
    const QString t = fourCCText(type);
    // The buffer starts zero-filled at the requested size; a type and size that fit no case give
    // nothing.
    QByteArray out(size, '\0');
    auto *b = reinterpret_cast<uchar *>(out.data());
    bool isSigned = false;
    if (const auto fraction = fixedFraction(t, isSigned); fraction && size == 2) {
        // Scales by 2^fraction, rounds, then clamps to the type's range. With sp78, 25.5 becomes
        // 6528 (0x19 0x80), and -200 becomes -51200, which is clamped to -32768.
        const double scaled = std::round(value * double(1 << *fraction));
        if (isSigned)
            qToBigEndian<quint16>(quint16(qint16(std::clamp(scaled, -32768.0, 32767.0))), b);
        else
            qToBigEndian<quint16>(quint16(std::clamp(scaled, 0.0, 65535.0)), b);
        return out;
    }
    if (t == QLatin1String("flt ") && size == 4) {
        const float f = float(value);
        std::memcpy(b, &f, 4);
        return out;
    }
    if ((t == QLatin1String("ui8 ") || t == QLatin1String("ui16") || t == QLatin1String("ui32")) && size >= 1 && size <= 4) {
        quint32 v = quint32(std::clamp(std::round(value), 0.0, 4294967295.0));
        // Writes the value big-endian from the last byte backward: ui16 with size 2 turns 300 into
        // 0x01 0x2C.
        for (int i = size - 1; i >= 0; --i, v >>= 8)
            b[i] = uchar(v & 0xFF);
        return out;
    }
    if (t == QLatin1String("si8 ") && size == 1) {
        b[0] = uchar(qint8(std::clamp(std::round(value), -128.0, 127.0)));
        return out;
    }
    if (t == QLatin1String("si16") && size == 2) {
        qToBigEndian<quint16>(quint16(qint16(std::clamp(std::round(value), -32768.0, 32767.0))), b);
        return out;
    }
    if (t == QLatin1String("flag") && size == 1) {
        b[0] = value != 0 ? 1 : 0;
        return out;
    }
    return std::nullopt;
}

} // namespace platform::sim

namespace platform::sim {

qint64 loadClockMs()
{
    // The timer starts on the first call, so times count from then. A loadClock set on the Machine
    // replaces it.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const auto &clock = Machine::instance().loadClock;
    return clock ? clock() : started.elapsed();
}

std::optional<HostCpuLoadInfo> cpuTicksFromProcStat(const QByteArray &text)
{
    // Uses the first line that begins with "cpu ", the total over all CPUs, and counts a missing
    // field as 0. "cpu 10 2 5 100 3 1 1 0" gives user 10, nice 2, system 5+1+1+0 = 7 and idle
    // 100+3 = 103.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        auto field = [&](int i) { return i < f.size() ? f[i].toULongLong() : 0ull; };
        // user nice system idle iowait irq softirq steal: the host counts in 32 bits and wraps.
        HostCpuLoadInfo info;
        info.user = quint32(field(1));
        info.nice = quint32(field(2));
        info.system = quint32(field(3) + field(6) + field(7) + field(8));
        info.idle = quint32(field(4) + field(5));
        return info;
    }
    return std::nullopt;
}

std::optional<HostCpuLoadInfo> hostTicks(const MachineState &s, QString *error)
{
    const auto fail = [&](const char *text) -> std::optional<HostCpuLoadInfo> {
        if (error)
            *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    // The sources are tried in order: an injected failure, then a ticksSource set on the Machine,
    // then /proc/stat. Every failure gives the same message.
    if (s.failures.contains(QStringLiteral("host.cpuLoad")))
        return fail("(os/kern) failure");
    if (const auto &source = Machine::instance().ticksSource) {
        if (auto ticks = source())
            return ticks;
        return fail("(os/kern) failure");
    }
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return fail("(os/kern) failure");
    if (auto ticks = cpuTicksFromProcStat(stat.readAll()))
        return ticks;
    return fail("(os/kern) failure");
}

} // namespace platform::sim

namespace platform {

bool machineIsReady(QString *problem)
{
    // Loads the machine on first call; after that it reports ready without reloading.
    return sim::Machine::instance().load(problem);
}

} // namespace platform
