// Real transfers of the HTTP component against a local server: outcomes and their event order,
// output files, credentials, proxies, request headers, redirects, time-outs, Abort and HTTPS.

#include "tests/upgrade/http/server/local_http_server.h"
#include "tests/upgrade/http/server/small_disk.h"
#include "transfer_fixture.h"

#include "upgrade/http/vuHTTPStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vu;

using vutest::Fetch;
using vutest::LocalHTTPServer;
using vutest::RecordedTransfer;
using vutest::WaitFor;

namespace {

QByteArray Q(const std::string& s) {
    return QByteArray::fromStdString(s);
}

QByteArray Pattern(size_t n) {
    return Q(LocalHTTPServer::pattern(n));
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(dir.isValid());
        http.Proxy()->AccessType = atDirect;
        vutest::Record(http, r);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Runs the transfer and checks that it ends in an HTTP error of this status with its page as
    // the body; `first` are the events expected before the header's.
    void FetchEndsInHTTPError(int status, const QByteArray& page, const QStringList& first = {}) {
        ASSERT_TRUE(Fetch(http));
        EXPECT_EQ(r.Events, first + QStringList({"HeaderInfo", "TransferFailed", "HTTPError"}));
        EXPECT_EQ(r.ErrorStatus, status);
        EXPECT_EQ(r.Body, page);
    }

    LocalHTTPServer server;
    QTemporaryDir dir;
    TvuCustomHTTP http;
    RecordedTransfer r;
};

// ---- Outcomes and event order ---------------------------------------------------------------

TEST_F(Transfer, CompleteBodyIntoMemory) {
    http.SetURL(Q(server.url("/bytes/100000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_FALSE(r.StoredBeforeHeaders);
    EXPECT_EQ(r.HeaderStatus, 200);
    EXPECT_EQ(r.HeaderLength, 100000u);
    EXPECT_EQ(r.HeaderType, "application/octet-stream");
    EXPECT_TRUE(r.DoneWithStream);
    EXPECT_EQ(r.DoneSize, 100000u);
    EXPECT_EQ(r.Body, Pattern(100000));
    // Chunks of at most TransferBufferSize (4096): at least 25 progress events, ending at 100 %.
    EXPECT_GE(r.Progress, 25);
    EXPECT_EQ(r.Percents.last(), 100);
    EXPECT_FALSE(http.Busy());
    EXPECT_EQ(http.Data(), nullptr); // released after the completion
}

TEST_F(Transfer, NoContentLengthCountsAnyBodyAsSuccess) {
    for (const char* path : {"/chunked/50000", "/unsized/50000"}) {
        r = RecordedTransfer();
        http.SetURL(Q(server.url(path)));
        ASSERT_TRUE(Fetch(http)) << path;
        EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"})) << path;
        EXPECT_EQ(r.HeaderLength, 0u);
        EXPECT_EQ(http.ContentLength(), 0u);
        EXPECT_EQ(r.Body, Pattern(50000));
        ASSERT_FALSE(r.Percents.isEmpty());
        for (quint8 p : r.Percents)
            EXPECT_EQ(p, 0);
    }
}

// Without a progress handler the body is stored in larger pieces: the stream must still hold
// every byte in order, start at its beginning for the completion, and count what was read. Data
// asked for on the GUI thread while the worker stores is the stream the completion hands over.
TEST_F(Transfer, BodiesWithoutAProgressHandler) {
    http.OnTransferProgress = nullptr;
    qint64 donePos = -1;
    qint64 doneSize = -1;
    QIODevice* doneData = nullptr;
    auto record = http.OnDone;
    http.OnDone = [&](QObject* sender, const QByteArray& type, quint32 size, QIODevice* data) {
        donePos = data != nullptr ? data->pos() : -1;
        doneSize = data != nullptr ? data->size() : -1;
        doneData = data;
        record(sender, type, size, data);
    };
    for (const char* path : {"/bytes/300001", "/chunked/70000", "/unsized/5000"}) {
        for (int buffer : {1000, 4096, 65536}) {
            r = RecordedTransfer();
            donePos = doneSize = -1;
            doneData = nullptr;
            const size_t size = std::stoul(std::string(std::strrchr(path, '/') + 1));
            http.SetTransferBufferSize(buffer);
            http.SetURL(Q(server.url(path)));
            QIODevice* seen = nullptr;
            ASSERT_TRUE(http.Read());
            ASSERT_TRUE(WaitFor([&] {
                if (QIODevice* data = http.Data(); data != nullptr && doneData == nullptr)
                    seen = data;
                return !http.Busy();
            })) << path
                << ' ' << buffer;
            EXPECT_TRUE(seen == nullptr || seen == doneData) << path << ' ' << buffer;
            EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"})) << path << ' ' << buffer;
            EXPECT_EQ(r.Progress, 0);
            EXPECT_EQ(r.DoneSize, size) << path << ' ' << buffer;
            EXPECT_EQ(donePos, 0) << path << ' ' << buffer;
            EXPECT_EQ(doneSize, static_cast<qint64>(size)) << path << ' ' << buffer;
            EXPECT_EQ(r.Body, Pattern(size)) << path << ' ' << buffer;
        }
    }
}

TEST_F(Transfer, OutputFileWithoutAProgressHandler) {
    http.OnTransferProgress = nullptr;
    http.SetTransferBufferSize(3000);
    const QString file = Path("quiet.bin");
    http.SetOutputFile(file);
    http.SetURL(Q(server.url("/bytes/250000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(r.DoneSize, 250000u);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Pattern(250000));
}

TEST_F(Transfer, ShortBodyIsConnectionLost) {
    // With a progress handler at the default buffer, then without one at a small buffer.
    for (const bool withHandler : {true, false}) {
        SCOPED_TRACE(withHandler ? "progress handler" : "no handler");
        r = RecordedTransfer();
        if (!withHandler) {
            http.OnTransferProgress = nullptr;
            http.SetTransferBufferSize(1000);
        }
        http.SetURL(Q(server.url("/short/20000/7000")));
        ASSERT_TRUE(Fetch(http));
        EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed", "ConnectionLost"}));
        EXPECT_EQ(r.LostBytes, 7000u);
        EXPECT_EQ(r.Body, Pattern(20000).left(7000));
    }
}

TEST_F(Transfer, ErrorStatusIsHTTPErrorWithThePage) {
    http.SetURL(Q(server.url("/status/404")));
    FetchEndsInHTTPError(404, "status 404");
}

TEST_F(Transfer, NoServerIsServerUnreachable) {
    // An unresolvable name, a bare scheme and a port nobody listens on.
    const int closedPort = [] {
        LocalHTTPServer gone;
        return gone.port();
    }();
    for (const QByteArray& url : {QByteArray("http://velmora.invalid/info"), QByteArray("http://"),
                                  "http://127.0.0.1:" + QByteArray::number(closedPort) + "/"}) {
        r = RecordedTransfer();
        http.SetURL(url);
        http.Timeouts()->ConnectTimeout = 5000;
        ASSERT_TRUE(Fetch(http)) << url.constData();
        EXPECT_EQ(r.Events, QStringList({"TransferFailed", "ServerUnreachable"}))
            << url.constData();
        EXPECT_EQ(http.StatusCode(), -1);
    }
}

TEST_F(Transfer, AddressWithoutSchemeIsFetchedOverHttp) {
    http.SetURL("127.0.0.1:" + QByteArray::number(server.port()) + "/bytes/10");
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(r.Body, Pattern(10));
    EXPECT_EQ(http.URLHostName(), "127.0.0.1");
    EXPECT_EQ(http.URLFileName(), "10");
}

TEST_F(Transfer, ReadWhileBusyIsRefused) {
    http.SetURL(Q(server.url("/stall-headers")));
    ASSERT_TRUE(http.Read());
    EXPECT_TRUE(http.Busy());
    EXPECT_FALSE(http.Read());
    EXPECT_TRUE(http.Busy());
    EXPECT_EQ(http.URL(), Q(server.url("/stall-headers")));
    ASSERT_TRUE(server.waitForStalled(1));
    http.Abort();
    EXPECT_FALSE(http.Busy());
    EXPECT_EQ(server.requestsFor("/stall-headers").size(), 1u);
}

TEST_F(Transfer, LocalFiles) {
    const QString missing = Path("missing.bin");
    http.SetURL("file://" + missing.toLocal8Bit());
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"TransferFailed", "HTTPError"})); // no header event
    EXPECT_EQ(r.ErrorStatus, 404);

    const QString present = Path("present.bin");
    {
        QFile f(present);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Pattern(10000));
    }
    r = RecordedTransfer();
    http.SetURL("file://" + present.toLocal8Bit());
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"Done"}));
    EXPECT_EQ(r.Body, Pattern(10000));
    EXPECT_EQ(r.Progress, 3); // 4096 + 4096 + 1808
}

