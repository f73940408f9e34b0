#include "screenshot_file.h"

#include "ui/french_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Past this many taken names something else is wrong with the folder; give up.
constexpr int MAX_SUFFIX = 1000;
constexpr uint8_t FILTER_SUB = 1;

void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void append_chunk(QByteArray &out, const char type[4], const uint8_t *data, size_t size)
{
    uint8_t word[4];
    put_be32(word, uint32_t(size));
    out.append(reinterpret_cast<const char *>(word), 4);
    out.append(type, 4);
    if (size > 0)
        out.append(reinterpret_cast<const char *>(data), qsizetype(size));
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(type), 4);
    if (size > 0)
        crc = crc32(crc, data, uInt(size));
    put_be32(word, uint32_t(crc));
    out.append(reinterpret_cast<const char *>(word), 4);
}

QString numbered(const QString &name, int n)
{
    if (n == 1)
        return name;
    const QFileInfo info(name);
    return info.completeBaseName() + QLatin1Char('_') + QString::number(n) + QLatin1Char('.')
        + info.suffix();
}

#ifdef _WIN32
// Why `folder` could not be made: a link on its way that leads nowhere, or a file standing
// where a folder belongs, says more than what the last mkdir answered. In `at`, the deepest
// place there is on the way, which is the one that refused or stands in the way.
ShotProblem folder_problem(const QString &folder, int err, QString *at)
{
    QString p = QDir::cleanPath(QDir(folder).absolutePath());
    for (;;) {
        const QFileInfo info(p);
        if (info.isSymLink() && !info.exists()) {
            *at = p;
            return ShotProblem::FolderMissing;
        }
        if (info.exists()) {
            *at = p;
            return info.isDir() ? shot_problem_from_errno(err) : ShotProblem::FileInTheWay;
        }
        const QString up = info.path();
        if (up == p)
            return shot_problem_from_errno(err);
        p = up;
    }
}
#endif

std::optional<QString> fail(ShotProblem *why, ShotProblem problem)
{
    if (why)
        *why = problem;
    return std::nullopt;
}

} // namespace

ShotProblem shot_problem_from_errno(int err)
{
    switch (err) {
    case ENOENT:
        return ShotProblem::FolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return ShotProblem::ReadOnly;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return ShotProblem::DiskFull;
    case ENOTDIR:
    case EEXIST:
        return ShotProblem::FileInTheWay;
    default:
        return ShotProblem::Other;
    }
}

ShotProblem shot_problem_of(const QFileDevice &file, int err)
{
    // Qt tells a full disk apart on every system.
    if (file.error() == QFileDevice::ResourceError)
        return ShotProblem::DiskFull;
    return shot_problem_from_errno(err);
}

QString shot_failure_text(ShotProblem problem, const QString &folder)
{
    const QString where = breakable_path(QDir::toNativeSeparators(folder));
    QString reason;
    switch (problem) {
    case ShotProblem::FolderMissing:
        reason = QStringLiteral("dossier %1 introuvable").arg(where);
        break;
    case ShotProblem::ReadOnly:
        reason = QStringLiteral("dossier %1 en lecture seule").arg(where);
        break;
    case ShotProblem::DiskFull:
        reason = QStringLiteral("disque plein");
        break;
    case ShotProblem::FileInTheWay:
        reason = QStringLiteral("un fichier occupe la place du dossier %1").arg(where);
        break;
    case ShotProblem::Encoder:
        reason = QStringLiteral("image impossible à encoder");
        break;
    case ShotProblem::None:
    case ShotProblem::Other:
        reason = QStringLiteral("écriture impossible dans %1").arg(where);
        break;
    }
    return QStringLiteral("Capture non enregistrée\u00A0: ") + reason;
}

QString screenshot_folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .filePath(QStringLiteral("Orlavo"));
}

QString screenshot_name(const QDateTime &local)
{
    return QStringLiteral("capture_") + local.toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".png");
}

