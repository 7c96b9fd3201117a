#include "classify/learntokens.h"
#include "message/cmessage.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CMessage message(const QByteArray &subject, const QByteArray &body)
{
    CMessage m;
    m.Subject = subject;
    m.MessageBody = body;
    return m;
}

struct Case
{
    const char *name;
    CMessage message;
    QList<QByteArray> present;
    QList<QByteArray> absent;
};

void expectTokens(const Case &c)
{
    SCOPED_TRACE(c.name);
    const QList<QByteArray> tokens = learnTokens(c.message);
    for (const QByteArray &t : c.present)
        EXPECT_TRUE(tokens.contains(t)) << "missing " << t.toStdString();
    for (const QByteArray &t : c.absent)
        EXPECT_FALSE(tokens.contains(t)) << "unexpected " << t.toStdString();
}

} // namespace

TEST(LearnTokens, SubjectAndBodyText)
{
    const QByteArray longest(40, 'x');
    const QByteArray tooLong(41, 'y');
    const Case cases[] = {
        {"subject words are marked",
         message("Cheap Pills", ""),
         {"s:cheap", "s:pills"},
         {"cheap", "pills"}},
        {"encoded subject is decoded",
         message("=?UTF-8?B?R8O8bnN0aWdlIFVocmVu?=", ""),
         {"s:günstige", "s:uhren"},
         {"s:r8o8bnn0awdlifvocmvu"}},
        {"case is folded", message("", "FREE Free free"), {"free"}, {"FREE", "Free"}},
        {"word length and numbers",
         message("", "ab abc " + longest + ' ' + tooLong + " 123 1999 12345 $100"),
         {"abc", longest, "123", "1999", "$100"},
         {"ab", tooLong, "12345"}},
        {"apostrophes and hyphens at the ends are dropped",
         message("", "'quoted' don\xe2\x80\x99t -dashed-"),
         {"quoted", "don't", "dashed"},
         {"'quoted'", "-dashed-"}},
        {"line ends written as <BR> break words",
         message("", "first<BR>second"),
         {"first", "second"},
         {"firstsecond"}},
        {"tags and their attributes are dropped",
         message("", "<table border=\"1\"><tr><td>offer</td></tr></table><p>Hello</p>"),
         {"offer", "hello"},
         {"table", "border", "offerhello"}},
        {"inline tags do not split a word",
         message("", "vi<b></b>agra <span>to</span>day"),
         {"viagra", "today"},
         {"agra"}},
        {"block tags split words",
         message("", "one<br>two<div>six</div>"),
         {"one", "two", "six"},
         {}},
        {"comments are dropped",
         message("", "buy <!-- zzqxhash <b> --> now"),
         {"buy", "now"},
         {"zzqxhash"}},
        {"script and style text is dropped",
         message("",
                 "<script>var secretword = 1 < 2 && x > 0;</script>visible"
                 "<STYLE>.klass { color: red }</STYLE> shown"),
         {"visible", "shown"},
         {"secretword", "var", "klass", "color", "red"}},
        {"entities are decoded",
         message("",
                 "caf&eacute; &#118;iagra &#x56;alium &Eacute;t&eacute; "
                 "fish&nbsp;chips &bogus; tea&amp;cake &lt;tag&gt;"),
         {"café", "viagra", "valium", "été", "fish", "chips", "bogus", "tea", "cake", "tag"},
         {"fish\xc2\xa0"
          "chips",
          "eacute"}},
        {"invisible characters do not split a word",
         message("", "fr&shy;ee mo\xe2\x80\x8bney"),
         {"free", "money"},
         {}},
        {"links give their host's labels and domains",
         message("", "Visit http://www.shop.example.co.uk/unsubscribe?x=1 or www.deals.example."),
         {"url:shop.example.co.uk", "url:example.co.uk", "url:shop", "url:example",
          "url:deals.example", "url:deals", "visit"},
         {"url:co.uk", "url:www.shop.example.co.uk", "url:www", "unsubscribe", "shop"}},
        {"links in tags, user part and port dropped",
         message("", "<a href=\"https://bank.example@track.bad.example:8080/x\">here</a>"),
         {"url:track.bad.example", "url:bad.example", "url:track", "here"},
         {"url:bank.example", "url:bank", "url:8080"}},
        {"a tag may span lines",
         message("", "<a<BR>href='http://split.example/'>click</a>"),
         {"url:split.example", "click"},
         {"href"}},
        {"a numeric host",
         message("", "http://192.168.1.20/x"),
         {"url:ip", "url:192.168.1.20"},
         {"url:192"}},
        {"a lone < is text", message("", "1 < 2 and 3 >= 4 price"), {"and", "price"}, {}},
        {"UTF-8 text keeps its letters",
         message("Привет", "ΚΑΛΗΜΕΡΑ мир"),
         {"s:привет", "καλημερα", "мир"},
         {}},
        {"a line that is not UTF-8 reads as Latin-1",
         message("", "\xe9t\xe9 gar\xe7on<BR>na\xc3\xafve"),
         {"été", "garçon", "naïve"},
         {}},
        {"Chinese is read in pairs of characters",
         message("", "免费发票"),
         {"免费", "费发", "发票"},
         {"免费发票"}},
    };
    for (const Case &c : cases)
        expectTokens(c);
}

