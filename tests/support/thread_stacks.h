#pragma once
// What a program that did not end is waiting on, for a test's failure message.
#include <QString>

// The stacks of every thread of process `pid`, as the debugger reads them (or why they could not
// be read).
QString threadStacksOf(qint64 pid);
