// examora-server: the classroom server on the teacher's computer. It keeps tests and the
// students' results in SQLite, serves the takers' page and speaks the cloud database's REST
// subset, so the editor and the page work against it as against the cloud.
// Exit codes: 0 stopped by SIGTERM or SIGINT, 1 could not start, 2 wrong usage.

#include "server/ClassroomApi.h"
#include "server/ClassroomStore.h"
#include "server/HttpFront.h"
#include "server/PageFiles.h"

#include "Data/State/ClassroomPlace.h"
#include "Data/State/FileVersion.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <arpa/inet.h>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const QString HelpText = uR"(examora-server - сервер класса: тесты и результаты учеников на компьютере учителя.

Ученики открывают страницу http://АДРЕС-КОМПЬЮТЕРА:ПОРТ/ в браузере телефона или
компьютера той же сети; редактор и examora-cli отправляют тесты и забирают
результаты с этого же компьютера. Оценки ставит сервер: правильные ответы
ученикам не передаются.

Использование: examora-server [параметры]

Параметры:
  --port N            порт (по умолчанию 8737)
  --listen АДРЕС      адрес, на котором ждать учеников (по умолчанию 0.0.0.0 -
                      все сети компьютера; 127.0.0.1 - только этот компьютер)
  --data ПАПКА        папка базы данных и секрета (по умолчанию %1)
  --student-rate N    запросов в секунду с одного адреса ученика (по умолчанию 30;
                      0 - без ограничения); запросы с этого компьютера не ограничены
  --timeout СЕКУНДЫ   сколько ждать запроса целиком (заголовок и тело) и каждого
                      шага ответа медленному клиенту (по умолчанию 10)
  --workers N         сколько запросов к базе выполнять одновременно (по умолчанию
                      48); остальные ждут своей очереди
  --connections-per-address N
                      сколько соединений может держать один адрес ученика (по
                      умолчанию 16; браузер открывает до 6); лишние закрываются
  --attempts N        сколько раз можно начать тест с одного адреса (по умолчанию 3;
                      0 - без ограничения); учитель меняет это и во время работы
  --version           версия программы
  --help              эта справка

Остановка: Ctrl+C или SIGTERM. Коды завершения: 0 - остановлен, 1 - не удалось
запустить (порт занят, папка недоступна), 2 - неверный вызов.
)"_s;

struct TOptions
{
    THttpFrontOptions Front;
    QString DataFolder = ClassroomPlace::DefaultDataFolder();
    int Attempts = TClassroomApi::DefaultAttempts;
    bool Help = false;
    bool Version = false;
};

void Print(FILE *AStream, const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), AStream);
    std::fflush(AStream);
}

void Fail(const QString &AText)
{
    Print(stderr, u"examora-server: "_s + AText + u'\n');
}

bool IsNumericAddress(const QString &AText)
{
    const QByteArray text = AText.toLatin1();
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.constData(), address) == 1 || inet_pton(AF_INET6, text.constData(), address) == 1;
}

// false, with the message printed, on a wrong call.
bool ParseOptions(const QStringList &AArguments, TOptions &AOptions)
{
    for (int i = 0; i < AArguments.size(); ++i) {
        QString name = AArguments[i];
        QString value;
        bool hasValue = false;
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(u"--"_s) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        if (name == u"--help"_s || name == u"-h"_s) {
            AOptions.Help = true;
            continue;
        }
        if (name == u"--version"_s) {
            AOptions.Version = true;
            continue;
        }
        static const QStringList valued = {u"--port"_s, u"--listen"_s, u"--data"_s, u"--student-rate"_s,
                                           u"--timeout"_s, u"--workers"_s,
                                           u"--connections-per-address"_s, u"--attempts"_s};
        if (!valued.contains(name)) {
            Fail(u"неизвестный параметр «%1»"_s.arg(name));
            return false;
        }
        if (!hasValue) {
            if (++i >= AArguments.size()) {
                Fail(u"у параметра %1 нет значения"_s.arg(name));
                return false;
            }
            value = AArguments[i];
        }
        bool ok = false;
        if (name == u"--port"_s) {
            const uint port = value.toUInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                Fail(u"неверный порт «%1»: нужно число от 1 до 65535"_s.arg(value));
                return false;
            }
            AOptions.Front.Port = int(port);
        } else if (name == u"--listen"_s) {
            if (!IsNumericAddress(value)) {
                Fail(u"неверный адрес «%1»: нужен адрес IPv4 или IPv6, например 0.0.0.0"_s.arg(value));
                return false;
            }
            AOptions.Front.Listen = value.toStdString();
        } else if (name == u"--data"_s) {
            if (value.isEmpty()) {
                Fail(u"не указана папка данных"_s);
                return false;
            }
            AOptions.DataFolder = QDir::cleanPath(QDir::current().absoluteFilePath(value));
        } else if (name == u"--student-rate"_s) {
            const double rate = value.toDouble(&ok);
            if (!ok || rate < 0) {
                Fail(u"неверное число запросов в секунду «%1»"_s.arg(value));
                return false;
            }
            AOptions.Front.StudentRate = rate;
            AOptions.Front.StudentBurst = std::max(rate * 4, 1.0);
        } else if (name == u"--workers"_s) {
            const uint workers = value.toUInt(&ok);
            if (!ok || workers < 1 || workers > 1024) {
                Fail(u"неверное число одновременных запросов «%1»: нужно число от 1 до 1024"_s.arg(value));
                return false;
            }
            AOptions.Front.Workers = int(workers);
        } else if (name == u"--connections-per-address"_s) {
            const uint connections = value.toUInt(&ok);
            if (!ok || connections < 1 || connections > 1024) {
                Fail(u"неверное число соединений с одного адреса «%1»: нужно число от 1 до 1024"_s.arg(value));
                return false;
            }
            AOptions.Front.ConnectionsPerAddress = int(connections);
        } else if (name == u"--attempts"_s) {
            const uint attempts = value.toUInt(&ok);
            if (!ok || attempts > uint(TClassroomApi::MaxAttempts)) {
                Fail(u"неверное число попыток «%1»: нужно число от 0 до %2"_s.arg(value).arg(TClassroomApi::MaxAttempts));
                return false;
            }
            AOptions.Attempts = int(attempts);
        } else {
            const uint seconds = value.toUInt(&ok);
            if (!ok || seconds < 1 || seconds > 3600) {
                Fail(u"неверное время ожидания «%1»: нужно число секунд от 1 до 3600"_s.arg(value));
                return false;
            }
            AOptions.Front.TimeoutSeconds = int(seconds);
        }
    }
    return true;
}

