/*
 * Answers questions about a machine from its model identifier, using two constant tables that map
 * identifiers to marketing names and to chip names. The notebook and desktop tests check the
 * identifier's prefix first, then a marketing name from a replaceable source, then the table's
 * name. The source is shared state under one mutex. By default it reads a property of the
 * application delegate's device-information object anew on each call.
 */
#include "app/mac_utility.h"

#include "app/app_delegate.h"
#include "service/quenvo_log_sender.h"

#include <QMutex>

#include <array>
#include <utility>

namespace {

using Row = std::pair<const char *, const char *>;

// Identifier -> marketing name, compared whole and case-sensitively, in row order.
constexpr std::array<Row, 22> kMarketNames{{
    {"MacBookPro17,1", "MacBook Pro (13-inch, M1, 2020)"},
    {"MacBookPro18,3", "MacBook Pro (14-inch, 2021)"},
    {"MacBookPro18,4", "MacBook Pro (14-inch, 2021)"},
    {"MacBookPro18,1", "MacBook Pro (16-inch, 2021)"},
    {"MacBookPro18,2", "MacBook Pro (16-inch, 2021)"},
    {"Mac14,7", "MacBook Pro (13-inch, M2, 2022)"},
    {"MacBookAir10,1", "MacBook Air (M1, 2020)"},
    {"Mac14,2", "MacBook Air (M2, 2022)"},
    {"Mac14,15", "MacBook Air (15-inch, M2, 2023)"},
    {"Mac15,2", "MacBook Air (13-inch, M3, 2024)"},
    {"Mac15,13", "MacBook Air (15-inch, M3, 2024)"},
    {"iMac21,1", "iMac (24-inch, M1, 2021)"},
    {"iMac21,2", "iMac (24-inch, M1, 2021)"},
    {"Macmini9,1", "Mac mini (M1, 2020)"},
    {"Mac13,1", "Mac Studio (2022)"},
    {"Mac13,2", "Mac Studio (2022)"},
    {"Mac14,6", "MacBook Pro (16-inch, 2023)"},
    {"Mac14,10", "MacBook Pro (16-inch, 2023)"},
    {"Mac14,5", "MacBook Pro (14-inch, 2023)"},
    {"Mac14,9", "MacBook Pro (14-inch, 2023)"},
    {"Mac14,3", "Mac mini (2023)"},
    {"Mac14,12", "Mac mini (2023)"},
}};

// Identifier -> Apple-silicon chip name.
constexpr std::array<Row, 16> kChipNames{{
    {"MacBookPro17,1", "M1"},
    {"MacBookPro18,3", "M1 Pro"},
    {"MacBookPro18,4", "M1 Max"},
    {"MacBookPro18,1", "M1 Pro"},
    {"MacBookPro18,2", "M1 Max"},
    {"Mac14,7", "M2"},
    {"MacBookAir10,1", "M1"},
    {"Mac14,2", "M2"},
    {"Mac14,15", "M2"},
    {"Mac15,13", "M3"},
    {"Mac15,2", "M3"},
    {"iMac21,1", "M1"},
    {"iMac21,2", "M1"},
    {"Macmini9,1", "M1"},
    {"Mac13,1", "M1 Max"},
    {"Mac13,2", "M1 Ultra"},
}};

// Scans the rows in order and returns the first whose identifier equals modelID exactly, case
// included: "Mac14,2" yields "MacBook Air (M2, 2022)", while "mac14,2" yields nothing.
template <std::size_t N>
std::optional<QString> lookUp(const std::array<Row, N> &table, const QString &modelID)
{
    for (const Row &row : table) {
        if (modelID == QLatin1String(row.first))
            return QString::fromLatin1(row.second);
    }
    return std::nullopt;
}

QMutex sourceLock;
MacUtility::ModelNameSource customSource;

// An absent name never matches, so a name not known yet decides nothing.
bool startsWith(const std::optional<QString> &text, const char *prefix)
{
    return text && text->startsWith(QLatin1String(prefix), Qt::CaseSensitive);
}

} // namespace

std::optional<QString> MacUtility::marketNameOfDeviceType(const QString &modelID)
{
    return lookUp(kMarketNames, modelID);
}

