#pragma once
// Keeps a downloaded receipt as a file of its own. A receipt never replaces a file: when its name
// is taken it takes the first free numbered name ("receipt (2).pdf", "receipt (3).pdf", ...), and
// each name is tried by exclusive creation, so nothing that appears between a check and the write
// can be replaced. It is never written through a symbolic link, neither a link under its name nor
// a folder that is a link, and only its owner can read it from the moment it exists. A receipt
// that cannot be written whole leaves no part of itself behind.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ReceiptFile {

// The n-th name tried for `name`: the name itself for 1, else " (n)" before its ".pdf" (or at
// its end when it has none).
QString numberedName(const QString &name, int n);

// How many names are tried before saving gives up: the name itself, then the numbered names
// " (2)" to " (1000)", kNumberedNames of them.
inline constexpr int kMaxNames = 1000;
inline constexpr int kNumberedNames = kMaxNames - 1;

// Why a receipt was not saved, as the operator is told.
enum class Failure {
    None,
    NoFolder,    // the folder is missing, or is a link
    NotWritable, // the folder cannot be written (its permissions, a read-only disk)
    NoSpace,     // the disk (or the user's share of it) is full, or the file would be too large
    NamesTaken,  // the name and every numbered name tried are taken
    WriteFailed, // any other failure of the system
};

struct Saved
{
    QString path;   // where the receipt was written; empty when it was not
    QString error;  // why not, for the log (the system's reason, never a name or a path)
    Failure failure = Failure::None;
    QString folder; // the folder where it was written, or where the failure stopped it
};

// Writes `data` as a new file (mode 0600) in `folder`, under `name` or its first free numbered
// name. `folder` must be a folder itself, not a link to one.
Saved save(const QString &folder, const QString &name, const QByteArray &data);

// Writes it in the first of `folders` that takes it: a folder that is missing, a link or cannot be
// written is passed over for the next; a failure met in a folder that could be written (the disk
// full, every name taken) stops there. With every folder passed over, the failure says the most
// telling reason met: that a folder could not be written, else that there was none.
Saved saveInFirst(const QStringList &folders, const QString &name, const QByteArray &data);

} // namespace ReceiptFile
