#pragma once
// The user client of the system management controller ("AppleSMC"). A connection is opened with
// a connection type; scalar method 0 and 1 open and close the client for use; structure method 2
// exchanges one 80-byte parameter block (layout below, integers in host byte order) that carries
// one command: 9 key information, 5 read the key's bytes, 6 write them, 8 the key at an index.
#include "platform/io_return.h"

#include <array>
#include <cstring>

namespace platform {

using SmcConnection = quint32; // 0 = none

struct SmcBlock
{
    static constexpr int kKey = 0;       // u32: the key (input), the key found (command 8 output)
    static constexpr int kDataSize = 28; // u32: bytes of the key (command 9 out, command 5 in)
    static constexpr int kDataType = 32; // u32: the key's type, packed like a key
    static constexpr int kResult = 40;   // u8: 0 success, 132 no such key, other: controller failure
    static constexpr int kCommand = 42;  // u8
    static constexpr int kIndex = 44;    // u32: command 8 input
    static constexpr int kData = 48;     // 32 bytes, as the controller stores them
    static constexpr int kDataCapacity = 32;

    static constexpr quint8 kCommandReadBytes = 5;
    static constexpr quint8 kCommandWriteBytes = 6; // kDataSize and kData in; must be the key's size
    static constexpr quint8 kCommandReadIndex = 8;
    static constexpr quint8 kCommandReadKeyInfo = 9;
    static constexpr quint8 kResultSuccess = 0;
    static constexpr quint8 kResultKeyNotFound = 132;
    static constexpr quint8 kResultBadArgument = 137; // a write of the wrong size

    std::array<quint8, 80> bytes{};

    quint32 u32(int offset) const
    {
        quint32 v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    void setU32(int offset, quint32 v) { std::memcpy(bytes.data() + offset, &v, 4); }
};

// Four characters packed big-endian, the first in the top byte ("#KEY" = 0x234B4559).
constexpr quint32 smcFourCC(const char (&text)[5])
{
    return quint32(quint8(text[0])) << 24 | quint32(quint8(text[1])) << 16
           | quint32(quint8(text[2])) << 8 | quint32(quint8(text[3]));
}

class SmcUserClient
{
public:
    virtual ~SmcUserClient() = default;
    // Whether the "AppleSMC" service exists.
    virtual bool servicePresent() const = 0;
    // IOServiceOpen of the service with a connection type; `connection` is non-zero on success.
    virtual IoReturn open(quint32 connectionType, SmcConnection &connection) = 0;
    // IOServiceClose. Calls on a closed connection fail with kIoReturnNotOpen.
    virtual IoReturn close(SmcConnection connection) = 0;
    virtual IoReturn callScalarMethod(SmcConnection connection, quint32 selector) = 0;
    virtual IoReturn callStructMethod(SmcConnection connection, quint32 selector,
                                      const SmcBlock &input, SmcBlock &output) = 0;
};

SmcUserClient &smc();

} // namespace platform