TEST(LearnTokens, HeaderTokens)
{
    const auto withSender = [](QByteArray returnPath, QByteArray from, QByteArray sender) {
        CMessage m;
        m.ReturnPath = std::move(returnPath);
        m.from = std::move(from);
        m.Sender = std::move(sender);
        return m;
    };
    CMessage withHeaders;
    withHeaders.from = "=?UTF-8?Q?J=C3=B6rg?= <joerg@shop.example>";
    withHeaders.MessageTo = "ann@home.example";
    withHeaders.Received = "from mx.bulk.example ([203.0.113.9]) by in.home.example";
    withHeaders.MessageID = "abc123@mailer.bulk.example";
    CMessage withFiles;
    withFiles.Attachment
        = {"", "Report.PDF", "noextension", "odd.ex e", "=?UTF-8?B?QmVyaWNodC5kb2N4?="};
    const Case cases[] = {
        {"the Return-Path decides",
         withSender("bounce@mail.sender.example", "Joe <joe@other.example>", ""),
         {"from-domain:mail.sender.example", "from-domain:sender.example", "attachments:no"},
         {"from-domain:other.example", "attachments:yes"}},
        {"else From",
         withSender("", "Joe <Joe@Other.Example>", ""),
         {"from-domain:other.example"},
         {}},
        {"else Sender",
         withSender("", "undisclosed", "list@lists.example.com.au"),
         {"from-domain:lists.example.com.au", "from-domain:example.com.au"},
         {"from-domain:com.au"}},
        {"the words of From, To, Received and Message-ID, each field's marked as its own",
         withHeaders,
         {"from:jörg", "from:joerg", "from:shop", "to:ann", "to:home", "rcvd:bulk", "rcvd:203",
          "msgid:mailer", "msgid:abc123"},
         {"jörg", "ann", "from:ann", "to:jörg", "bulk"}},
        {"attachments and their types",
         withFiles,
         {"attachments:yes", "attachment-ext:pdf", "attachment-ext:docx"},
         {"attachments:no", "attachment-ext:noextension", "attachment-ext:ex e"}},
    };
    for (const Case &c : cases)
        expectTokens(c);
}

TEST(LearnTokens, EachTokenOnceInSortedOrder)
{
    EXPECT_EQ(learnTokens(CMessage()), QList<QByteArray>({"attachments:no"}));
    const QList<QByteArray> tokens
        = learnTokens(message("Offer offer", "zebra offer apple<BR>Offer ZEBRA"));
    EXPECT_EQ(tokens, QList<QByteArray>({"apple", "attachments:no", "offer", "s:offer", "zebra"}));
}

TEST(LearnTokens, StopsAtTheTokenLimitKeepingHeaderTokens)
{
    QByteArray body;
    for (int i = 0; i < 2 * maxLearnTokens; ++i)
        body += "w" + QByteArray::number(i) + "x ";
    const QList<QByteArray> tokens = learnTokens(message("", body));
    EXPECT_EQ(tokens.size(), maxLearnTokens);
    EXPECT_TRUE(tokens.contains("attachments:no"));
    EXPECT_TRUE(tokens.contains("w0x"));
}

TEST(LearnTokens, HostileBodiesEnd)
{
    const QByteArray bodies[] = {
        "<a href=\"never closed>" + QByteArray("word ").repeated(1000),
        "<!-- unclosed comment " + QByteArray("-").repeated(100000),
        "<script>" + QByteArray("x<y ").repeated(10000),
        QByteArray("&#").repeated(50000) + "&",
        QByteArray("www.").repeated(20000),
        QByteArray("a").repeated(1 << 20) + " tail",
        "<",
    };
    for (const QByteArray &body : bodies) {
        const QList<QByteArray> tokens = learnTokens(message("", body));
        EXPECT_LE(tokens.size(), maxLearnTokens);
    }
    EXPECT_TRUE(learnTokens(message("", bodies[5])).contains("tail"));
}

TEST(LearnTokens, ReadsAParsedMultipartMessage)
{
    const QByteArray text = "From: Shop <news@shop.example>\r\n"
                            "Subject: =?ISO-8859-1?Q?R=E9duction?=\r\n"
                            "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
                            "\r\n"
                            "--b1\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n"
                            "\r\n"
                            "<p class=3D\"x\">Soldes &eacute;t&eacute; <a href=3D\"http://www.=\r\n"
                            "deals.example/\">ici</a></p>\r\n"
                            "--b1--\r\n";
    CMessage m;
    m.ParseMessage(text);
    const QList<QByteArray> tokens = learnTokens(m);
    for (const char *t :
         {"s:réduction", "soldes", "été", "url:deals.example", "from-domain:shop.example"})
        EXPECT_TRUE(tokens.contains(t)) << "missing " << t;
    EXPECT_FALSE(tokens.contains("class"));
}