std::optional<QString> MacUtility::appleSiliconNameOfDeviceType(const QString &modelID)
{
    // The chip table has fewer rows than the marketing one: "Mac14,6" has a marketing name but
    // gets no chip name.
    return lookUp(kChipNames, modelID);
}

void MacUtility::setModelNameFromWebSource(ModelNameSource source)
{
    QMutexLocker lock(&sourceLock);
    customSource = std::move(source);
}

std::optional<QString> MacUtility::currentModelNameFromWeb()
{
    ModelNameSource source;
    {
        QMutexLocker lock(&sourceLock);
        // The function is copied under the lock and called after the lock is released, so a source
        // that itself sets or reads the source does not block on the mutex.
        source = customSource;
    }
    if (source)
        return source();
    // The application's device-information object, as it stands at this moment.
    AppDelegate *delegate = AppDelegate::shared();
    const QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    if (!info)
        return std::nullopt;
    // A missing property gives nothing; a present one is converted to text, so an empty string
    // counts as a known, empty name.
    const QVariant name = info->property("ModelNameFromWeb");
    return name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt;
}

bool MacUtility::isMacBook(const QString &modelID)
{
    return isMacBook(modelID, &MacUtility::currentModelNameFromWeb);
}

bool MacUtility::isComputerHost(const QString &modelID)
{
    return isComputerHost(modelID, &MacUtility::currentModelNameFromWeb);
}

// An identifier starting with "MacBook" decides at once. Otherwise the given name, then the
// table's name, must start with "MacBook". For "Mac14,7" with the name unknown, only the table's
// "MacBook Pro (13-inch, M2, 2022)" makes it true.
bool MacUtility::isMacBook(const QString &modelID, const std::function<std::optional<QString>()> &modelNameFromWeb)
{
    if (modelID.startsWith(QLatin1String("MacBook")))
        return true;
    // The log line and the test below each call the source, so they may see different names.
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("this modelNameFromWeb is ") + modelNameFromWeb().value_or(QString()), 1);
    if (startsWith(modelNameFromWeb(), "MacBook"))
        return true;
    return startsWith(marketNameOfDeviceType(modelID), "MacBook");
}

bool MacUtility::isComputerHost(const QString &modelID,
                                const std::function<std::optional<QString>()> &modelNameFromWeb)
{
    // Newer identifiers such as "Mac14,3" are decided only through a marketing name, here the
    // table's "Mac mini (2023)".
    if (modelID.startsWith(QLatin1String("Macmini")) || modelID.startsWith(QLatin1String("MacPro")))
        return true;
    // The name is read anew for each test: the look-up may answer in between.
    if (startsWith(modelNameFromWeb(), "Mac Studio") || startsWith(modelNameFromWeb(), "Mac mini")
        || startsWith(modelNameFromWeb(), "Mac Pro"))
        return true;
    const std::optional<QString> market = marketNameOfDeviceType(modelID);
    return startsWith(market, "Mac Studio") || startsWith(market, "Mac mini");
}

// Each use defines an accessor returning a reference to a function-local static string, built on
// the first call and shared by all later ones.
#define TESSIV_MARKET_NAME(function, text)                                                        \
    const QString &MacUtility::function()                                                         \
    {                                                                                             \
        static const QString name = QStringLiteral(text);                                         \
        return name;                                                                              \
    }
TESSIV_MARKET_NAME(marketNameMacBookPro13In2020, "MacBook Pro (13-inch, M1, 2020)")
TESSIV_MARKET_NAME(marketNameMacBookPro14In2021, "MacBook Pro (14-inch, 2021)")
TESSIV_MARKET_NAME(marketNameMacBookPro16In2021, "MacBook Pro (16-inch, 2021)")
TESSIV_MARKET_NAME(marketNameMacBookPro13In2022, "MacBook Pro (13-inch, M2, 2022)")
TESSIV_MARKET_NAME(marketNameMacBookAir13In2020, "MacBook Air (M1, 2020)")
TESSIV_MARKET_NAME(marketNameMacBookAir13In2022, "MacBook Air (M2, 2022)")
TESSIV_MARKET_NAME(marketNameiMac24In2021, "iMac (24-inch, M1, 2021)")
TESSIV_MARKET_NAME(marketNameMacMini2020, "Mac mini (M1, 2020)")
TESSIV_MARKET_NAME(marketNameMacStudio2022, "Mac Studio (2022)")
#undef TESSIV_MARKET_NAME