// ---- Output files ---------------------------------------------------------------------------

TEST_F(Transfer, CompleteOutputFileIsClosedOnDisk) {
    const QString out = Path("out.bin");
    http.SetOutputFile(out);
    http.SetHideOutputFile(true);
    http.SetURL(Q(server.url("/bytes/300000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_FALSE(r.DoneWithStream);
    EXPECT_EQ(r.DoneSize, 300000u);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Pattern(300000));
    EXPECT_EQ(QFileInfo(out).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST_F(Transfer, IncompleteOutputFileIsDeleted) {
    const QString out = Path("partial.bin");
    http.SetOutputFile(out);
    http.SetURL(Q(server.url("/short/50000/1000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed", "ConnectionLost"}));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(Transfer, ClearedContinueCancelsBeforeAnyFile) {
    const QString out = Path("never.bin");
    http.SetOutputFile(out);
    http.OnHeaderInfo = [&](QObject*, qint32, const QByteArray&, const QByteArray&,
                            const QByteArray&, const QByteArray&, const QByteArray&, quint32,
                            TDateTime, TDateTime, TDateTime, bool& cont) {
        r.Events << "HeaderInfo";
        cont = false;
    };
    http.SetURL(Q(server.url("/bytes/200000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Cancelled"}));
    EXPECT_EQ(r.Progress, 0);
    EXPECT_EQ(http.BytesRead(), 0u);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(Transfer, UncreatableOutputFile) {
    http.SetOutputFile(Path("no/such/folder/out.bin"));
    // With an announced length: failure alone, nothing more.
    http.SetURL(Q(server.url("/bytes/1000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed"}));
    EXPECT_TRUE(http.StorageFailed());
    // Without one the same: a body meant for a file never lands in memory instead.
    r = RecordedTransfer();
    http.SetURL(Q(server.url("/chunked/1000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed"}));
    EXPECT_TRUE(http.StorageFailed());
    // A local file copied to an uncreatable output fails the same way.
    r = RecordedTransfer();
    const QString source = Path("source.bin");
    QFile local(source);
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(Pattern(5000));
    local.close();
    http.SetURL("file://" + source.toLocal8Bit());
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"TransferFailed"}));
}

// A disk that fills while the body is written: the transfer fails (never "done", never
// "connection lost"), the partial file is removed, and BytesRead tells what was stored.
TEST_F(Transfer, FullDiskIsAFailureAndLeavesNoFile) {
    vutest::SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString out = QString::fromStdString(disk.path() + "out.bin");
    http.SetOutputFile(out);
    for (const char* path : {"/bytes/300000", "/chunked/300000", "/bytes/70000"}) {
        SCOPED_TRACE(path);
        r = RecordedTransfer();
        http.SetURL(Q(server.url(path)));
        ASSERT_TRUE(Fetch(http));
        EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed"}));
        EXPECT_TRUE(http.StorageFailed());
        EXPECT_FALSE(http.Success());
        EXPECT_LE(http.BytesRead(), 64u * 1024u);
        EXPECT_FALSE(QFile::exists(out));
    }
    // Without a progress handler the body is stored piece by piece: the same outcome.
    http.OnTransferProgress = nullptr;
    r = RecordedTransfer();
    http.SetURL(Q(server.url("/bytes/300000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed"}));
    EXPECT_FALSE(QFile::exists(out));
    // What fits is still stored whole.
    r = RecordedTransfer();
    http.SetURL(Q(server.url("/bytes/20000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_FALSE(http.StorageFailed());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Pattern(20000));
}

// ---- Credentials ----------------------------------------------------------------------------

TEST_F(Transfer, ServerCredentialsAskedWithTheRealm) {
    int asked = 0;
    http.OnAuthorizationRequest = [&](QObject*, const QByteArray& realm, bool& tryAgain) {
        r.Events << "AuthorizationRequest";
        r.Realm = realm;
        ++asked;
        http.SetHTTPUsername("user");
        http.SetHTTPPassword(asked == 1 ? "wrong" : "secret");
        tryAgain = true;
    };
    http.SetURL(Q(server.url("/auth/Velmora Updates")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Realm, "Velmora Updates");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.Events,
              QStringList({"AuthorizationRequest", "AuthorizationRequest", "HeaderInfo", "Done"}));
    EXPECT_EQ(r.Body, "granted");
    bool sawCredentials = false;
    for (const auto& req : server.requests())
        sawCredentials |= req.header("Authorization").rfind("Basic ", 0) == 0;
    EXPECT_TRUE(sawCredentials);
}

TEST_F(Transfer, RefusedOrUnhandledCredentialsEndInError401) {
    http.SetURL(Q(server.url("/auth/x")));
    FetchEndsInHTTPError(401, "credentials wanted");

    r = RecordedTransfer();
    http.OnAuthorizationRequest = [&](QObject*, const QByteArray&, bool&) {
        r.Events << "AuthorizationRequest";
    };
    FetchEndsInHTTPError(401, "credentials wanted", {"AuthorizationRequest"});
}

TEST_F(Transfer, CredentialsInTheAddressWin) {
    http.SetHTTPUsername("user");
    http.SetHTTPPassword("wrong");
    http.SetURL("http://user:secret@127.0.0.1:" + QByteArray::number(server.port()) + "/auth/x");
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(r.Body, "granted");
}

TEST_F(Transfer, ProxyCredentialsOn407) {
    server.actAsProxy("puser", "ppass");
    http.Proxy()->AccessType = atUseProxy;
    http.Proxy()->ProxyServer = "127.0.0.1";
    http.Proxy()->ProxyPort = server.port();
    http.Proxy()->ProxyBypass = "";
    http.SetURL("http://velmora.invalid/bytes/5000");

    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed", "HTTPError"}));
    EXPECT_EQ(r.ErrorStatus, 407);

    r = RecordedTransfer();
    http.OnProxyAuthenticationRequest = [&](QObject*, QByteArray& user, QByteArray& password,
                                            bool& tryAgain) {
        r.Events << "ProxyAuthenticationRequest";
        user = "puser";
        password = "ppass";
        tryAgain = true;
    };
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"ProxyAuthenticationRequest", "HeaderInfo", "Done"}));
    EXPECT_EQ(r.Body, Pattern(5000));
    const auto seen = server.requests().back();
    EXPECT_EQ(seen.Target, "http://velmora.invalid/bytes/5000");
}

TEST_F(Transfer, ProxyBypassAndDirectAccess) {
    LocalHTTPServer proxy;
    proxy.actAsProxy("a", "b");
    http.Proxy()->AccessType = atUseProxy;
    http.Proxy()->ProxyServer = "127.0.0.1";
    http.Proxy()->ProxyPort = proxy.port(); // default bypass list "127.0.0.1;"
    http.SetURL(Q(server.url("/bytes/10")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(proxy.requestCount(), 0u);

    r = RecordedTransfer();
    http.Proxy()->ProxyBypass = "";
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.ErrorStatus, 407); // now through the proxy
    EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST_F(Transfer, PreconfiguredAccessUsesTheProxyEnvironment) {
    LocalHTTPServer proxy;
    proxy.actAsProxy("a", "b");
    // Set while no transfer runs; the worker started by Read sees it.
    const QByteArray address = Q(proxy.origin());
    qputenv("http_proxy", address);
    qputenv("no_proxy", "");
    http.Proxy()->AccessType = atPreconfig;
    http.SetURL("http://velmora.invalid/bytes/10");
    const bool fetched = Fetch(http);
    const int viaProxy = r.ErrorStatus;

    r = RecordedTransfer();
    http.Proxy()->AccessType = atDirect; // ignores the environment
    http.SetURL(Q(server.url("/bytes/10")));
    const bool direct = Fetch(http);
    qputenv("http_proxy", "");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(viaProxy, 407);
    EXPECT_EQ(proxy.requestCount(), 1u);
    ASSERT_TRUE(direct);
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(proxy.requestCount(), 1u);
}

// ---- Request ---------------------------------------------------------------------------------

TEST_F(Transfer, RequestHeadersAndRanges) {
    http.SetUserAgent("VelmoraTest/1");
    http.ExtraHeaders() << "X-One: 1"
                        << "X-Two: two";
    http.SetCacheAllowed(false);
    http.Range()->StartRange = 100;
    http.SetURL(Q(server.url("/bytes/1000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(r.HeaderStatus, 206);
    EXPECT_EQ(r.Body, Pattern(1000).mid(100));
    auto seen = server.requestsFor("/bytes/1000").back();
    EXPECT_EQ(seen.header("Range"), "bytes=100-");
    EXPECT_EQ(seen.header("Accept"), "text/html, */*");
    EXPECT_EQ(seen.header("User-Agent"), "VelmoraTest/1");
    EXPECT_EQ(seen.header("X-One"), "1");
    EXPECT_EQ(seen.header("X-Two"), "two");
    EXPECT_EQ(seen.header("Pragma"), "no-cache");
    EXPECT_EQ(seen.header("Cache-Control"), "no-cache");

    r = RecordedTransfer();
    http.ExtraHeaders().clear();
    http.SetCacheAllowed(true);
    http.Range()->StartRange = 0;
    http.Range()->EndRange = 99;
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Body, Pattern(1000).left(100));
    seen = server.requestsFor("/bytes/1000").back();
    EXPECT_EQ(seen.header("Range"), "bytes=0-99");
    EXPECT_FALSE(seen.hasHeader("Pragma"));
    EXPECT_FALSE(seen.hasHeader("X-One"));

    http.Range()->EndRange = 0;
    ASSERT_TRUE(Fetch(http));
    EXPECT_FALSE(server.requestsFor("/bytes/1000").back().hasHeader("Range"));
}

TEST_F(Transfer, RedirectsAreFollowedAndBounded) {
    http.SetURL(Q(server.url("/redirect/3")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
    EXPECT_EQ(r.Body, "arrived");
    EXPECT_EQ(r.Redirects,
              QByteArrayList({Q(server.url("/redirect/2")), Q(server.url("/redirect/1")),
                              Q(server.url("/redirect/0"))}));
    EXPECT_EQ(r.Statuses.count(vuStatusRedirect), 3);

    r = RecordedTransfer();
    http.SetURL(Q(server.url("/loop")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed", "HTTPError"}));
    EXPECT_EQ(r.ErrorStatus, 302);
    EXPECT_EQ(server.requestsFor("/loop").size(), 21u);
}

TEST_F(Transfer, StatusNotificationsInOrder) {
    http.SetURL(Q(server.url("/bytes/10")));
    ASSERT_TRUE(Fetch(http));
    const QList<quint32> expected = {vuStatusHandleCreated,      vuStatusNameResolved,
                                     vuStatusConnectingToServer, vuStatusConnected,
                                     vuStatusSendingRequest,     vuStatusRequestSent,
                                     vuStatusReceivingResponse,  vuStatusResponseReceived,
                                     vuStatusRequestComplete,    vuStatusHandleClosing};
    qsizetype at = 0;
    for (quint32 code : r.Statuses)
        if (at < expected.size() && code == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "statuses seen: " << r.Statuses.size();
    EXPECT_EQ(HTTPStatusText(vuStatusResolvingName), "Resolving name");
    EXPECT_EQ(HTTPStatusText(vuStatusSendingRequest), "Sending Request");
    EXPECT_EQ(HTTPStatusText(999), "Unknown status");
}

// ---- Time-outs and Abort --------------------------------------------------------------------

TEST_F(Transfer, StallLimitEndsTheTransfer) {
    http.Timeouts()->ReceiveTimeout = 300;
    http.SetURL(Q(server.url("/stall-body/5000")));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Fetch(http));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed", "ConnectionLost"}));
    EXPECT_EQ(r.LostBytes, 5000u);

    // Before any header: no status at all.
    r = RecordedTransfer();
    http.SetURL(Q(server.url("/stall-headers")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"TransferFailed", "ServerUnreachable"}));
    server.releaseStalls();
}

TEST_F(Transfer, StalledChunkedBodyIsNotASuccess) {
    // No length announced, but the chunked body broke off: reported as lost, not done.
    http.Timeouts()->ReceiveTimeout = 300;
    http.SetURL(Q(server.url("/stall-chunked/1000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferFailed", "ConnectionLost"}));
    EXPECT_EQ(r.LostBytes, 1000u);
    EXPECT_EQ(r.HeaderLength, 0u);
}

// A listening socket whose backlog is full: the kernel drops further connection attempts, so a
// connect waits until its time-out.
class FullBacklog {
public:
    FullBacklog() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        for (int& c : fillers) {
            c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~FullBacklog() {
        for (int c : fillers)
            ::close(c);
        ::close(fd);
    }
    int fd = -1;
    int port = 0;
    int fillers[3] = {-1, -1, -1};
};

TEST_F(Transfer, ConnectTimeout) {
    FullBacklog full;
    ASSERT_GT(full.port, 0);
    http.Timeouts()->ConnectTimeout = 500;
    http.SetURL("http://127.0.0.1:" + QByteArray::number(full.port) + "/");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"TransferFailed", "ServerUnreachable"}));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(Transfer, AbortDuringAStalledReadIsPromptAndFinal) {
    const QString out = Path("aborted.bin");
    http.SetOutputFile(out);
    http.SetURL(Q(server.url("/stall-body/20000")));
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitFor([&] { return r.Progress > 0 && server.stalledCount() > 0; }));
    QElapsedTimer clock;
    clock.start();
    http.Abort();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferAborted"}));
    EXPECT_FALSE(http.Busy());
    EXPECT_EQ(http.Data(), nullptr);
    // The worker ends by itself soon after.
    ASSERT_TRUE(WaitFor([&] { return !http.Transferring(); }, 3000));

    // Nothing of the aborted transfer comes later: the next transfer sees only its own events.
    r = RecordedTransfer();
    server.releaseStalls();
    http.SetOutputFile({});
    http.SetURL(Q(server.url("/bytes/10")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"}));
}

TEST_F(Transfer, AbortFromAProgressHandler) {
    int progress = 0;
    http.OnTransferProgress = [&](QObject*, const QByteArray&, quint32, quint32, qint32, qint32,
                                  quint8, float, QIODevice* data) {
        ++progress;
        EXPECT_NE(data, nullptr);
        if (progress == 3)
            http.Abort();
    };
    http.SetURL(Q(server.url("/bytes/400000")));
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitFor([&] { return !http.Busy() && !http.Transferring(); }));
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "TransferAborted"}));
    EXPECT_EQ(http.Data(), nullptr);
}

TEST_F(Transfer, AbortWhileConnectingAndDestroyWhileTransferring) {
    FullBacklog full;
    ASSERT_GT(full.port, 0);
    http.SetURL("http://127.0.0.1:" + QByteArray::number(full.port) + "/");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitFor([&] { return vutest::SawStatus(r, vuStatusConnectingToServer); }));
    QElapsedTimer clock;
    clock.start();
    http.Abort();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(r.Events, QStringList({"TransferAborted"}));

    RecordedTransfer other;
    {
        TvuCustomHTTP doomed;
        vutest::Record(doomed, other);
        doomed.SetURL(Q(server.url("/stall-body/20000")));
        ASSERT_TRUE(doomed.Read());
        ASSERT_TRUE(WaitFor([&] { return other.Progress > 0; }));
    }
    EXPECT_EQ(other.Events, QStringList({"HeaderInfo"})); // no event from the destruction
}

// ---- HTTPS -------------------------------------------------------------------------------------

TEST(SecureTransfer, VerifiesTheServer) {
    LocalHTTPServer tls(LocalHTTPServer::Scheme::Https);
    ASSERT_TRUE(tls.running());
    TvuCustomHTTP http;
    http.Proxy()->AccessType = atDirect;
    RecordedTransfer r;
    vutest::Record(http, r);

    // Not trusted: the system's certificates do not know it.
    http.SetURL(Q(tls.url("/bytes/3000")));
    ASSERT_TRUE(Fetch(http));
    EXPECT_EQ(r.Events, QStringList({"TransferFailed", "ServerUnreachable"}));

    // Trusted, by address and by name.
    http.SetCertificateAuthorityFile(QString::fromStdString(tls.certificateFile()));
    for (const QByteArray& url :
         {Q(tls.url("/bytes/3000")),
          "https://localhost:" + QByteArray::number(tls.port()) + "/bytes/3000"}) {
        r = RecordedTransfer();
        http.SetURL(url);
        ASSERT_TRUE(Fetch(http));
        EXPECT_EQ(r.Events, QStringList({"HeaderInfo", "Done"})) << url.constData();
        EXPECT_EQ(r.Body, Pattern(3000));
    }
}

} // namespace
