// The service login's parsers and signature, without the network.
#include "support/message_capture.h"
#include "vyaccount/service_login.h"
#include "vyaccount/user_card.h"

#include <QBuffer>
#include <QImage>
#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(ServiceLoginParse, ClientSignIsSha1OverNonceAndSecret) {
    // Reference values from an independent SHA-1 of "nonce=<n>&<ssecurity>".
    struct Case {
        long long nonce;
        const char* ssecurity;
        const char* sign;
    };
    // The cases cover a plain nonce, a negative one and one beyond 2^53, where a double would lose
    // the low digits.
    const Case cases[] = {
        {1234, "c2VjcmV0LXNzZWN1cml0eQ==", "j10gClMDNGg4Hyo6rg9uvTZ7guE="},
        {-5, "x", "F/uCf+/BXSeBJlJuqF9RwUSRAFs="},
        {1152921504606846977LL, "x", "Hg+Z5Bs71iN/cORGtNu9ZC/919s="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceLogin::clientSign(c.nonce, QLatin1String(c.ssecurity)), QLatin1String(c.sign)) << c.nonce;
}

TEST(ServiceLoginParse, TokenStepUrlCarriesTheSignatureEncoded) {
    // "F/uCf+/BXSeBJlJuqF9RwUSRAFs=": '/', '+' and '=' must survive the query.
    const QUrl withQuery =
        ServiceLogin::tokenStepUrl(QStringLiteral("https://a.test/sts?sid=s&ticket=t"), -5, QStringLiteral("x"));
    // The signature's '/', '+' and '=' are percent-encoded as %2F, %2B and %3D, and clientSign
    // follows the existing query items.
    EXPECT_EQ(withQuery.toEncoded(),
              QByteArray("https://a.test/sts?sid=s&ticket=t&clientSign=F%2FuCf%2B%2FBXSeBJlJuqF9RwUSRAFs%3D"));
    // Decoding the query gives back the raw signature, so the encoding loses nothing.
    EXPECT_EQ(QUrlQuery(withQuery).queryItemValue(QStringLiteral("clientSign"), QUrl::FullyDecoded),
              QStringLiteral("F/uCf+/BXSeBJlJuqF9RwUSRAFs="));
    // Without an existing query, clientSign becomes the only query item and the path is kept as it
    // was.
    const QUrl bare = ServiceLogin::tokenStepUrl(QStringLiteral("https://a.test/sts"), -5, QStringLiteral("x"));
    EXPECT_EQ(bare.path(), QStringLiteral("/sts"));
    EXPECT_EQ(bare.query(QUrl::FullyEncoded), QStringLiteral("clientSign=F%2FuCf%2B%2FBXSeBJlJuqF9RwUSRAFs%3D"));
}

