// Any request to the classroom interface gets an answer with a known status and a JSON body;
// nothing crashes or throws. The input: a byte of flags, a byte choosing a path prefix, the path
// up to a newline (".json" added unless a flag says not), then the body.

#include "Data/Files/JsonSyntax.h"
#include "server/ClassroomApi.h"
#include "server/ClassroomStore.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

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

    TServer()
    {
        Store = std::make_unique<TClassroomStore>(Folder.filePath(QStringLiteral("fuzz.sqlite")));
        if (!Folder.isValid() || !Store->Open())
            std::abort();
        Api = std::make_unique<TClassroomApi>(*Store, Secret);
        TApiRequest upload{"PUT", QStringLiteral("/tests/T.json"), true, Secret, false, SmallTest, true};
        if (Api->Handle(upload).Status != 200)
            std::abort();
    }
};

bool IsKnownStatus(int AStatus)
{
    for (int status : {200, 400, 401, 403, 404, 405, 413, 500})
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
    static const char *const prefixes[] = {"", "/tests/T", "/tests/T/test/", "/results/T/", "/tests/", "/results/"};
    const QByteArray rest(reinterpret_cast<const char *>(AData) + 2, qsizetype(ASize - 2));
    const qsizetype newline = rest.indexOf('\n');

    TApiRequest request;
    request.Method = methods[flags & 3];
    request.HasAuth = flags & 4;
    request.FromLoopback = flags & 8;
    request.Shallow = flags & 16;
    request.Auth = flags & 32 ? Secret : QString::fromUtf8(rest.left(8));
    request.Path = QString::fromLatin1(prefixes[AData[1] % std::size(prefixes)]) +
                   QString::fromUtf8(newline < 0 ? rest : rest.left(newline)) +
                   (flags & 64 ? QString() : QStringLiteral(".json"));
    request.Body = newline < 0 ? QByteArray() : rest.mid(newline + 1);

    const TApiResponse response = server.Api->Handle(request);
    if (!IsKnownStatus(response.Status) || !response.Body || JsonSyntaxError(*response.Body) >= 0)
        std::abort();
    return 0;
}
