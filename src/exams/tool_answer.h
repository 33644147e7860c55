#pragma once
// A screen whose test reads a system tool (or runs a script of ours that works the machine) never
// blames the hardware for the tool: when the tool fails or gives no answer, the exam is not
// available and a sheet tells the operator which tool gave no answer, or which one failed and
// with what exit status.
#include "app/custom_util.h"

#include <QString>

class TestViewController;

namespace ToolAnswer {

// Whether a run of a tool gave an answer to read: it started, ended within its time limit with
// status 0, and printed something.
bool answered(const CommandResult &result);

// Records not available on `screen` (its test stops and the run moves on as after any not
// available), logs why at level 3 and shows a sheet that names `tool`.
void recordNoAnswer(TestViewController &screen, const QString &tool);

// For a script that works the machine and prints nothing to read: nothing when it ended with
// status 0; not available when it did not (no answer when it hung past its limit, else failed
// with its exit status, -1 when it could not start or was ended by a signal).
void recordUnlessSucceeded(TestViewController &screen, const QString &tool, const CommandResult &result);

} // namespace ToolAnswer
