#include "HtmlView.h"

#include "Data/Files/TextFile.h"
#include "Data/Pictures/StoredPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray PageScheme = QByteArrayLiteral("examora-page");
// The longest side of a picture as the preview gets it: the page shows it a tenth of a 300-unit
// panel wide, so this is enough up to the highest screen scale.
constexpr int PreviewPictureSide = 200;

bool PageSchemeRegistered()
{
    return !QWebEngineUrlScheme::schemeByName(PageScheme).name().isEmpty();
}

#ifdef Q_OS_UNIX
bool NoDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return true;
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

void AddChromiumFlag(QByteArray *AFlags, const QByteArray &AFlag)
{
    if (AFlags->split(' ').contains(AFlag))
        return;
    if (!AFlags->isEmpty())
        AFlags->append(' ');
    AFlags->append(AFlag);
}
#endif

// Blocks every request that is not for a data: URL or for our own page: no network, no files.
class TLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &AInfo) override
    {
        const QString scheme = AInfo.requestUrl().scheme();
        AInfo.block(scheme != QLatin1String("data") && scheme != QLatin1String(PageScheme));
    }
};

using S = QWebEngineSettings;
// Everything that runs code, reaches out, keeps data or takes the focus.
constexpr S::WebAttribute OffAttributes[] = {S::JavascriptEnabled,
                                             S::JavascriptCanOpenWindows,
                                             S::JavascriptCanAccessClipboard,
                                             S::JavascriptCanPaste,
                                             S::LocalStorageEnabled,
                                             S::LocalContentCanAccessRemoteUrls,
                                             S::LocalContentCanAccessFileUrls,
                                             S::HyperlinkAuditingEnabled,
                                             S::ErrorPageEnabled,
                                             S::PluginsEnabled,
                                             S::FullScreenSupportEnabled,
                                             S::ScreenCaptureEnabled,
                                             S::WebGLEnabled,
                                             S::Accelerated2dCanvasEnabled,
                                             S::AutoLoadIconsForPage,
                                             S::TouchIconsEnabled,
                                             S::FocusOnNavigationEnabled,
                                             S::AllowRunningInsecureContent,
                                             S::AllowGeolocationOnInsecureOrigins,
                                             S::AllowWindowActivationFromJavaScript,
                                             S::DnsPrefetchEnabled,
                                             S::PdfViewerEnabled,
                                             S::NavigateOnDropEnabled,
                                             S::SpatialNavigationEnabled};

QWebEngineProfile *CreateLockedProfile()
{
    auto *profile = new QWebEngineProfile(); // no storage name: off the record, keeps nothing
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(new TLocalOnlyInterceptor(profile));

    QWebEngineSettings *settings = profile->settings();
    for (QWebEngineSettings::WebAttribute off : OffAttributes)
        settings->setAttribute(off, false);
    // Pictures are data: URLs; the interceptor stops any other.
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return profile;
}

} // namespace