std::optional<QByteArray> encode_png(const Frame &bgr)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return std::nullopt;
    const int w = bgr.cols, h = bgr.rows;
    const size_t row_bytes = 1 + size_t(w) * 3;

    // Each row in RGB order behind its filter byte. "Sub" (each byte less the same channel of
    // the pixel on its left) turns the smooth gradients of video into runs of small values,
    // which zlib's run-length strategy packs as well as a full search would, several times faster.
    std::vector<uint8_t> rows(row_bytes * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t *s = bgr.ptr<uint8_t>(y);
        uint8_t *d = rows.data() + row_bytes * size_t(y);
        *d++ = FILTER_SUB;
        uint8_t lb = 0, lg = 0, lr = 0;
        for (int x = 0; x < w; ++x, s += 3, d += 3) {
            d[0] = uint8_t(s[2] - lr);
            d[1] = uint8_t(s[1] - lg);
            d[2] = uint8_t(s[0] - lb);
            lb = s[0];
            lg = s[1];
            lr = s[2];
        }
    }

    z_stream z {};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return std::nullopt;
    std::vector<uint8_t> packed(deflateBound(&z, uLong(rows.size())));
    z.next_in = rows.data();
    z.avail_in = uInt(rows.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    const int done = deflate(&z, Z_FINISH);
    const size_t packed_size = z.total_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END)
        return std::nullopt;

    QByteArray out;
    out.reserve(qsizetype(packed_size + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::array<uint8_t, 13> header {};
    put_be32(header.data(), uint32_t(w));
    put_be32(header.data() + 4, uint32_t(h));
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB, no alpha
    append_chunk(out, "IHDR", header.data(), header.size());
    append_chunk(out, "IDAT", packed.data(), packed_size);
    append_chunk(out, "IEND", nullptr, 0);
    return out;
}

#ifdef _WIN32

std::optional<QString> write_new_file(const QString &folder, const QString &name,
                                      const QByteArray &bytes, ShotProblem *why, QString *where)
{
    if (where)
        *where = folder;
    // Qt's file engine does not leave errno set here: all but a full disk get the generic reason.
    QDir dir(folder);
    errno = 0;
    if (!dir.mkpath(QStringLiteral("."))) {
        QString at = folder;
        const ShotProblem problem = folder_problem(folder, errno, &at);
        if (where)
            *where = at;
        return fail(why, problem);
    }

    // Each name is created only where nothing stands under it: NewOnly refuses a file, a link or
    // a folder there, and opens nothing through them. A rename would not do: QFile's falls back
    // on a copy, which writes through a link planted at the name.
    for (int n = 1; n <= MAX_SUFFIX; ++n) {
        const QString candidate = numbered(name, n);
        QFile file(dir.filePath(candidate));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QFileInfo there(file.fileName());
            if (there.exists() || there.isSymLink())
                continue;
            return fail(why, shot_problem_of(file, errno));
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const ShotProblem problem = shot_problem_of(file, errno);
            file.close();
            file.remove();
            return fail(why, problem);
        }
        file.close();
        return candidate;
    }
    return fail(why, ShotProblem::Other);
}

#else

namespace {

// The child's calls need a few kilobytes; it has a stack of its own, in our memory.
constexpr size_t CHILD_STACK_BYTES = 256 * 1024;

// What the child process needs, all made before it starts. It runs in the memory of a process
// whose other threads go on, on the stack of none of them: it makes system calls and nothing
// else, no allocation, no lock, no Qt.
struct Plan
{
    std::vector<QByteArray> folders; // the folder, then each of its parents up to the root
    std::vector<QByteArray> names; // name, name_2, name_3, …
    std::vector<QByteArray> temps; // hidden names, for file systems without unnamed files
    const char *bytes = nullptr;
    size_t size = 0;
};

// The child's answer: the index in Plan::names of the name written, or -1 and the problem, with
// the index in Plan::folders of the folder it lies with.
struct Answer
{
    int32_t index = -1;
    int32_t problem = int32_t(ShotProblem::Other);
    int32_t folder = 0;
};

Answer failed(ShotProblem problem, int32_t folder = 0)
{
    return {-1, int32_t(problem), folder};
}

Plan make_plan(const QString &folder, const QString &name, const QByteArray &bytes)
{
    Plan plan;
    QString p = QDir::cleanPath(QDir(folder).absolutePath());
    for (;;) {
        plan.folders.push_back(QFile::encodeName(p));
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || p.size() == 1)
            break;
        p = slash == 0 ? QStringLiteral("/") : p.left(slash);
    }
    for (int n = 1; n <= MAX_SUFFIX; ++n)
        plan.names.push_back(QFile::encodeName(numbered(name, n)));
    constexpr int TEMPS = 8;
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    for (int t = 0; t < TEMPS; ++t) {
        QString temp = QLatin1Char('.') + name + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            temp += letters.at(int(QRandomGenerator::global()->bounded(letters.size())));
        plan.temps.push_back(QFile::encodeName(temp));
    }
    plan.bytes = bytes.constData();
    plan.size = size_t(bytes.size());
    return plan;
}

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        p += done;
        n -= size_t(done);
    }
    return true;
}

