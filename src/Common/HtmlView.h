#pragma once

// A web page and view for our own HTML only: no scripts, no network, no plug-ins, no way to
// navigate elsewhere. Question texts are inserted into the page as markup, so whatever a test
// file holds must not be able to run or to reach out. Pages of any size are served through
// our own URL scheme, since setHtml() refuses more than 2 MB.

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

class TPageSchemeHandler;

// Call first thing in main(), before the application object exists: registers our page scheme
// (which Chromium accepts only then), lets the engine share OpenGL contexts with Qt's, and,
// when run as root or without a display, gives Chromium the flags it cannot start without.
void PrepareHtmlEngine();

// A page with a profile of its own that keeps nothing and lets only data: URLs and our own
// page through. Loads are queued one at a time: a text given while another loads waits, and a
// newer one replaces it, so fast typing costs one load after another and never piles up.
class THtmlPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit THtmlPage(QObject *AParent = nullptr);
    ~THtmlPage() override;

    void SetHtml(const QString &AHtml);
    // The pictures the text may name by PictureAddress(): served as PNG, so a page of photos
    // that is shown again and again carries no picture bytes in its text. Replaces the last set.
    void SetPictures(const QList<QImage> &APictures);
    // Thread-safe: depends on the picture alone.
    static QString PictureAddress(const QImage &AImage);
    int ServedPictures() const;                      // how many picture requests were answered
    QString Html() const { return FHtml; }           // the latest text given
    QString ShownHtml() const { return FShownHtml; } // the text of the page loaded now
    bool Busy() const { return FLoading; }           // a load runs (another may wait)

signals:
    // The latest text given has loaded (AOk false: it could not be shown) and none waits.
    void HtmlLoaded(bool AOk);

protected:
    bool acceptNavigationRequest(const QUrl &AUrl, NavigationType AType, bool AIsMainFrame) override;

private:
    void StartLoad();
    void LoadDone(bool AOk);

    TPageSchemeHandler *FServer = nullptr; // owned by the profile
    QString FHtml;
    QString FLoadingHtml;
    QString FShownHtml;
    QUrl FUrl; // of the page loading or loaded now
    int FPageNumber = 0;
    bool FLoading = false;
    bool FWaiting = false; // FHtml waits for the running load
};

// The view of a THtmlPage, without a context menu.
class THtmlView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit THtmlView(QWidget *AParent = nullptr);

    THtmlPage *HtmlPage() const { return FPage; }
    void SetHtml(const QString &AHtml) { FPage->SetHtml(AHtml); }

private:
    THtmlPage *FPage; // child of the view
};
