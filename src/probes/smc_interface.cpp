/*
 * Packs four-character SMC keys into numbers, decodes a key's bytes by its data type, and reads
 * keys in two ways. SMCInterface opens a fresh connection for every exchange through callSMCOnce
 * and counts the user-client calls it makes. The module functions share one handle,
 * g_moduleConnection, guarded by moduleLock, and readSmcKey opens a temporary handle when none is
 * open. Either way, a key read takes two exchanges: key information first (data size and type),
 * then a request for that many bytes.
 */
#include "probes/smc_interface.h"

#include "platform/smc.h"

#include <QMutex>

#include <atomic>

#include <cstdio>
#include <cstring>

using platform::IoReturn;
using platform::SmcBlock;

// ---- Keys and data types ----

quint32 smcKeyFromString(const QString &text)
{
    // Only the first four characters count, each as one byte, so "TC0P" packs to 0x54433050.
    const QByteArray latin = text.left(4).toLatin1();
    quint32 value = 0;
    for (char c : latin)
        value = value * 256 + quint8(c);
    return value;
}

QString smcStringFromKey(quint32 key)
{
    // Each shift keeps only its low byte through the char cast, so 0x54433050 gives "TC0P". The
    // string is always four characters long, zero bytes included.
    const char chars[4] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
    return QString::fromLatin1(chars, 4);
}

// ---- Decoders ----

uint smcUintValue(const QByteArray &bytes)
{
    // An empty array gives 0.
    quint32 value = 0;
    for (char b : bytes)
        value = value * 256 + quint8(b);
    return value;
}

std::optional<float> smcFpe2Truncated(const QByteArray &bytes)
{
    const int n = int(bytes.size());
    if (n == 0)
        return 0.0f;
    if (n >= 12)
        return std::nullopt; // the first byte's shift (66 bits and more) leaves any 64-bit sum
    // The last byte adds only its top six bits. For 0x1F 0x43 the sum is 67 >> 2 = 16 plus 31 << 6
    // = 1984, giving 2000, where smcFpe2 gives 2000.75.
    quint64 sum = quint8(bytes[n - 1]) >> 2;
    for (int i = 0; i < n - 1; ++i) {
        // The shift is at least 6 here because i < n - 1, so the test below never shifts by 64.
        const int shift = 6 * (n - 1 - i);
        const quint64 byte = quint8(bytes[i]);
        // A byte whose bits would leave the 64-bit sum makes the value unknown, never a wrapped one.
        if ((byte >> (64 - shift)) != 0)
            return std::nullopt;
        // Even when each byte fits, adding it can still carry past 64 bits.
        if (__builtin_add_overflow(sum, byte << shift, &sum))
            return std::nullopt;
    }
    return float(sum);
}

std::optional<double> smcFpe2(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // Bytes past the second are ignored: 0x1F 0x43 gives (7936 + 67) * 0.25 = 2000.75.
    return (quint8(bytes[0]) * 256 + quint8(bytes[1])) * 0.25;
}

std::optional<double> smcSp78(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // Only the first byte is signed: 0x2A 0x80 gives (42 * 256 + 128) / 256 = 42.5.
    return (qint8(bytes[0]) * 256 + quint8(bytes[1])) / 256.0;
}

std::optional<float> smcFlt(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    float value;
    // The copy takes the first four bytes without an aliasing cast; any further bytes are ignored.
    std::memcpy(&value, bytes.constData(), 4);
    return value;
}

