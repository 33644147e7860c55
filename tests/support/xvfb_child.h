#pragma once
// Runs one test of this executable again on a virtual X server of its own (Xvfb on a display it
// picks itself, a 1280x800 screen unless `screen` names another size, the xcb platform, no window
// manager), with one environment variable set for the half that runs there.
#include <QString>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

struct XvfbChild
{
    QString serverError;   // why no X server could start; empty when one ran
    bool finished = false; // ended within the time given
    int exitCode = -1;
    QString output;        // standard output and error, merged
};

XvfbChild runTestUnderXvfb(const QString &gtestFilter, const char *variable, const QString &value, int timeoutMs,
                           const QString &screen = QStringLiteral("1280x800"));

// The usual use of it: runs the half `gtestFilter` on its X server, its `variable` naming a marker
// file the half creates when it starts, and fails the calling test unless the half started, ended
// within `timeoutMs` (else `notEnded` says what that means) and passed.
void expectHalfPassesUnderXvfb(const QString &gtestFilter, const char *variable, int timeoutMs, const char *notEnded);

// Runs xdotool with `arguments` (one command, or several chained) on the X server of this process,
// turning the event loop while it runs so that the events it makes arrive; false (and why) when it
// fails or does not end within a minute.
bool runXdotool(const QStringList &arguments, QString *why);

// Asks a window to close as a window manager does: a WM_DELETE_WINDOW message of the WM_PROTOCOLS
// kind from another client of the X server of this process; false when it could not be sent.
bool closeAsTheWindowManager(WId window);
