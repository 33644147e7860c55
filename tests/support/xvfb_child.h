#pragma once
// Runs one test of this executable again on a virtual X server of its own (Xvfb on a display it
// picks itself, a 1280x800 screen, the xcb platform), with one environment variable set for the
// half that runs there.
#include <QString>

struct XvfbChild
{
    QString serverError;   // why no X server could start; empty when one ran
    bool finished = false; // ended within the time given
    int exitCode = -1;
    QString output;        // standard output and error, merged
};

XvfbChild runTestUnderXvfb(const QString &gtestFilter, const char *variable, const QString &value, int timeoutMs);