namespace {
using Decoder = QVariant (*)(const QByteArray &);

struct TypeDecoder
{
    quint32 type;
    Decoder decode;
};

QVariant rawBytes(const QByteArray &bytes) { return bytes; }

// Looked up linearly by the packed four-character type; a type not listed falls through to the raw
// bytes in smcDecodeValue.
const TypeDecoder kDecoders[] = {
    {platform::smcFourCC("flag"),
     [](const QByteArray &b) { return b.size() == 1 ? QVariant(b[0] != 0) : rawBytes(b); }},
    {platform::smcFourCC("fpe2"),
     [](const QByteArray &b) {
         // An unknown fpe2 gives an invalid QVariant rather than the raw bytes, so callers drop
         // the key as if it had no value.
         const std::optional<float> value = smcFpe2Truncated(b);
         return value ? QVariant(*value) : QVariant();
     }},
    {platform::smcFourCC("si16"),
     [](const QByteArray &b) {
         // 0xFF 0xFE reads -2; fewer than two bytes stay raw.
         return b.size() < 2 ? rawBytes(b)
                             : QVariant::fromValue(qint16(quint16(quint8(b[0]) << 8 | quint8(b[1]))));
     }},
    {platform::smcFourCC("si8 "),
     [](const QByteArray &b) { return b.isEmpty() ? rawBytes(b) : QVariant(int(qint8(b[0]))); }},
    {platform::smcFourCC("sp78"),
     [](const QByteArray &b) {
         const auto v = smcSp78(b);
         return v ? QVariant(*v) : rawBytes(b);
     }},
    {platform::smcFourCC("ui8 "), [](const QByteArray &b) { return QVariant(smcUintValue(b)); }},
    {platform::smcFourCC("ui16"), [](const QByteArray &b) { return QVariant(smcUintValue(b)); }},
    {platform::smcFourCC("ui32"), [](const QByteArray &b) { return QVariant(smcUintValue(b)); }},
};
} // namespace

QVariant smcDecodeValue(quint32 dataType, const QByteArray &bytes)
{
    // The first entry with the same type wins.
    for (const TypeDecoder &d : kDecoders) {
        if (d.type == dataType)
            return d.decode(bytes);
    }
    return rawBytes(bytes);
}

// ---- SMCInterface ----

namespace {
constexpr quint32 kClientTypeReader = 1; // SMCInterface connections
constexpr quint32 kClientTypeModule = 0; // the module connection
constexpr quint32 kMethodOpen = 0;
constexpr quint32 kMethodClose = 1;
constexpr quint32 kMethodExchange = 2;

// A statistics counter only, so relaxed ordering is enough; it orders no other data.
std::atomic<quint64> g_userClientCalls{0};

// One complete open, exchange and close cycle on a fresh connection.
IoReturn callSMCOnce(const SmcBlock &input, SmcBlock &output)
{
    platform::SmcUserClient &client = platform::smc();
    if (!client.servicePresent())
        return platform::kIoReturnNotFound;
    platform::SmcConnection conn = 0;
    const IoReturn opened = client.open(kClientTypeReader, conn);
    // The open is counted even when it fails. A full cycle counts 5 calls, and a failed method 0
    // counts 4.
    g_userClientCalls.fetch_add(1, std::memory_order_relaxed);
    if (opened != platform::kIoReturnSuccess)
        return opened;
    const IoReturn methodOpen = client.callScalarMethod(conn, kMethodOpen);
    IoReturn exchange = platform::kIoReturnSuccess;
    if (methodOpen == platform::kIoReturnSuccess) {
        exchange = client.callStructMethod(conn, kMethodExchange, input, output);
        g_userClientCalls.fetch_add(1, std::memory_order_relaxed);
    }
    // Method 1 and the close are sent even when method 0 failed, so an opened connection is never
    // left behind.
    client.callScalarMethod(conn, kMethodClose);
    client.close(conn);
    g_userClientCalls.fetch_add(3, std::memory_order_relaxed);
    // A failed method 0 is reported ahead of the exchange result, which then stays at its initial
    // success.
    return methodOpen != platform::kIoReturnSuccess ? methodOpen : exchange;
}

// The read's error from an exchange: its own code when it failed, else the result byte's meaning.
qint32 exchangeError(IoReturn code, const SmcBlock &output)
{
    // A transport failure is passed on as is; only a delivered reply is judged by its result byte.
    if (code != platform::kIoReturnSuccess)
        return qint32(code);
    const quint8 result = output.bytes[SmcBlock::kResult];
    if (result == SmcBlock::kResultSuccess)
        return 0;
    // Any nonzero result other than key-not-found counts as a controller failure.
    return result == SmcBlock::kResultKeyNotFound ? SMCInterface::kErrorKeyNotFound
                                                  : SMCInterface::kErrorControllerFailure;
}
} // namespace

