#pragma once

#include "common/frame.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>

#include <optional>

// Screenshots as files: where they go, what they are called, and a write that never replaces an
// earlier picture nor leaves half a file behind.

// The folder: the user's pictures location, then "Orlavo".
QString screenshot_folder();

// "capture_" + yyyyMMdd_HHmmss of `local` + ".png".
QString screenshot_name(const QDateTime &local);

// The frame as a lossless 8-bit RGB PNG, or nothing when the encoder fails.
std::optional<QByteArray> encode_png(const Frame &bgr);

// Why a screenshot could not be written, as far as the system tells.
enum class ShotProblem {
    None,
    FolderMissing, // the folder, or a link on its way, leads nowhere
    ReadOnly, // the folder may not be written
    DiskFull, // no room left on its disk
    FileInTheWay, // a file stands where the folder or one of its parents belongs
    Encoder, // the picture could not be encoded
    Other,
};

// The problem a failed file call's errno names; Other for the ones a user cannot act on.
ShotProblem shot_problem_from_errno(int err);
// The problem of a failed open, write or flush of `file`, whose call left `err` in errno.
ShotProblem shot_problem_of(const QFileDevice &file, int err);

// What the user reads when a screenshot into `folder` failed for `problem`: "Capture non
// enregistrée : " and the reason, which names the folder where that helps, breakable only as a
// path should be (breakable_path).
QString shot_failure_text(ShotProblem problem, const QString &folder);

// Writes `bytes` into `folder` (created with its parents) under `name`, or, when that name is
// taken, under the first free one of name_2.png, name_3.png, … A name is taken when anything
// stands there: a file, a folder, a fifo, a link, a dangling one too; no link at a name is ever
// followed, and nothing is written outside the folder. The file can be seen only once complete
// (on Linux it has no name until then; elsewhere it is removed when the write fails). Returns the
// file name used (without the folder), or nothing when the folder or the file could not be
// written, and then, in `why` when given, the reason, and in `where` the folder it lies with: the
// one that refused (a folder to make under a read-only parent names the parent), or where a link
// leading nowhere or a file stands on the way; `folder` itself otherwise.
// On Linux the file calls run in a child process, which a disk that never answers holds instead
// of the caller: the calling thread waits for it, interruptibly, and the caller's process can
// end meanwhile; the child then dies with it, leaving nothing to be seen. Any thread may call it.
std::optional<QString> write_new_file(const QString &folder, const QString &name,
                                      const QByteArray &bytes, ShotProblem *why = nullptr,
                                      QString *where = nullptr);
