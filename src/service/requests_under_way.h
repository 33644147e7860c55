#pragma once
// The program's HTTP clients, dropped at its end with whatever requests they still have under way.
// A client deleted mid-request from the application's own teardown (as a child of the application
// or of a window it deletes then), or never deleted at all (a client without a parent), leaves Qt's
// HTTP connection and its TLS state behind unfreed. So every client the main thread makes is
// noted here, and at the end, in the application's post routines (before it deletes its
// children), each one still there is deleted with its replies, none of them answered any more.
#include <QtGlobal>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QThread;

namespace RequestsUnderWay {

// A new HTTP client with the given parent (none: it deletes itself, or is dropped at the end). On
// the main thread it is noted for the end; a client of another thread goes with that thread (see
// CustomAPI::keepRequestsOnThisThread) and is not.
QNetworkAccessManager *newClient(QObject *parent = nullptr);

// Calls `handler` in `context` once `reply` has finished, unless the program's end has begun by
// then: how the main thread's requests take their answers, so that none of them reaches a screen,
// an alert or a new request while the program ends.
void whenFinished(QNetworkReply *reply, QObject *context, std::function<void()> handler);

// Deletes every noted client that still exists, its replies first, without their answers reaching
// anyone; how many there were. Called on the main thread at the program's end.
int dropAll();

// Threads that make requests of their own (their own client, waited for in their own event loop),
// such as the launch's look-ups. One still waiting when the program ends would run on into the
// application's teardown, inside Qt's network code as its TLS backend goes. So each is noted
// before it starts, until it finishes, and the program's last steps end their event loops (their
// requests answer nothing) and wait for them.
// Notes `thread`, not yet started, from any thread; it is let go when it finishes.
void noteRequestThread(QThread *thread);
// Ends the event loops of every noted thread, now and as soon as each runs one, and waits until
// every one has finished, `timeoutMs` at most; false when one is still running then.
bool endRequestThreads(int timeoutMs);

} // namespace RequestsUnderWay
