// Each machine profile loads and answers what it describes; a malformed one is refused with the
// file and the field named.
#include "machine_fixture.h"

#include "platform/biometrics.h"
#include "platform/host.h"
#include "platform/power_sources.h"
#include "platform/registry.h"
#include "platform/screens.h"
#include "platform/smc.h"
#include "platform/sysctl.h"
#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace platform;

namespace {

// One row per profile. minSmcKeys is a lower bound on the SMC's key count. battery requires both a
// power-source registry entry and power source descriptions. bootVolumeProtocol is checked on the
// disk the bundle runs from.
struct ProfileFacts
{
    const char *profile;
    const char *model;
    const char *brand;
    int minSmcKeys;
    bool battery;
    bool builtinScreen;
    const char *bootVolumeProtocol; // of the volume the bundle runs from
};

// Each parameter loads its profile on top of the fixture's default, and the fixture's TearDown
// restores the default for the next test.
class ProfileTest : public SimulatedMac, public ::testing::WithParamInterface<ProfileFacts>
{
};

// Opens a connection of type 1 and calls struct method 2 with a read-bytes command for the key
// "#KEY", asking for 4 bytes. It reads the data as big-endian, so bytes 00 00 01 2c give 300. A
// failed open returns 0, which still meets a minimum of 0.
int smcKeyCount()
{
    SmcConnection c = 0;
    if (smc().open(1, c) != kIoReturnSuccess)
        return 0;
    SmcBlock in, out;
    in.setU32(SmcBlock::kKey, smcFourCC("#KEY"));
    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadBytes;
    in.setU32(SmcBlock::kDataSize, 4);
    smc().callStructMethod(c, 2, in, out);
    smc().close(c);
    const quint8 *d = out.bytes.data() + SmcBlock::kData;
    return int(quint32(d[0]) << 24 | quint32(d[1]) << 16 | quint32(d[2]) << 8 | d[3]);
}

// The volume is the first three slash-separated sections of the path: "/Volumes/Stick/App.app"
// gives "", "Volumes" and "Stick", which join as "/Volumes/Stick". Any path outside /Volumes/
// belongs to the root volume "/".
QString volumeOf(const QString &bundlePath)
{
    return bundlePath.startsWith(QLatin1String("/Volumes/")) ? bundlePath.section(QLatin1Char('/'), 0, 2)
                                                              : QStringLiteral("/");
}

} // namespace

TEST_P(ProfileTest, AnswersWhatItDescribes)
{
    const ProfileFacts f = GetParam();
    use(QString::fromLatin1(f.profile));

    // The sysctl text and integer reads return optionals. An unknown name therefore yields no
    // value at all rather than an empty string.
    EXPECT_EQ(sysctl().text(QStringLiteral("hw.model")), QString::fromLatin1(f.model));
    EXPECT_EQ(sysctl().text(QStringLiteral("machdep.cpu.brand_string")), QString::fromLatin1(f.brand));
    EXPECT_EQ(sysctl().integer(QStringLiteral("hw.memsize")), qint64(host().physicalMemoryBytes()));
    EXPECT_FALSE(sysctl().text(QStringLiteral("hw.no.such.name")));

    const EntryId expert = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOPlatformExpertDevice")));
    ASSERT_NE(expert, kNoEntry);
    EXPECT_FALSE(registry().property(expert, QStringLiteral("IOPlatformUUID")).toString().isEmpty());

    // This is only a lower bound, so a profile may hold more keys than its row names.
    EXPECT_GE(smcKeyCount(), f.minSmcKeys);
    EXPECT_EQ(registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOPMPowerSource"))) != kNoEntry,
              f.battery);
    // A battery shows up in both places or in neither: the registry's power-source entry and the
    // power sources descriptions must agree with the row.
    EXPECT_EQ(powerSources().powerSourceDescriptions().isEmpty(), !f.battery);

    const auto main = screens().mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->isBuiltin, f.builtinScreen);
    EXPECT_GT(main->modePixelSize.width(), 0);

    // The protocol is looked up for the volume holding the bundle, so it changes with where the
    // bundle runs from, not with the machine's internal disk.
    const auto description = volumes().diskDescription(volumeOf(host().bundlePath()));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value(QStringLiteral("DADeviceProtocol")).toString(),
              QString::fromLatin1(f.bootVolumeProtocol));
    EXPECT_GE(host().osVersion(), QVersionNumber(10, 15));
}

