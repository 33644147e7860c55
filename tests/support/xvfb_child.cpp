/*
 * Runs one test of this same executable as a child on a private Xvfb server and reports how it
 * ended, and gives tests in such a child two ways to act on their own X server: xdotool input and
 * a window-manager close request. runTestUnderXvfb starts the server, runs the child with its
 * display and variable, then stops the server; expectHalfPassesUnderXvfb wraps it into assertions.
 * The other two functions reach the X server through this process's DISPLAY.
 */
#include "support/xvfb_child.h"

#include "support/exam_service_fixture.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

XvfbChild runTestUnderXvfb(const QString &gtestFilter, const char *variable, const QString &value, int timeoutMs,
                           const QString &screen)
{
    XvfbChild result;
    QProcess server;
    // On failure startXvfb has set serverError, so the result keeps finished false and exitCode
    // -1.
    const int display = startXvfb(server, screen, &result.serverError);
    if (display < 0)
        return result;

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.remove(QStringLiteral("XAUTHORITY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this executable filtered to the given tests; the variable in its environment
    // makes it run the half meant for the X server.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) {
        child.kill();
        // A killed child is waited for briefly so its exit code and output can still be read.
        child.waitForFinished(5000);
    }
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAll());
    stopXvfb(server);
    return result;
}

void expectHalfPassesUnderXvfb(const QString &gtestFilter, const char *variable, int timeoutMs, const char *notEnded)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is not installed";
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    // The marker path is the variable's value: the file exists only if the half really began in
    // the child, so a child that skipped it fails the check below.
    const XvfbChild child = runTestUnderXvfb(gtestFilter, variable, marker, timeoutMs);
    ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
    ASSERT_TRUE(child.finished) << notEnded;
    ASSERT_TRUE(QFile::exists(marker)) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}

bool runXdotool(const QStringList &arguments, QString *why)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    // waitUntil turns the event loop rather than blocking in waitForFinished, so the events
    // xdotool makes reach this process's windows while it runs.
    if (!waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000)) {
        tool.kill();
        tool.waitForFinished(5000);
        *why = QStringLiteral("xdotool did not end");
        return false;
    }
    *why = QString::fromLocal8Bit(tool.readAll());
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool closeAsTheWindowManager(WId window)
{
    // A null display name takes DISPLAY, so this is a second client of the process's own server,
    // apart from the program's connection.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Only-if-exists 0 creates the atom when missing; a failed reply gives XCB_ATOM_NONE, and the
    // reply is released with free as xcb requires.
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask the message goes to the client that made the window: the program. The
    // check waits until the server has handled the request.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message)));
    // True means the server accepted the send request, not that the window closed.
    const bool sent = !error;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}
