#pragma once
// Result codes of the registry, the SMC user client and the plug-ins, with the values the
// system gives them (kern_return_t / IOReturn).
#include <QtGlobal>

namespace platform {

using IoReturn = quint32;

inline constexpr IoReturn kIoReturnSuccess = 0;
inline constexpr IoReturn kIoReturnError = 0xe00002bc;       // general error
inline constexpr IoReturn kIoReturnNoMemory = 0xe00002bd;
inline constexpr IoReturn kIoReturnNoResources = 0xe00002be;
inline constexpr IoReturn kIoReturnBadArgument = 0xe00002c2;
inline constexpr IoReturn kIoReturnUnsupported = 0xe00002c7;
inline constexpr IoReturn kIoReturnInternalError = 0xe00002c9;
inline constexpr IoReturn kIoReturnNotOpen = 0xe00002cd;
inline constexpr IoReturn kIoReturnNotReadable = 0xe00002da;
inline constexpr IoReturn kIoReturnNotFound = 0xe00002f0;
inline constexpr IoReturn kIoReturnNotPrivileged = 0xe00002c1;
inline constexpr IoReturn kIoReturnBusy = 0xe00002d5;
inline constexpr IoReturn kIoReturnNoDevice = 0xe00002c0;
inline constexpr IoReturn kIoReturnBadMessageId = 0xe00002de;

} // namespace platform
