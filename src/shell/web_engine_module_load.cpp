/*
 * Finds, loads and binds the web view module once per run, and keeps either the instance or the
 * reason it could not be had.
 */
#include "shell/web_engine_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

const WebEngineModule *WebEngineModule::load(QString *error)
{
    static const WebEngineModule *module = nullptr;
    static QString failure;
    // Both failure texts are non-empty, so after one failed attempt every later call returns null
    // with the same reason and never searches again.
    if (!module && failure.isEmpty()) {
        // Beside the program first (where it ships), then where the build made it.
        const QStringList candidates{
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtessiv_web.so")),
            QStringLiteral(TESSIV_WEB_MODULE),
        };
        QStringList reasons;
        for (const QString &path : candidates) {
            // Absent files are skipped without a reason; if neither candidate exists, the
            // not-found text is used.
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            if (!library.load()) {
                reasons.append(library.errorString());
                continue;
            }
            const auto entry = reinterpret_cast<TessivWebEngineModuleEntry>(library.resolve(kWebEngineModuleEntry));
            if (!entry || !entry()) {
                reasons.append(QStringLiteral("%1: no %2").arg(path, QLatin1String(kWebEngineModuleEntry)));
                continue;
            }
            // QLibrary's destructor does not unload the library, so the returned instance outlives
            // the local library object.
            module = entry();
            break;
        }
        if (!module)
            failure = reasons.isEmpty() ? QStringLiteral("The web view module (libtessiv_web.so) was not found.")
                                        : QStringLiteral("The web view module cannot be loaded: %1")
                                              .arg(reasons.join(QStringLiteral("; ")));
    }
    // On success *error is left untouched.
    if (!module && error)
        *error = failure;
    return module;
}