int PrintVersion()
{
    TFileVersion version;
    if (!ReadFileVersion(QCoreApplication::applicationFilePath(), version)) {
        Fail(u"версия программы не записана в её файле"_s);
        return ExitFailed;
    }
    Print(stdout, u"examora-server "_s + FileVersionToStr(version) + u'\n');
    return ExitOk;
}

// SIGTERM and SIGINT are taken by one thread that waits for them, not by a handler that would
// interrupt any thread anywhere: it stops the server, and main closes the rest in order.
class TStopSignals
{
public:
    TStopSignals()
    {
        sigemptyset(&FSignals);
        sigaddset(&FSignals, SIGTERM);
        sigaddset(&FSignals, SIGINT);
        // Blocked before any other thread starts, so every thread inherits the mask.
        pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
    }

    // Stop is repeated until serving has ended: a signal that comes before the server runs
    // must not be lost.
    void Start(THttpFront &AFront)
    {
        FThread = std::thread([this, &AFront] {
            int signal = 0;
            sigwait(&FSignals, &signal);
            FStopRequested = true;
            while (!FServingEnded) {
                AFront.Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    // When serving ended on its own, the waiting thread is woken to end too.
    void Finish()
    {
        FServingEnded = true;
        if (!FThread.joinable())
            return;
        if (!FStopRequested)
            pthread_kill(FThread.native_handle(), SIGTERM);
        FThread.join();
    }

private:
    sigset_t FSignals;
    std::thread FThread;
    std::atomic<bool> FStopRequested = false;
    std::atomic<bool> FServingEnded = false;
};

int Serve(const TOptions &AOptions)
{
    // Before the store starts its writer thread.
    TStopSignals stopSignals;
    QString reason;
    if (!ClassroomPlace::PrepareFolder(AOptions.DataFolder, &reason)) {
        Fail(reason);
        return ExitFailed;
    }
    const QString secret = ClassroomPlace::EnsureSecret(AOptions.DataFolder, &reason);
    if (secret.isEmpty()) {
        Fail(reason);
        return ExitFailed;
    }
    TPageFiles page;
    if (!page.Load()) {
        Fail(u"страница для учеников не найдена в файле программы"_s);
        return ExitFailed;
    }
    TClassroomStore store(ClassroomPlace::DatabaseFileName(AOptions.DataFolder));
    if (!store.Open(&reason)) {
        Fail(reason);
        return ExitFailed;
    }
    const TClassroomApi api(store, secret, AOptions.Attempts);
    THttpFront front(api, page, AOptions.Front);
    if (!front.Bind(&reason)) {
        Fail(reason);
        return ExitFailed;
    }

    stopSignals.Start(front);
    const QString host = QString::fromStdString(AOptions.Front.Listen);
    Print(stderr, u"examora-server: слушает http://%1:%2/ (данные: %3)\n"_s
                      .arg(host.contains(u':') ? u'[' + host + u']' : host)
                      .arg(AOptions.Front.Port)
                      .arg(QDir::toNativeSeparators(AOptions.DataFolder)));
    const bool served = front.Run();
    stopSignals.Finish();
    if (!served) {
        Fail(u"сервер остановился из-за ошибки"_s);
        return ExitFailed;
    }
    Print(stderr, u"examora-server: остановлен\n"_s);
    return ExitOk;
}

} // namespace

int main(int argc, char *argv[])
{
    // Questions with pictures are a few MB each and are read by many workers at once. A fixed
    // mmap threshold returns such blocks to the system when freed, instead of glibc raising the
    // threshold and keeping them in one heap per thread; fewer heaps keep the rest small.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    mallopt(M_ARENA_MAX, 4);
    // A client gone in the middle of an answer must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    TOptions options;
    if (!ParseOptions(application.arguments().mid(1), options)) {
        Print(stderr, u"Справка: examora-server --help\n"_s);
        return ExitUsage;
    }
    if (options.Help) {
        Print(stdout, HelpText.arg(QDir::toNativeSeparators(ClassroomPlace::DefaultDataFolder())));
        return ExitOk;
    }
    if (options.Version)
        return PrintVersion();
    return Serve(options);
}
