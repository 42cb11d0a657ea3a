// Any request to the classroom interface gets an answer with a known status and a JSON body;
// nothing crashes or throws. The input: a byte of flags, a byte choosing a path prefix, the path
// up to a newline (".json" added unless a flag says not), then the body.

#include "Data/Files/JsonSyntax.h"
#include "server/ClassroomApi.h"
#include "server/ClassroomStore.h"

#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace Qt::StringLiterals;

const QString Secret = QStringLiteral("fuzz-secret");

// One small test "T" to read inside and to send results for.
const char SmallTest[] = R"({"title":"T","maxqsts":-1,"shuffle":false,"test":[
{"qst":"a","type":0,"image":"","answers":[{"answer":"x","right":true},{"answer":"y","right":false}]},
{"qst":"b","type":1,"image":"","answers":[{"answer":"x","right":true},{"answer":"y","right":true}]}]})";

struct TServer
{
    QTemporaryDir Folder;
    std::unique_ptr<TClassroomStore> Store;
    std::unique_ptr<TClassroomApi> Api;
    QString AttemptKey; // one attempt of "T", for results under a key the server issued

    TServer()
    {
        Store = std::make_unique<TClassroomStore>(Folder.filePath(QStringLiteral("fuzz.sqlite")));
        if (!Folder.isValid() || !Store->Open())
            std::abort();
        Api = std::make_unique<TClassroomApi>(*Store, Secret);
        TApiRequest upload{"PUT", QStringLiteral("/tests/T.json"), true, Secret, false, SmallTest, true, "127.0.0.1"};
        if (Api->Handle(upload).Status != 200)
            std::abort();
        TApiRequest start{"POST", QStringLiteral("/attempts/T.json"), false, {}, false,
                          R"({"surname":"S","name":"N","group":""})", false, "10.9.9.9"};
        const TApiResponse attempt = Api->Handle(start);
        const qsizetype key = attempt.Body->indexOf("\"key\":\"");
        if (attempt.Status != 200 || key < 0)
            std::abort();
        AttemptKey = QString::fromLatin1(attempt.Body->mid(key + 7, 20));
    }
};

bool IsKnownStatus(int AStatus)
{
    for (int status : {200, 400, 401, 403, 404, 405, 413, 500, 507})
        if (AStatus == status)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    static TServer server;
    if (ASize < 2)
        return 0;
    const uint8_t flags = AData[0];
    static const char *const methods[] = {"GET", "PUT", "POST", "DELETE"};
    static const QStringList prefixes = {u""_s,
                                         u"/tests/T"_s,
                                         u"/tests/T/test/"_s,
                                         u"/results/T/"_s,
                                         u"/tests/"_s,
                                         u"/results/"_s,
                                         u"/attempts/T"_s,
                                         u"/attempts/"_s,
                                         u"/settings/attempts"_s,
                                         u"/results/T/"_s + server.AttemptKey};
    const QByteArray rest(reinterpret_cast<const char *>(AData) + 2, qsizetype(ASize - 2));
    const qsizetype newline = rest.indexOf('\n');

    TApiRequest request;
    request.Method = methods[flags & 3];
    request.HasAuth = flags & 4;
    request.FromLoopback = flags & 8;
    request.Shallow = flags & 16;
    request.Auth = flags & 32 ? Secret : QString::fromUtf8(rest.left(8));
    request.Path = prefixes[AData[1] % prefixes.size()] +
                   QString::fromUtf8(newline < 0 ? rest : rest.left(newline)) +
                   (flags & 64 ? QString() : QStringLiteral(".json"));
    request.Body = newline < 0 ? QByteArray() : rest.mid(newline + 1);
    // A few peers, so that attempts are bounded and some are not.
    request.Peer = "10.0.0." + std::to_string(flags >> 7);

    const TApiResponse response = server.Api->Handle(request);
    if (!IsKnownStatus(response.Status) || !response.Body || JsonSyntaxError(*response.Body) >= 0)
        std::abort();
    return 0;
}