quint64 SMCInterface::userClientCalls() { return g_userClientCalls.load(std::memory_order_relaxed); }

std::unique_ptr<SMCInterface> SMCInterface::create()
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<SMCInterface> smc(new SMCInterface);
    if (smc->openConnection() != platform::kIoReturnSuccess)
        return nullptr; // the destructor closes a connection that stayed set
    return smc;
}

SMCInterface::~SMCInterface() { closeConnection(); }

IoReturn SMCInterface::openConnection()
{
    platform::SmcUserClient &client = platform::smc();
    if (!client.servicePresent())
        return platform::kIoReturnNotFound;
    const IoReturn opened = client.open(kClientTypeReader, m_conn);
    if (opened != platform::kIoReturnSuccess) {
        // Cleared so that closeConnection does not close a handle that never opened.
        m_conn = 0;
        return opened;
    }
    // When method 0 fails, m_conn stays set, and create's destructor path closes it.
    return client.callScalarMethod(m_conn, kMethodOpen);
}

void SMCInterface::closeConnection()
{
    // Safe to call repeatedly; the destructor relies on this after an explicit close.
    if (m_conn == 0)
        return;
    platform::smc().callScalarMethod(m_conn, kMethodClose);
    platform::smc().close(m_conn);
    m_conn = 0;
}

IoReturn SMCInterface::exchange(const SmcBlock &input, SmcBlock &output) const
{
    // The kIoReturnNotOpen result reaches readValue's caller unchanged through exchangeError.
    if (m_abandoned && m_abandoned())
        return platform::kIoReturnNotOpen;
    return callSMCOnce(input, output);
}

QVariant SMCInterface::readValue(quint32 key, qint32 *errorCode) const
{
    // Cleared first so that a successful read reports 0 even when the caller passed a stale value.
    if (errorCode)
        *errorCode = 0;
    auto fail = [errorCode](qint32 code) {
        if (errorCode)
            *errorCode = code;
        return QVariant();
    };
    if (key == 0)
        return fail(kErrorBadKey);

    SmcBlock input;
    SmcBlock info;
    input.setU32(SmcBlock::kKey, key);
    input.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadKeyInfo;
    if (const qint32 error = exchangeError(exchange(input, info), info))
        return fail(error);
    // Clamped so the read request and the QByteArray built below never reach past the data area of
    // the block.
    const quint32 dataSize = qMin<quint32>(info.u32(SmcBlock::kDataSize), SmcBlock::kDataCapacity);
    const quint32 dataType = info.u32(SmcBlock::kDataType);

    SmcBlock read;
    SmcBlock output;
    read.setU32(SmcBlock::kKey, key);
    read.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadBytes;
    read.setU32(SmcBlock::kDataSize, dataSize);
    if (const qint32 error = exchangeError(exchange(read, output), output))
        return fail(error);
    // A data size of 0 gives an empty array, which the unsigned decoders read as 0.
    const QByteArray bytes(reinterpret_cast<const char *>(output.bytes.data() + SmcBlock::kData),
                           int(dataSize));
    return smcDecodeValue(dataType, bytes);
}

int SMCInterface::keyCount() const
{
    const QVariant count = readValue(platform::smcFourCC("#KEY"));
    // #KEY decodes through the ui decoders to a UInt; a failed read or any other type gives 0
    // keys.
    return count.typeId() == QMetaType::UInt ? int(count.toUInt()) : 0;
}

quint32 SMCInterface::keyAtIndex(int index) const
{
    SmcBlock input;
    SmcBlock output;
    input.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadIndex;
    input.setU32(SmcBlock::kIndex, quint32(index));
    // Only the transport code is checked here, not the result byte; the key field is returned as
    // the reply filled it.
    if (exchange(input, output) != platform::kIoReturnSuccess)
        return 0;
    return output.u32(SmcBlock::kKey);
}

