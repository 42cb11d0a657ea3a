/*
 * On Linux with the X platform, polls the X server named by DISPLAY until it accepts a connection
 * or the timeout passes, so that a missing screen is reported in Russian. libxcb is loaded at run
 * time. When it or one of its functions is absent, or another platform is in use, the check is
 * skipped and reports success; on other systems WaitForDisplay returns true at once.
 */
#include "DisplayWait.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

constexpr int RetryMs = 50;

#ifdef Q_OS_LINUX
// libxcb is what Qt's X platform connects with; it is there whenever that platform can load.
struct TXcb
{
    using TConnect = void *(*)(const char *, int *);
    using THasError = int (*)(void *);
    using TDisconnect = void (*)(void *);

    // RTLD_LOCAL keeps the library's symbols out of the global namespace. Any function not found
    // leaves its pointer null, which Usable reports.
    void *Library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    TConnect Connect = Library ? reinterpret_cast<TConnect>(dlsym(Library, "xcb_connect")) : nullptr;
    THasError HasError =
        Library ? reinterpret_cast<THasError>(dlsym(Library, "xcb_connection_has_error")) : nullptr;
    TDisconnect Disconnect =
        Library ? reinterpret_cast<TDisconnect>(dlsym(Library, "xcb_disconnect")) : nullptr;

    ~TXcb()
    {
        if (Library)
            dlclose(Library);
    }
    bool Usable() const { return Connect && HasError && Disconnect; }

    bool Answers(const QByteArray &ADisplay) const
    {
        void *connection = Connect(ADisplay.constData(), nullptr);
        const bool answers = connection && HasError(connection) == 0;
        if (connection)
            Disconnect(connection); // also frees a connection that failed
        return answers;
    }
};
#endif

} // namespace

bool WaitForDisplay(int ATimeoutMs, QString *AError)
{
#ifdef Q_OS_LINUX
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // An explicit platform other than xcb, such as offscreen or wayland, needs no X display.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (platform.isEmpty() && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return true; // Qt may choose Wayland; it is not ours to second-guess
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        if (AError)
            *AError = QStringLiteral("нет графического экрана: переменная DISPLAY не задана. "
                                     "Запустите редактор в графическом сеансе.");
        return false;
    }
    const TXcb xcb;
    if (!xcb.Usable())
        return true; // Qt will report what is missing itself
    // Worked: a timeout of 0 allows exactly one connection attempt. A timeout of 200 ms allows a
    // few more, with a 50 ms sleep between them and the last sleep cut to the time that is left.
    const QDeadlineTimer deadline(ATimeoutMs);
    for (;;) {
        if (xcb.Answers(display))
            return true;
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(RetryMs, deadline.remainingTime())));
    }
    if (AError)
        *AError = QStringLiteral("экран «%1» не отвечает. Запустите редактор в графическом сеансе.")
                      .arg(QString::fromLocal8Bit(display));
    return false;
#else
    Q_UNUSED(ATimeoutMs);
    Q_UNUSED(AError);
    return true;
#endif
}