// As folder_problem on Windows, from the calls the child may make, and in `at` the folder it lies
// with: the deepest one there is on the way, which is the one that refused to hold the next (a
// folder missing under a read-only parent is the parent's refusal), or the link or file standing
// in a folder's place.
ShotProblem folder_problem_here(const Plan &plan, int err, int32_t *at)
{
    for (size_t i = 0; i < plan.folders.size(); ++i) {
        const char *p = plan.folders[i].constData();
        struct stat st;
        if (::lstat(p, &st) != 0)
            continue;
        *at = int32_t(i);
        if (S_ISLNK(st.st_mode) && ::stat(p, &st) != 0)
            return ShotProblem::FolderMissing;
        return S_ISDIR(st.st_mode) ? shot_problem_from_errno(err) : ShotProblem::FileInTheWay;
    }
    *at = 0;
    return shot_problem_from_errno(err);
}

// The folder, made with its parents when missing, as a descriptor every later call starts from:
// a link in its way is followed once, here, and the names inside are never looked up by path.
// A descriptor of the path only, which a folder the user may write but not list still gives.
int open_folder(const Plan &plan, ShotProblem *problem, int32_t *at)
{
    const char *folder = plan.folders.front().constData();
    int dir = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
        return dir;
    int err = errno;
    if (err == ENOENT) {
        err = 0;
        for (size_t i = plan.folders.size(); i-- > 0;) {
            if (::mkdir(plan.folders[i].constData(), 0777) != 0 && errno != EEXIST) {
                err = errno;
                break;
            }
        }
        dir = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0)
            return dir;
        if (err == 0)
            err = errno;
    }
    *problem = folder_problem_here(plan, err, at);
    return -1;
}

// "/proc/self/fd/" and `fd`, without the formatting functions the child may not call.
void fd_path(int fd, char (&out)[32])
{
    static const char prefix[] = "/proc/self/fd/";
    size_t n = sizeof prefix - 1;
    for (size_t i = 0; i < n; ++i)
        out[i] = prefix[i];
    char digits[12];
    size_t d = 0;
    do {
        digits[d++] = char('0' + fd % 10);
        fd /= 10;
    } while (fd > 0);
    while (d > 0)
        out[n++] = digits[--d];
    out[n] = '\0';
}

// The bytes in a file with no name in `dir`, given one of the plan's names once complete:
// until then nothing can be seen, and a process that dies meanwhile leaves nothing behind.
// linkat refuses a name that exists in any form, a dangling link included, and follows none.
// False when the file system has no unnamed files, or cannot link them: then `answer` is unset.
bool write_unnamed(int dir, const Plan &plan, Answer *answer)
{
#ifdef O_TMPFILE
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (!write_all(fd, plan.bytes, plan.size)) {
        *answer = failed(shot_problem_from_errno(errno));
        ::close(fd);
        return true;
    }
    char path[32];
    fd_path(fd, path);
    for (size_t i = 0; i < plan.names.size(); ++i) {
        if (::linkat(AT_FDCWD, path, dir, plan.names[i].constData(), AT_SYMLINK_FOLLOW) == 0) {
            *answer = {int32_t(i), int32_t(ShotProblem::None)};
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) {
            // No /proc, say: the named way works without it.
            ::close(fd);
            return false;
        }
    }
    *answer = failed(ShotProblem::Other);
    ::close(fd);
    return true;
#else
    (void)dir;
    (void)plan;
    (void)answer;
    return false;
#endif
}

// The bytes in a hidden temporary of `dir`, created only where no name stands (O_EXCL, and
// O_NOFOLLOW besides), then given one of the plan's names by a hard link, or on a file system
// without them by a rename that refuses a taken name. Never a rename that replaces, and never a
// copy: either would write through a link planted at the name.
Answer write_named(int dir, const Plan &plan)
{
    int fd = -1;
    const char *temp = nullptr;
    for (const QByteArray &t : plan.temps) {
        fd = ::openat(dir, t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd >= 0) {
            temp = t.constData();
            break;
        }
        if (errno != EEXIST)
            return failed(shot_problem_from_errno(errno));
    }
    if (fd < 0)
        return failed(ShotProblem::Other);
    bool written = write_all(fd, plan.bytes, plan.size);
    int err = errno;
    // A network file system may tell of a failed write only when the file is closed.
    if (::close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        ::unlinkat(dir, temp, 0);
        return failed(shot_problem_from_errno(err));
    }

    bool can_link = true;
    err = 0;
    for (size_t i = 0; i < plan.names.size(); ++i) {
        const char *target = plan.names[i].constData();
        if (can_link) {
            if (::linkat(dir, temp, dir, target, 0) == 0) {
                ::unlinkat(dir, temp, 0);
                return {int32_t(i), int32_t(ShotProblem::None)};
            }
            if (errno == EEXIST)
                continue;
            can_link = false;
        }
        if (::renameat2(dir, temp, dir, target, RENAME_NOREPLACE) == 0)
            return {int32_t(i), int32_t(ShotProblem::None)};
        if (errno != EEXIST) {
            err = errno;
            break;
        }
    }
    ::unlinkat(dir, temp, 0);
    // Every name taken says nothing the user could act on; a refused link or rename does.
    return failed(err == 0 ? ShotProblem::Other : shot_problem_from_errno(err));
}

