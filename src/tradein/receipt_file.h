#pragma once
// Keeps a downloaded receipt as a file of its own. A receipt never replaces a file: when its name
// is taken it takes the first free numbered name ("receipt (2).pdf", "receipt (3).pdf", ...), and
// each name is tried by exclusive creation, so nothing that appears between a check and the write
// can be replaced. It is never written through a symbolic link, neither a link under its name nor
// a folder that is a link, and only its owner can read it from the moment it exists. A receipt
// that cannot be written whole leaves no part of itself behind.
#include <QByteArray>
#include <QString>

namespace ReceiptFile {

// The n-th name tried for `name`: the name itself for 1, else " (n)" before its ".pdf" (or at
// its end when it has none).
QString numberedName(const QString &name, int n);

// How many numbered names are tried before saving gives up.
inline constexpr int kMaxNames = 1000;

struct Saved
{
    QString path;  // where the receipt was written; empty when it was not
    QString error; // why not, for the log (the system's reason, never a name or a path)
};

// Writes `data` as a new file (mode 0600) in `folder`, under `name` or its first free numbered
// name. `folder` must be a folder itself, not a link to one.
Saved save(const QString &folder, const QString &name, const QByteArray &data);

} // namespace ReceiptFile
