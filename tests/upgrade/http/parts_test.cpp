// The pure pieces of a transfer: address cracking, the response's header block and the readings
// of its values, and the progress statistics.

#include "upgrade/http/vuResponseHeaders.h"
#include "upgrade/http/vuTransferStatistics.h"
#include "upgrade/http/vuURLParts.h"

#include <gtest/gtest.h>

using namespace vu;

namespace {

TEST(CrackURL, PartsCredentialsAndDefaults) {
    TvuURLParts p;
    ASSERT_TRUE(CrackURL("http://us%40er:p%3Ass@Example.org:8080/dir/a%20b.exe?x=1#frag", p));
    EXPECT_EQ(p.Scheme, "http");
    EXPECT_EQ(p.HostName, "Example.org");
    EXPECT_EQ(p.Port, 8080);
    EXPECT_TRUE(p.HasUserName);
    EXPECT_EQ(p.UserName, "us@er");
    EXPECT_EQ(p.Password, "p:ss");
    EXPECT_EQ(p.URLPath, "/dir/a%20b.exe");
    EXPECT_EQ(p.ExtraInfo, "?x=1");
    // Credentials and fragment never reach the transfer library with the address.
    EXPECT_EQ(p.BareURL, "http://Example.org:8080/dir/a%20b.exe?x=1");

    ASSERT_TRUE(CrackURL("example.org/setup.exe", p)); // no "://": http
    EXPECT_EQ(p.Scheme, "http");
    EXPECT_EQ(p.Port, 80);
    EXPECT_FALSE(p.HasUserName);
    EXPECT_FALSE(p.HasPassword);
    ASSERT_TRUE(CrackURL("HTTPS://example.org", p));
    EXPECT_EQ(p.Scheme, "https");
    EXPECT_EQ(p.Port, 443);
    ASSERT_TRUE(CrackURL("https://[::1]:444/x", p));
    EXPECT_EQ(p.HostName, "::1");
    ASSERT_TRUE(CrackURL("http://h/with space", p));
    EXPECT_EQ(p.BareURL, "http://h/with%20space");
}

TEST(CrackURL, FilesAndFailures) {
    TvuURLParts p;
    ASSERT_TRUE(CrackURL("file:///tmp/a%20b/c.txt", p));
    EXPECT_EQ(p.Scheme, "file");
    EXPECT_EQ(p.URLPath, "/tmp/a b/c.txt"); // decoded: it names a local file
    EXPECT_FALSE(CrackURL("http://", p));   // no host
    EXPECT_FALSE(CrackURL("http://exa mple.org/", p));
    // Its bare form would read as another host, with credentials.
    EXPECT_FALSE(CrackURL("https://user:pa%20ss@[::a%20ss@[::1]:8443/a#f", p));
    EXPECT_FALSE(CrackURL(QByteArray("http://a\0b/", 11), p));
    EXPECT_EQ(CompleteURL("a/b"), "http://a/b");
    EXPECT_EQ(CompleteURL("ftp://a/b"), "ftp://a/b");
}

TEST(TransferStatistics, FollowsTheProgressArithmetic) {
    // Half of 1000 bytes after 2.9 s: 50 %, 2 s elapsed (truncated), 2 s left.
    auto s = ComputeTransferStatistics(1000, 500, 2900);
    EXPECT_EQ(s.PercentsDone, 50);
    EXPECT_EQ(s.ElapsedTime, 2);
    EXPECT_EQ(s.EstimatedTimeLeft, 2);
    EXPECT_FLOAT_EQ(s.TransferRate, 500 / 1024.0f / 2);

    // 1 of 8 (12.5 % rounds to even: 12); total 8 x 1 s.
    s = ComputeTransferStatistics(8, 1, 1000);
    EXPECT_EQ(s.PercentsDone, 12);
    EXPECT_EQ(s.EstimatedTimeLeft, 7);

    // 2 of 5 bytes after 1 s: the total of 2.5 s rounds to even (2), so 1 s is left.
    s = ComputeTransferStatistics(5, 2, 1000);
    EXPECT_EQ(s.EstimatedTimeLeft, 1);

    // Within the first second: the rate is the kilobytes so far, nothing is estimated.
    s = ComputeTransferStatistics(4096, 2048, 999);
    EXPECT_EQ(s.ElapsedTime, 0);
    EXPECT_EQ(s.EstimatedTimeLeft, 0);
    EXPECT_FLOAT_EQ(s.TransferRate, 2.0f);

    // No length announced: no percentage, and the estimate is the elapsed time taken back.
    s = ComputeTransferStatistics(0, 123456, 5000);
    EXPECT_EQ(s.PercentsDone, 0);
    EXPECT_EQ(s.EstimatedTimeLeft, -5);
}

TEST(ResponseHeaders, TheLastResponseOfAHopWithItsFoldedLines) {
    TvuResponseHeaders h;
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 206 Partial\r\n",
                             "Content-Range: bytes 5-9/10\r\n", "X-Folded: a\r\n", " \tb \r\n",
                             "\r\n", "Trailer: after the body\r\n"})
        h.Add(line);
    EXPECT_EQ(h.Status(), 206);
    EXPECT_TRUE(h.Complete());
    QByteArray value;
    EXPECT_TRUE(h.Query("content-range", value));
    EXPECT_EQ(value, "bytes 5-9/10");
    EXPECT_TRUE(h.Query("X-Folded", value));
    EXPECT_EQ(value, "a b");
    EXPECT_FALSE(h.Query("Trailer", value));
    EXPECT_EQ(h.Raw(),
              "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/10\r\nX-Folded: a b\r\n\r\n");
    // Not three digits: no status.
    EXPECT_EQ(h.Add("HTTP/1.1 2000 Odd"), TvuResponseHeaders::Line::Status);
    EXPECT_EQ(h.Status(), 0);
}

TEST(ResponseHeaders, ValuesAreReadOnlyWhenWellFormed) {
    const struct {
        QByteArray value;
        bool ok;
        quint64 first, last;
    } ranges[] = {
        {"bytes 5-9/10", true, 5, 9},
        {" bytes 5-9/* ", true, 5, 9},
        {"bytes 9-5/10", false, 0, 0},
        {"bytes 5-9/11", false, 0, 0},
        {"bytes 5-9/x", false, 0, 0},
        {"bytes -9/10", false, 0, 0},
        {"bytes 5-9", false, 0, 0},
        {"items 5-9/10", false, 0, 0},
        // The end of the range would wrap the whole length round to 0.
        {"bytes 100-18446744073709551615/*", false, 0, 0},
    };
    for (const auto& r : ranges) {
        TvuContentRange range;
        EXPECT_EQ(ParseContentRange(r.value, range), r.ok) << r.value.constData();
        if (r.ok) {
            EXPECT_TRUE(range.First == r.first && range.Last == r.last) << r.value.constData();
        }
    }
    const struct {
        QByteArray value;
        bool ok;
        quint32 length;
    } lengths[] = {{"1234", true, 1234},     {" 4294967295 ", true, 4294967295u},
                   {"4294967296", false, 0}, {"-1", false, 0},
                   {"12a", false, 0},        {"", false, 0}};
    for (const auto& l : lengths) {
        quint32 length = 0;
        EXPECT_EQ(ParseContentLength(l.value, length), l.ok) << l.value.constData();
        EXPECT_EQ(length, l.length) << l.value.constData();
    }
    EXPECT_EQ(RealmOf("Basic realm=\"Velmora updates\""), "Velmora updates");
    EXPECT_EQ(RealmOf("Basic"), "Basic");
}

} // namespace