Answer write_here(const Plan &plan)
{
    ShotProblem problem = ShotProblem::Other;
    int32_t at = 0;
    const int dir = open_folder(plan, &problem, &at);
    if (dir < 0)
        return failed(problem, at);
    Answer answer;
    if (!write_unnamed(dir, plan, &answer))
        answer = write_named(dir, plan);
    ::close(dir);
    return answer;
}

// Closes every descriptor of the child but `keep`: what the parent holds open (its
// single-instance lock, its end of a pipe a launcher reads) is not held on by a child that a
// frozen disk keeps alive after the parent is gone.
void close_all_but(int keep)
{
    const auto close_from = [](unsigned first, unsigned last) {
        if (first > last)
            return;
        if (::syscall(SYS_close_range, first, last, 0) == 0)
            return;
        struct rlimit limit;
        const unsigned top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0
                && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536
            ? unsigned(limit.rlim_cur)
            : 65536u;
        for (unsigned fd = first; fd <= last && fd < top; ++fd)
            ::close(int(fd));
    };
    if (keep > 0)
        close_from(0, unsigned(keep) - 1);
    close_from(unsigned(keep) + 1, ~0u);
}

// What the child is given, and the descriptor it answers on.
struct Child
{
    const Plan *plan;
    pid_t parent;
    int answer_fd;
};

int child_main(void *arg)
{
    const Child &c = *static_cast<const Child *>(arg);
    // Killed when the thread that started it ends, the process's end included.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != c.parent)
        return 1;
    close_all_but(c.answer_fd);
    const Answer answer = write_here(*c.plan);
    write_all(c.answer_fd, reinterpret_cast<const char *>(&answer), sizeof answer);
    return 0;
}

// Starts child_main(c) in a child process, and returns once it has ended, or at once with a
// fork. The child shares this process's memory and runs on `stack` while the calling thread
// waits (killably: the process can still end), as posix_spawn starts a program: a fork would
// copy the page tables of the whole viewer, tens of milliseconds with its frames resident,
// during which none of its threads could take a page fault.
pid_t start_child(Child &c, std::vector<char> &stack)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers keep books of descriptors and memory that a child sharing ours would
    // rewrite: a fork gives it books of its own.
    (void)stack;
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child_main(&c));
    return pid;
#else
    // No handler may run in a child that shares our memory; SIGKILL still reaches it.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid
        = ::clone(child_main, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &c);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return pid;
#endif
}

} // namespace

std::optional<QString> write_new_file(const QString &folder, const QString &name,
                                      const QByteArray &bytes, ShotProblem *why, QString *where)
{
    if (where)
        *where = folder;
    // The file calls are made by a child process. A disk that never answers (frozen, or a network
    // folder gone) holds the calling thread in an uninterruptible wait, and a process with such
    // a thread cannot end, whatever its other threads do. Held in a child, it holds only the
    // child, which dies with this process before it could make anything visible. The answer
    // comes through a pipe, which the child fills before it ends (it holds far more).
    const Plan plan = make_plan(folder, name, bytes);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail(why, ShotProblem::Other);
    Child c {&plan, ::getpid(), ends[1]};
    std::vector<char> stack(CHILD_STACK_BYTES);
    const pid_t child = start_child(c, stack);
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return fail(why, ShotProblem::Other);
    }
    ::close(ends[1]);
    Answer answer;
    char *into = reinterpret_cast<char *>(&answer);
    size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = ::read(ends[0], into + got, sizeof answer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(ends[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    if (got < sizeof answer)
        return fail(why, ShotProblem::Other); // the child died before it answered
    if (answer.index >= 0)
        return numbered(name, answer.index + 1);
    if (where && answer.folder > 0 && size_t(answer.folder) < plan.folders.size())
        *where = QFile::decodeName(plan.folders[size_t(answer.folder)]);
    return fail(why, ShotProblem(answer.problem));
}

#endif
