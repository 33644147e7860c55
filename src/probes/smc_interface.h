#pragma once
// Access to the system management controller (SMC): key packing, decoding of a key's bytes by its
// data type, the SMCInterface reader (a fresh connection per exchange) and the plain functions
// that share one module connection (the temperature and fan readers).
#include "platform/io_return.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// ---- Keys and data types ----
// Four characters packed big-endian, the first in the top byte; over the first four characters of
// the text (value = value * 256 + character), so a shorter text gives a smaller number.
quint32 smcKeyFromString(const QString &text);
// The four bytes of a key as characters, top byte first.
QString smcStringFromKey(quint32 key);

// ---- Decoders ----
// Big-endian unsigned accumulation into 32 bits; with more than four bytes the last four count.
uint smcUintValue(const QByteArray &bytes);
// The key reader's fpe2: sum of b[i] << 6 * (n-1-i) for i < n-1, plus b[n-1] >> 2, so the
// two-byte keys give their 14.2 fixed-point value truncated to whole units. Nothing when the sum
// does not fit 64 bits: a value of 12 bytes or more, or 11 whose first byte is 16 or more.
std::optional<float> smcFpe2Truncated(const QByteArray &bytes);
// fpe2 with the fraction kept (fan speeds): (b0 * 256 + b1) * 0.25, unsigned. Needs two bytes.
std::optional<double> smcFpe2(const QByteArray &bytes);
// Signed 8.8 fixed point: ((b0 as signed) * 256 + b1) / 256. Needs two bytes. The one sp78
// decoder of the program, so 0xFF 0x80 reads -0.5 wherever it is read.
std::optional<double> smcSp78(const QByteArray &bytes);
// A float in host byte order, as Apple-silicon controllers keep them. Needs four bytes.
std::optional<float> smcFlt(const QByteArray &bytes);

// The value object of the key reader, by data type: "flag" of one byte a bool; "fpe2" a float
// (truncated); "si16" a short; "si8 " a signed char (as int); "sp78" a double; "ui8 ", "ui16",
// "ui32" an unsigned int; every other type (or a "flag" of another size) the raw bytes.
QVariant smcDecodeValue(quint32 dataType, const QByteArray &bytes);

// ---- SMCInterface ----
namespace platform {
struct SmcBlock;
}

class SMCInterface
{
public:
    // Error codes of readValue, as the signed numbers of the Mach error domain.
    static constexpr qint32 kErrorKeyNotFound = qint32(platform::kIoReturnNotFound);       // -536870160
    static constexpr qint32 kErrorControllerFailure = qint32(platform::kIoReturnInternalError); // -536870199
    static constexpr qint32 kErrorBadKey = qint32(platform::kIoReturnBadMessageId);       // -536870178

    // nullptr when the controller cannot be opened.
    static std::unique_ptr<SMCInterface> create();
    ~SMCInterface();
    SMCInterface(const SMCInterface &) = delete;
    SMCInterface &operator=(const SMCInterface &) = delete;

    // The key's value decoded by its type, or an invalid QVariant with *errorCode set (0 when no
    // error). Key 0 fails without asking the controller.
    QVariant readValue(quint32 key, qint32 *errorCode = nullptr) const;
    int keyCount() const;
    // The key at a zero-based index; 0 when the exchange fails.
    quint32 keyAtIndex(int index) const;

    platform::IoReturn openConnection();
    void closeConnection();
    quint32 connection() const { return m_conn; }

    // For a long scan that may have to stop part way: `abandoned` is asked before each exchange,
    // on the reading thread, and once it says so the exchanges fail at once (kIoReturnNotOpen)
    // without asking the controller. Set it before the reads start.
    void abandonWhen(std::function<bool()> abandoned) { m_abandoned = std::move(abandoned); }

    // Calls made on the user client by SMCInterface exchanges since the start (each exchange is
    // five: open, scalar method 0, structure method 2, scalar method 1, close). For measuring the
    // cost of a key scan.
    static quint64 userClientCalls();

    static QVariant uintValueFromSMC(const QByteArray &bytes) { return smcUintValue(bytes); }
    // An invalid QVariant when the value is unknown.
    static QVariant floatNumberFromFPE2(const QByteArray &bytes)
    {
        const std::optional<float> value = smcFpe2Truncated(bytes);
        return value ? QVariant(*value) : QVariant();
    }

private:
    SMCInterface() = default;
    platform::IoReturn exchange(const platform::SmcBlock &input, platform::SmcBlock &output) const;

    quint32 m_conn = 0;
    std::function<bool()> m_abandoned;
};

// ---- Module connection ----
// The record a module read fills: data type as four characters and a terminating zero, and up to
// 32 data bytes.
struct SmcKeyValue
{
    char key[5] = {};
    quint32 dataSize = 0;
    char dataType[5] = {};
    quint8 bytes[32] = {};

    QString typeText() const { return QString::fromLatin1(dataType); }
    QByteArray data() const
    {
        return QByteArray(reinterpret_cast<const char *>(bytes), int(qMin<quint32>(dataSize, 32)));
    }
};

// Opens the shared module connection (connection type 0). 0 on success, 1 on failure (with a line
// on standard output).
int openSmcConnection();
// Closes it and forgets the handle, so no later read goes to a closed connection.
void closeSmcConnection();
// Whether the module connection is open now.
bool smcConnectionIsOpen();
// Reads one key on the module connection: key information, then the bytes. A key the controller
// lacks gives 0 with data size 0. When the module connection is not open, the read opens one of
// its own and closes it again.
platform::IoReturn readSmcKey(const QString &key, SmcKeyValue &value);