TEST(ServiceLoginParse, ExtensionPragma) {
    struct Case {
        const char* header;
        bool ok;
        const char* ssecurity;
        long long nonce;
    };
    // A missing nonce yields 0. An empty, missing or non-string ssecurity, truncated JSON, an
    // array or an empty header all fail. For failing rows only the return value is compared.
    const Case cases[] = {
        {R"({"ssecurity":"abc==","nonce":1234})", true, "abc==", 1234},
        {R"({"nonce":-7,"ssecurity":"s"})", true, "s", -7},
        // Beyond 2^53 the value must not pass through a double.
        {R"({"ssecurity":"s","nonce":1152921504606846977})", true, "s", 1152921504606846977LL},
        {R"({"ssecurity":"s"})", true, "s", 0},
        {R"({"ssecurity":"","nonce":1})", false, "", 1},
        {R"({"nonce":1})", false, "", 1},
        {R"({"ssecurity":5,"nonce":1})", false, "", 1},
        {R"({"ssecurity":"s","nonce":1)", false, "", 0},
        {R"(["s",1])", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        QString ssecurity;
        // Reset for every case, so one row's output cannot carry into the next.
        long long nonce = 0;
        EXPECT_EQ(ServiceLogin::extractSecurity(QByteArray(c.header), ssecurity, nonce), c.ok) << c.header;
        if (c.ok) {
            EXPECT_EQ(ssecurity, QLatin1String(c.ssecurity)) << c.header;
            EXPECT_EQ(nonce, c.nonce) << c.header;
        }
    }
}

TEST(ServiceLoginParse, StartBody) {
    struct Case {
        const char* body;
        bool ok;
        const char* warning;  // expected Qt warning, or nullptr
    };
    // Only text after the &&&START&&& marker is parsed, and anything before it is ignored. A
    // missing or nonzero code gives a warning built from desc. A location that is not https, or is
    // empty, is refused.
    const Case cases[] = {
        {R"(&&&START&&&{"code":0,"desc":"ok","location":"https://a.test/sts?t=1"})", true, nullptr},
        {R"(prefix&&&START&&&{"code":0,"location":"https://a.test/sts?t=1"})", true, nullptr},
        {R"({"code":0,"location":"https://a.test/sts?t=1"})", false, nullptr},
        {R"(&&&START&&&{"code":0,"location":"https://a.test/sts)", false, nullptr},
        {R"(&&&START&&&{})", false, nullptr},
        {R"(&&&START&&&[])", false, nullptr},
        {R"(&&&START&&&{"code":70016,"desc":"refused here","location":"https://a.test/x"})", false,
         "login fail: refused here"},
        {R"(&&&START&&&{"desc":"no code","location":"https://a.test/x"})", false, "login fail: no code"},
        // The signature is only ever sent over TLS.
        {R"(&&&START&&&{"code":0,"location":"http://a.test/sts?t=1"})", false, nullptr},
        {R"(&&&START&&&{"code":0,"location":""})", false, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture per case ties each warning to the body that produced it.
        MessageCapture messages;
        QString location;
        EXPECT_EQ(ServiceLogin::extractLocation(QByteArray(c.body), location), c.ok) << c.body;
        if (c.ok) {
            // Every passing body holds the same location, so one expected value serves them all.
            EXPECT_EQ(location, QStringLiteral("https://a.test/sts?t=1"));
        }
        if (c.warning) {
            EXPECT_TRUE(messages.contains(QLatin1String(c.warning))) << c.body;
        }
    }
}

TEST(UserCardParse, CardAndIcon) {
    QString nick, icon;
    // parseCard takes the nick and icon of the entry in data.list; an empty icon still succeeds.
    EXPECT_TRUE(
        UserCard::parseCard(R"({"data":{"list":[{"tolkaNick":"N","tolkaIcon":"https://i/1.png"}]}})", &nick, &icon));
    EXPECT_EQ(nick, QStringLiteral("N"));
    EXPECT_EQ(icon, QStringLiteral("https://i/1.png"));
    EXPECT_TRUE(UserCard::parseCard(R"({"data":{"list":[{"tolkaNick":"N","tolkaIcon":""}]}})", &nick, &icon));
    EXPECT_TRUE(icon.isEmpty());
    // Refused: an empty list, no list, no data wrapper, text that is not JSON, and a list item
    // that is not an object.
    for (const char* bad :
         {R"({"data":{"list":[]}})", R"({"data":{}})", R"({"list":[{}]})", "garbage", R"({"data":{"list":["x"]}})"})
        EXPECT_FALSE(UserCard::parseCard(bad, &nick, &icon)) << bad;

    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    picture.save(&buffer, "PNG");
    // A valid image comes back as the base64 of the unchanged bytes.
    EXPECT_EQ(UserCard::checkedIcon(png), QString::fromLatin1(png.toBase64()));
    EXPECT_TRUE(UserCard::checkedIcon(QByteArrayLiteral("<html>not a picture</html>")).isEmpty());
    // A PNG cut in half does not decode and gives an empty string.
    EXPECT_TRUE(UserCard::checkedIcon(png.left(png.size() / 2)).isEmpty());
    // One pixel wider than kMaxIconSide is enough to be refused.
    QImage huge(UserCard::kMaxIconSide + 1, 1, QImage::Format_RGB32);
    huge.fill(Qt::blue);
    QByteArray hugePng;
    QBuffer hugeBuffer(&hugePng);
    huge.save(&hugeBuffer, "PNG");
    EXPECT_TRUE(UserCard::checkedIcon(hugePng).isEmpty());
}