INSTANTIATE_TEST_SUITE_P(
    AllMachines, ProfileTest,
    ::testing::Values(
        ProfileFacts{"mbp15-intel-touchbar", "MacBookPro15,1", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", 300, true, true, "USB"},
        // Apple-silicon controllers hold well over a thousand keys.
        ProfileFacts{"mbp18-apple-silicon", "MacBookPro18,3", "Apple M1 Pro", 1000, true, true, "Apple Fabric"},
        ProfileFacts{"mba-m2", "Mac14,2", "Apple M2", 1000, true, true, "USB"},
        ProfileFacts{"imac-intel", "iMac19,1", "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz", 200, false, true, "USB"},
        ProfileFacts{"mbp13-sata", "MacBookPro9,2", "Intel(R) Core(TM) i5-3210M CPU @ 2.50GHz", 200, true, true, "SATA"},
        ProfileFacts{"macmini-m4", "Mac16,10", "Apple M4", 1000, false, false, "USB"},
        ProfileFacts{"not-a-mac", "Standard PC (Q35 + ICH9, 2009)", "Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz", 0, false, false, "SATA"}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores. Hyphens therefore become
        // underscores: mbp15-intel-touchbar becomes mbp15_intel_touchbar.
        std::string name = info.param.profile;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(SimulatedMac, ProfileFactsTheProbesDependOn)
{
    // Intel: the memory device tree with NUL-separated slot data and the 2.6 GHz clock.
    const EntryId memory = registry().entryFromPath(QStringLiteral("IODeviceTree:/memory"));
    ASSERT_NE(memory, kNoEntry);
    // The expected bytes contain NULs, so the length 14 must be given. Without it the QByteArray
    // would stop at the first NUL.
    EXPECT_EQ(registry().property(memory, QStringLiteral("dimm-types")).toByteArray(),
              QByteArray("LPDDR3\0LPDDR3\0", 14));
    // The clock in Hz matches the 2.60GHz in this profile's brand string.
    EXPECT_EQ(sysctl().integer(QStringLiteral("hw.cpufrequency")), 2600000000);

    // Apple silicon: no memory tree, no clock, a battery whose date lives only in BatteryData,
    // and the "M4" desktop without a battery.
    use(QStringLiteral("mbp18-apple-silicon"));
    EXPECT_EQ(registry().entryFromPath(QStringLiteral("IODeviceTree:/memory")), kNoEntry);
    EXPECT_FALSE(sysctl().integer(QStringLiteral("hw.cpufrequency")));
    const EntryId battery = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOPMPowerSource")));
    const auto props = registry().properties(battery);
    ASSERT_TRUE(props);
    // The date exists only inside the nested BatteryData map. A probe that reads only top-level
    // properties finds no date here.
    EXPECT_FALSE(props->contains(QStringLiteral("ManufactureDate")));
    EXPECT_TRUE(props->value(QStringLiteral("BatteryData")).toMap().contains(QStringLiteral("ManufactureDate")));

    use(QStringLiteral("not-a-mac"));
    EXPECT_FALSE(sysctl().text(QStringLiteral("hw.model"))->contains(QLatin1String("Mac")));
    EXPECT_FALSE(smc().servicePresent());
    EXPECT_FALSE(biometrics().canEvaluatePolicy(AuthPolicy::DeviceOwnerAuthentication).canEvaluate);
}

// Path resolution: with no variable set it uses the default path. A bare name becomes
// ":/machines/<name>.json", and a file path is used as is.
TEST_F(SimulatedMac, ActiveProfileFollowsTheEnvironment)
{
    qunsetenv("TESSIV_MACHINE");
    EXPECT_EQ(sim::activeProfilePath(), sim::defaultProfilePath());
    qputenv("TESSIV_MACHINE", "macmini-m4");
    EXPECT_EQ(sim::activeProfilePath(), QStringLiteral(":/machines/macmini-m4.json"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mine.json"));
    QFile::copy(QStringLiteral(":/machines/mba-m2.json"), file);
    qputenv("TESSIV_MACHINE", file.toLocal8Bit());
    EXPECT_EQ(sim::activeProfilePath(), file);

    // Loading a profile by path points child processes (the tool stand-ins) at it as well.
    use(QStringLiteral("imac-intel"));
    // use loads by resource path, and afterwards the variable holds only the file name.
    // activeProfilePath resolves that name back under :/machines/.
    EXPECT_EQ(qEnvironmentVariable("TESSIV_MACHINE"), QStringLiteral("imac-intel.json"));
    EXPECT_EQ(sim::activeProfilePath(), QStringLiteral(":/machines/imac-intel.json"));
}

TEST_F(SimulatedMac, CommandsAreFoundByTheirExactArgumentList)
{
    const auto profile = sim::loadProfile(QStringLiteral(":/machines/imac-intel.json"));
    ASSERT_TRUE(profile);
    // The match is on the whole argument list. The three-word diskutil call finds its entry, while
    // its two-word prefix on the next line finds none.
    const auto *info = profile->findCommand({QStringLiteral("diskutil"), QStringLiteral("info"), QStringLiteral("/dev/disk1")});
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->stdoutFile, QStringLiteral("outputs/imac-intel/diskutil-info-disk1.txt"));
    EXPECT_EQ(profile->findCommand({QStringLiteral("diskutil"), QStringLiteral("info")}), nullptr);

    sim::ProfileCommand missing;
    missing.stdoutFile = QStringLiteral("outputs/nowhere.txt");
    QString error;
    // The output file is resolved relative to the profile, so the error names the profile file
    // even though the missing path came from a hand-made command.
    EXPECT_FALSE(profile->commandOutput(missing, &error));
    EXPECT_TRUE(error.contains(QLatin1String("imac-intel.json"))) << error.toStdString();
}

// ---------------------------------------------------------------------------- malformed files

namespace {
struct Malformed
{
    const char *name;
    const char *from; // text replaced in a valid profile ...
    const char *to;   // ... by this
    const char *field; // what the message must name
};

class MalformedProfile : public ::testing::TestWithParam<Malformed>
{
};

// Far deeper than any reader of a profile should recurse.
const std::string kDeepNesting =
    "\"name\": \"mba-m2\", \"deep\": " + std::string(100000, '[') + std::string(100000, ']') + ",";
} // namespace

// Each case edits the first occurrence of from in the valid mba-m2 profile and saves the result as
// broken-air.json. Loading must fail with a message that starts with that file name and names the
// field.
TEST_P(MalformedProfile, IsRefusedNamingFileAndField)
{
    QFile source(QStringLiteral(":/machines/mba-m2.json"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray text = source.readAll();
    const QByteArray from = GetParam().from;
    // Asserting that the text is present makes a changed base profile fail here, rather than
    // quietly testing an unbroken file.
    ASSERT_TRUE(text.contains(from)) << GetParam().from;
    text.replace(text.indexOf(from), from.size(), GetParam().to);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken-air.json"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    QString error;
    EXPECT_FALSE(sim::loadProfile(path, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("broken-air.json: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().field))) << error.toStdString();

    // The machine in use stays as it was.
    const QString before = sim::currentProfileFile();
    // useProfile refuses the same file without touching the machine in use. A bad file therefore
    // never half-replaces the current profile.
    EXPECT_FALSE(sim::useProfile(path));
    EXPECT_EQ(sim::currentProfileFile(), before);
}

// 1e400 is beyond the double range, so the parser refuses it as not JSON. Removing a command's
// stdoutFile, or pointing it out of its folder with "..", is refused at commands[0]. The other
// cases put a wrong type or an out-of-range value into one named field.
INSTANTIATE_TEST_SUITE_P(
    Fields, MalformedProfile,
    ::testing::Values(
        Malformed{"NotJson", "\"name\": \"mba-m2\",", "\"name\": \"mba-m2\",,", "not JSON"},
        Malformed{"NumberOutOfRange", "\"name\": \"mba-m2\",", "\"name\": \"mba-m2\", \"big\": 1e400,",
                  "not JSON"},
        Malformed{"NestedTooDeep", "\"name\": \"mba-m2\",", kDeepNesting.c_str(), "nested deeper"},
        Malformed{"NoModel", "\"model\": \"Mac14,2\"", "\"model\": 14", "model"},
        Malformed{"BadOsVersion", "\"osVersion\": [13, 6, 7]", "\"osVersion\": [13, 6]", "host.osVersion"},
        Malformed{"UnknownParent", "\"parent\": \"arm-io\"", "\"parent\": \"arm-ioo\"", "registry["},
        Malformed{"DuplicateId", "\"id\": \"agx\"", "\"id\": \"smc\"", ".id"},
        Malformed{"BadData", "\"data\": \"4a343133", "\"data\": \"zz343133", ".data"},
        Malformed{"LongSmcKey", "\"key\": \"FNum\"", "\"key\": \"FNumb\"", "smc.keys["},
        Malformed{"LoadOnDataKey", "\"key\": \"ACID\", \"type\": \"ch8*\", \"bytes\": \"0000000000000000\"",
                  "\"key\": \"ACID\", \"type\": \"ch8*\", \"bytes\": \"0000000000000000\", \"load\": 3",
                  "smc.keys["},
        Malformed{"TopSpeedOfATemperature", R"({"key": "TB0T", "type": "sp78", "bytes": "1e00", "load": 33.0})",
                  R"({"key": "TB0T", "type": "sp78", "bytes": "1e00", "load": 33.0, "top": 40})", "].top"},
        Malformed{"CommandWithoutOutput", "\"stdoutFile\": \"outputs/mba-m2/SPHardwareDataType.txt\",", "",
                  "commands[0]"},
        Malformed{"CommandOutsideFolder", "outputs/mba-m2/SPHardwareDataType.txt", "../../etc/passwd",
                  "commands[0].stdoutFile"},
        Malformed{"SysctlObject", "\"kern.osversion\": \"22H417\"", "\"kern.osversion\": {}",
                  "sysctl.kern.osversion"},
        Malformed{"AudioDataSource", "\"dataSource\": \"ispk\"", "\"dataSource\": \"speaker\"",
                  "audio.dataSource"},
        Malformed{"AudioVolume", "\"volume\": 0.5", "\"volume\": 5", "audio.volume"},
        Malformed{"WarmingAtOnce", "\"warmingSeconds\": 12", "\"warmingSeconds\": 0", "thermal.warmingSeconds"},
        Malformed{"ResolvedNameNoText", "\"resolves\": [\"www.example.com\"", "\"resolves\": [7", "network.resolves"}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ facts that must agree

namespace {
// The year a 12-character serial number's fourth character names, within its decade: two letters
// a year from "C" (first half of 2010 or 2020); nothing for another length or an unknown letter.
std::optional<int> serialYearDigit(const QString &serial)
{
    // Letters map in pairs: C and D give 0, F and G give 1, up to Y and Z giving 9. A fourth
    // character of L sits at index 7, and 7 / 2 gives 3.
    static const QString letters = QStringLiteral("CDFGHJKLMNPQRSTVWXYZ");
    // A serial of any other length yields nothing, so the year check below is skipped for it.
    if (serial.size() != 12)
        return std::nullopt;
    const qsizetype i = letters.indexOf(serial.at(3));
    if (i < 0)
        return std::nullopt;
    return int(i / 2);
}
} // namespace

// Every profile's facts agree with each other, as on a real machine: the identity the registry
// gives, the production year its serial number encodes, the core counts and the SMC service.
TEST_F(SimulatedMac, EachProfileAgreesWithItself)
{
    // Every compiled-in profile is listed. At least seven are expected, one for each parameter row
    // of ProfileTest.
    const QStringList files = QDir(QStringLiteral(":/machines")).entryList({QStringLiteral("*.json")});
    ASSERT_GE(files.size(), 7);
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto profile = sim::loadProfile(QStringLiteral(":/machines/") + file);
        ASSERT_TRUE(profile);
        // use adds the resource folder and the ".json" itself, so it is given the base name, such
        // as "mba-m2".
        use(QFileInfo(file).baseName());
        const QVariantMap &doc = profile->document;

        const EntryId expert = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOPlatformExpertDevice")));
        const QString serial = registry().property(expert, QStringLiteral("IOPlatformSerialNumber")).toString();
        EXPECT_EQ(serial, doc.value(QStringLiteral("serialNumber")).toString());
        EXPECT_EQ(registry().property(expert, QStringLiteral("IOPlatformUUID")).toString(),
                  doc.value(QStringLiteral("uuid")).toString());
        EXPECT_EQ(sysctl().text(QStringLiteral("hw.model")), profile->model);

        // A machine sold as "(..., 2021)" is made in a year ending in 1.
        const QRegularExpressionMatch year =
            QRegularExpression(QStringLiteral("\\b(20\\d\\d)\\)")).match(doc.value(QStringLiteral("description")).toString());
        // The check runs only when both the serial gives a digit and the description holds a year
        // before ")". For "2021)", 2021 % 10 is 1, so the serial's letter must be J or K.
        if (const auto digit = serialYearDigit(serial); digit && year.hasMatch()) {
            EXPECT_EQ(*digit, year.captured(1).toInt() % 10) << serial.toStdString();
        }

        // The darwin release belongs to the macOS version (macOS 11 and later: major + 9).
        EXPECT_EQ(sysctl().text(QStringLiteral("kern.osrelease"))->section(QLatin1Char('.'), 0, 0).toInt(),
                  host().osVersion().majorVersion() + 9);

        // A missing count reads as 0, so a profile with neither count still passes the checks
        // below.
        const qint64 cores = sysctl().integer(QStringLiteral("hw.physicalcpu")).value_or(0);
        const qint64 threads = sysctl().integer(QStringLiteral("hw.logicalcpu")).value_or(0);
        // When the performance-level counts exist, the two levels sum to the physical cores and
        // each core runs one thread. Otherwise a core may run two threads: 6 cores pass with 6 or
        // 12 threads, but not with 8.
        if (const auto performance = sysctl().integer(QStringLiteral("hw.perflevel0.physicalcpu"))) {
            EXPECT_EQ(*performance + sysctl().integer(QStringLiteral("hw.perflevel1.physicalcpu")).value_or(0), cores);
            EXPECT_EQ(threads, cores);
        } else {
            EXPECT_TRUE(threads == cores || threads == 2 * cores) << threads << " threads, " << cores << " cores";
        }

        // An AppleSMC registry entry must exist exactly when the SMC service reports itself
        // present.
        EXPECT_EQ(registry().firstMatchingService(Matching::ofClass(QStringLiteral("AppleSMC"))) != kNoEntry,
                  smc().servicePresent());
    }
}

// A profile may switch look-up failures on for its whole life and hold dates among its
// registry properties.
TEST_F(SimulatedMac, ProfileFailuresAndDatesLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.json"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The profile lists lookups that fail for its whole life: a registry match by class, one
    // sysctl name, and opening the SMC. Dates and data appear as objects inside properties.
    out.write(R"({"model": "MacBookPro15,1", "host": {"osVersion": [13, 4, 1]},
        "sysctl": {"hw.model": "MacBookPro15,1", "hw.pagesize": 4096},
        "registry": [{"id": "disp", "class": "AppleCLCD2", "name": "disp0",
                      "properties": {"built": {"date": "2021-10-26T09:30:00Z"}, "tags": [1, {"data": "00ff"}]}}],
        "smc": {"present": true, "keys": [{"key": "#KEY", "type": "ui32", "bytes": "00000001"}]},
        "failures": {"lookups": ["registry.match:AppleCLCD2", "sysctl:hw.model", "smc.open"]}})");
    out.close();
    QString error;
    ASSERT_TRUE(sim::useProfile(path, &error)) << error.toStdString();

    // This is true only when all three named lookups fail together.
    auto failing = [] {
        QList<EntryId> ids;
        SmcConnection c = 0;
        return registry().matchingServices(Matching::ofClass(QStringLiteral("AppleCLCD2")), ids) != kIoReturnSuccess
               && !sysctl().text(QStringLiteral("hw.model")) && smc().open(0, c) != kIoReturnSuccess;
    };
    EXPECT_TRUE(failing());
    EXPECT_EQ(sysctl().integer(QStringLiteral("hw.pagesize")), 4096); // only the named ones fail
    sim::reset(); // the profile's own failures stay
    EXPECT_TRUE(failing());
    // Clearing one named failure lets hw.model read its value from the profile's sysctl section,
    // while the other two lookups still fail.
    sim::clearFailure(QStringLiteral("sysctl:hw.model"));
    EXPECT_EQ(sysctl().text(QStringLiteral("hw.model")), QStringLiteral("MacBookPro15,1"));

    const EntryId display = sim::entryById(QStringLiteral("disp"));
    const QVariant built = registry().property(display, QStringLiteral("built"));
    // A {"date": ...} object loads as a UTC QDateTime. A {"data": "00ff"} object inside a list
    // loads as the bytes 0x00 and 0xff, and plain numbers stay numbers.
    ASSERT_EQ(built.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(built.toDateTime(), QDateTime(QDate(2021, 10, 26), QTime(9, 30), Qt::UTC));
    const QVariantList tags = registry().property(display, QStringLiteral("tags")).toList();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].toLongLong(), 1);
    EXPECT_EQ(tags[1].toByteArray(), QByteArray("\x00\xff", 2));
}