// Serves the one page its THtmlPage shows now; asks for anything else fail.
// Serves the page's text and the pictures it names; nothing else exists behind the scheme.
class TPageSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void Serve(const QUrl &AUrl, const QByteArray &ABytes)
    {
        FUrl = AUrl;
        FBytes = ABytes;
    }

    void SetPictures(const QList<QImage> &APictures)
    {
        FPictures.clear();
        QSet<qint64> kept;
        for (const QImage &picture : APictures) {
            if (picture.isNull())
                continue;
            FPictures.insert(THtmlPage::PictureAddress(picture), picture);
            kept.insert(picture.cacheKey());
        }
        FPreviewPngs.removeIf([&kept](const auto &AEntry) { return !kept.contains(AEntry.key()); });
    }

    void requestStarted(QWebEngineUrlRequestJob *AJob) override
    {
        if (AJob->requestMethod() != "GET") {
            AJob->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (AJob->requestUrl() == FUrl) {
            Reply(AJob, QByteArrayLiteral("text/html"), FBytes);
            return;
        }
        const auto picture = FPictures.constFind(AJob->requestUrl().toString());
        if (picture == FPictures.constEnd()) {
            AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        Reply(AJob, QByteArrayLiteral("image/png"), PreviewPng(*picture));
        ++FServedPictures;
    }

    int ServedPictures() const { return FServedPictures; }

private:
    // The page shows a picture at a tenth of its width, so the preview needs no photo's full
    // size; a small copy decodes quickly on every refresh. Made once per picture.
    QByteArray PreviewPng(const QImage &APicture)
    {
        if (APicture.width() <= PreviewPictureSide && APicture.height() <= PreviewPictureSide)
            return TStoredPicture::PngOf(APicture); // at hand when it was read as PNG
        QByteArray &png = FPreviewPngs[APicture.cacheKey()];
        if (png.isEmpty())
            png = TStoredPicture::PngOf(APicture.scaled(PreviewPictureSide, PreviewPictureSide,
                                                      Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return png;
    }

    static void Reply(QWebEngineUrlRequestJob *AJob, const QByteArray &AType, const QByteArray &ABytes)
    {
        auto *buffer = new QBuffer(AJob); // lives as long as the job reads it
        buffer->setData(ABytes);
        buffer->open(QIODevice::ReadOnly);
        AJob->reply(AType, buffer);
    }

    QUrl FUrl;
    QByteArray FBytes;
    QHash<QString, QImage> FPictures;       // by address
    QHash<qint64, QByteArray> FPreviewPngs; // by QImage::cacheKey
    int FServedPictures = 0;
};

void PrepareHtmlEngine()
{
#ifdef Q_OS_UNIX
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray given = flags;
    // Chromium's sandbox refuses root; without a display there is no GPU to ask for.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        AddChromiumFlag(&flags, "--no-sandbox");
    if (NoDisplay())
        AddChromiumFlag(&flags, "--disable-gpu");
    if (flags != given)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    if (PageSchemeRegistered())
        return;
    QWebEngineUrlScheme scheme(PageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: such pages may not load remote URLs, only their own text and pictures.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// ---------------------------------------------------------------------------------------------
// THtmlPage

THtmlPage::THtmlPage(QObject *AParent) : QWebEnginePage(CreateLockedProfile(), AParent)
{
    // The profile goes with the page, after it: Chromium wants pages gone before their profile.
    profile()->setParent(this);
    if (PageSchemeRegistered()) {
        FServer = new TPageSchemeHandler(profile());
        profile()->installUrlSchemeHandler(PageScheme, FServer);
    } else {
        qWarning("THtmlPage: PrepareHtmlEngine() was not called before the application object");
    }
    setBackgroundColor(Qt::white);

    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &AInfo) {
        if (FLoading && AInfo.url() == FUrl && AInfo.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            LoadDone(AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
    // A renderer that dies mid-load reports nothing more; the next load starts a new one.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (FLoading)
            LoadDone(false);
    });
}

THtmlPage::~THtmlPage() = default;

void THtmlPage::SetHtml(const QString &AHtml)
{
    FHtml = AHtml;
    FWaiting = true;
    if (!FLoading)
        StartLoad();
}

void THtmlPage::SetPictures(const QList<QImage> &APictures)
{
    if (FServer)
        FServer->SetPictures(APictures);
}

int THtmlPage::ServedPictures() const
{
    return FServer ? FServer->ServedPictures() : 0;
}

QString THtmlPage::PictureAddress(const QImage &AImage)
{
    return QStringLiteral("%1:picture-%2.png").arg(QLatin1String(PageScheme)).arg(AImage.cacheKey());
}

void THtmlPage::StartLoad()
{
    FWaiting = false;
    FLoading = true;
    FLoadingHtml = FHtml;
    // A new address for every text: nothing can be taken from an earlier load.
    FUrl = QUrl(QStringLiteral("%1:page-%2").arg(QLatin1String(PageScheme)).arg(++FPageNumber));
    if (FServer)
        FServer->Serve(FUrl, Utf8Bom + FLoadingHtml.toUtf8());
    load(FUrl);
}

void THtmlPage::LoadDone(bool AOk)
{
    FLoading = false;
    FShownHtml = AOk ? FLoadingHtml : QString();
    if (FWaiting)
        StartLoad();
    else
        emit HtmlLoaded(AOk);
}

bool THtmlPage::acceptNavigationRequest(const QUrl &AUrl, NavigationType, bool AIsMainFrame)
{
    // Only the loads we start: no links, refreshes, history steps or frames.
    return AIsMainFrame && AUrl == FUrl;
}

// ---------------------------------------------------------------------------------------------
// THtmlView

THtmlView::THtmlView(QWidget *AParent) : QWebEngineView(AParent), FPage(new THtmlPage(this))
{
    setPage(FPage);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}