// ---- Module connection ----

namespace {
QMutex &moduleLock()
{
    // Built on first call, so it exists before any caller locks it, whatever the order of static
    // initialisation.
    static QMutex lock;
    return lock;
}
// 0 means no module connection; read and written only while moduleLock is held, as in every
// function named Locked.
platform::SmcConnection g_moduleConnection = 0;

int openModuleConnectionLocked()
{
    platform::SmcUserClient &client = platform::smc();
    if (!client.servicePresent()) {
        std::printf("Error: no SMC found\n");
        std::fflush(stdout);
        return 1;
    }
    platform::SmcConnection conn = 0;
    const IoReturn opened = client.open(kClientTypeModule, conn);
    if (opened != platform::kIoReturnSuccess) {
        std::printf("Error: IOServiceOpen() = %08x\n", opened);
        std::fflush(stdout);
        return 1;
    }
    // The handle is stored only on success, so a failed open leaves it at 0.
    g_moduleConnection = conn;
    return 0;
}

void closeModuleConnectionLocked()
{
    if (g_moduleConnection != 0)
        platform::smc().close(g_moduleConnection);
    g_moduleConnection = 0;
}

IoReturn readKeyLocked(const QString &key, SmcKeyValue &value)
{
    // Reset first, so an early return leaves a zeroed record.
    value = SmcKeyValue{};
    SmcBlock input;
    SmcBlock output;
    input.setU32(SmcBlock::kKey, smcKeyFromString(key));
    input.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadKeyInfo;
    platform::SmcUserClient &client = platform::smc();
    IoReturn code = client.callStructMethod(g_moduleConnection, kMethodExchange, input, output);
    if (code != platform::kIoReturnSuccess)
        return code;
    value.dataSize = qMin<quint32>(output.u32(SmcBlock::kDataSize), SmcBlock::kDataCapacity);
    const quint32 type = output.u32(SmcBlock::kDataType);
    // Top byte first; dataType[4] stays 0 from the reset and terminates the text.
    for (int i = 0; i < 4; ++i)
        value.dataType[i] = char(type >> (24 - 8 * i));
    if (value.dataSize == 0)
        value.dataType[0] = 0; // a key the controller lacks has no type
    // The same input block is reused with its key still set; only the size and the command change.
    input.setU32(SmcBlock::kDataSize, value.dataSize);
    input.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadBytes;
    code = client.callStructMethod(g_moduleConnection, kMethodExchange, input, output);
    if (code != platform::kIoReturnSuccess)
        return code;
    // The whole data area is copied whatever the size; data() trims it to dataSize.
    std::memcpy(value.bytes, output.bytes.data() + SmcBlock::kData, SmcBlock::kDataCapacity);
    return platform::kIoReturnSuccess;
}
} // namespace

int openSmcConnection()
{
    QMutexLocker lock(&moduleLock());
    closeModuleConnectionLocked(); // a second open replaces the first instead of leaking it
    return openModuleConnectionLocked();
}

void closeSmcConnection()
{
    QMutexLocker lock(&moduleLock());
    closeModuleConnectionLocked();
}

bool smcConnectionIsOpen()
{
    QMutexLocker lock(&moduleLock());
    return g_moduleConnection != 0;
}

IoReturn readSmcKey(const QString &key, SmcKeyValue &value)
{
    QMutexLocker lock(&moduleLock());
    // An open shared connection is used and left open.
    if (g_moduleConnection != 0)
        return readKeyLocked(key, value);
    // Reset before the open, so a failed open leaves an empty record.
    value = SmcKeyValue{};
    if (openModuleConnectionLocked() != 0)
        return platform::kIoReturnNotOpen;
    const IoReturn code = readKeyLocked(key, value);
    // The lock is held from the open to this close, so no other caller ever sees the temporary
    // handle.
    closeModuleConnectionLocked();
    return code;
}
