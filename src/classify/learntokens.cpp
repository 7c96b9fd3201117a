#include "learntokens.h"

#include "message/bytetext.h"
#include "message/cmessage.h"
#include "message/senderaddress.h"
#include "platform/headertext.h"
#include "platform/showntext.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>

// The body reaches us as the decoded text parts joined, plain text and HTML alike, with each
// line end written as "<BR>" and no charset left to know. So every line is read on its own
// (UTF-8 when valid, else Latin-1, as shown text is read), and every body goes through one
// forgiving HTML reader: plain text rarely holds a "<" followed by a letter.

namespace {

constexpr qsizetype minWordLength = 3;
constexpr qsizetype maxWordLength = 40;
// Longer digit strings are order numbers, dates and telephone numbers: nearly each one new,
// so they would only fill the store.
constexpr qsizetype maxNumberLength = 4;
// A run of text without blanks is cut here, so that one endless "word" is never held whole.
constexpr qsizetype maxRunLength = 2048;
// Room for any real tag and its attributes; the rest of a longer one is passed over, and its
// quotes then no longer hide its ">".
constexpr qsizetype maxTagLength = 8192;
constexpr qsizetype maxHostLength = 253; // RFC 1035 2.3.4
constexpr qsizetype maxExtensionLength = 10;

class TokenSet
{
public:
    bool isFull() const { return m_tokens.size() >= maxLearnTokens; }
    void add(const QByteArray &token)
    {
        if (!isFull())
            m_tokens.insert(token);
    }
    QList<QByteArray> sorted() const
    {
        QList<QByteArray> list(m_tokens.cbegin(), m_tokens.cend());
        std::sort(list.begin(), list.end());
        return list;
    }

private:
    QSet<QByteArray> m_tokens;
};

bool isHostChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'.';
}

bool isDigits(QStringView text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Country registries that hand out names one level down ("example.co.uk", "example.com.au").
bool isCountrySecondLevel(const QString &label)
{
    static const QStringList names {
        QStringLiteral("ac"),  QStringLiteral("co"),  QStringLiteral("com"),
        QStringLiteral("edu"), QStringLiteral("gov"), QStringLiteral("ne"),
        QStringLiteral("net"), QStringLiteral("or"),  QStringLiteral("org")};
    return names.contains(label);
}

// How many labels from the right make the name a person registers. Without the public
// suffix list this is a guess that holds for the common cases.
qsizetype registrableLabelCount(const QStringList &labels)
{
    const qsizetype n = labels.size();
    if (n >= 3 && labels.at(n - 1).size() == 2 && isCountrySecondLevel(labels.at(n - 2)))
        return 3;
    return std::min<qsizetype>(n, 2);
}

// The labels of a host or mail domain, lower-case, up to the first character that cannot be
// part of one (a port, a quote); empty when there is no usable name.
QStringList hostLabels(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && isHostChar(text.at(end)))
        ++end;
    if (end > maxHostLength)
        return {};
    return text.first(end).toString().toLower().split(u'.', Qt::SkipEmptyParts);
}

QByteArray withPrefix(QByteArrayView prefix, const QString &text)
{
    return prefix.toByteArray() + text.toUtf8();
}

void addHostTokens(QStringView host, QByteArrayView prefix, TokenSet &tokens)
{
    QStringList labels = hostLabels(host);
    if (labels.isEmpty())
        return;
    if (labels.size() == 4 && std::all_of(labels.cbegin(), labels.cend(), [](const QString &l) {
            return l.size() <= 3 && isDigits(l);
        })) {
        tokens.add(prefix.toByteArray() + "ip");
        tokens.add(withPrefix(prefix, labels.join(u'.')));
        return;
    }
    // "www.example.com" and "example.com" are one site.
    while (labels.size() > 1 && labels.constFirst() == u"www")
        labels.removeFirst();
    for (const QString &label : std::as_const(labels))
        tokens.add(withPrefix(prefix, label));
    const qsizetype keep = registrableLabelCount(labels);
    for (qsizetype first = 0; labels.size() - first >= keep; ++first)
        tokens.add(withPrefix(prefix, labels.sliced(first).join(u'.')));
}

bool isCjk(QChar c)
{
    const QChar::Script script = c.script();
    return script == QChar::Script_Han || script == QChar::Script_Hiragana
        || script == QChar::Script_Katakana;
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Symbol_Currency
        || isApostrophe(c) || c == u'-';
}

// Finds the starts of links ("http://", "https://", "www." at the start of a word) in a text
// from left to right. Each pattern is searched for again only once its last hit lies behind,
// so however many links a text holds, each pattern costs one walk over it.
class LinkFinder
{
public:
    explicit LinkFinder(QStringView text)
        : m_text(text)
    {
    }

    // The first link that starts at or after from, or -1; from never goes back.
    qsizetype next(qsizetype from)
    {
        qsizetype best = -1;
        for (int i = 0; i < patternCount; ++i) {
            qsizetype &hit = m_hits[i];
            if (hit == unsearched || (hit >= 0 && hit < from))
                hit = search(i, from);
            if (hit >= 0 && (best < 0 || hit < best))
                best = hit;
        }
        return best;
    }

private:
    static constexpr int patternCount = 3;
    static constexpr qsizetype unsearched = -2;

    qsizetype search(int pattern, qsizetype from) const
    {
        static constexpr QStringView patterns[patternCount] = {u"http://", u"https://", u"www."};
        qsizetype at = m_text.indexOf(patterns[pattern], from, Qt::CaseInsensitive);
        if (pattern == 2) {
            while (at > 0 && m_text.at(at - 1).isLetterOrNumber())
                at = m_text.indexOf(patterns[pattern], at + 1, Qt::CaseInsensitive);
        }
        return at;
    }

    QStringView m_text;
    qsizetype m_hits[patternCount] = {unsearched, unsearched, unsearched};
};

// Where the link that starts at start ends: at a blank, a quote or a bracket.
qsizetype linkEnd(QStringView text, qsizetype start)
{
    static constexpr QStringView stops = u"\"'<>()[]{}";
    qsizetype end = start;
    while (end < text.size() && !text.at(end).isSpace() && !stops.contains(text.at(end)))
        ++end;
    return end;
}

// The host of a link: after its scheme and any "user@" (a link to
// "http://bank.example@elsewhere.example/" goes to elsewhere.example), before path or port.
QStringView linkHost(QStringView link)
{
    if (const qsizetype scheme = link.indexOf(u"://"); scheme >= 0)
        link = link.sliced(scheme + 3);
    qsizetype end = 0;
    while (end < link.size() && !QStringView(u"/?#\\").contains(link.at(end)))
        ++end;
    QStringView authority = link.first(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    return authority;
}

// Turns running text into word and link tokens. Characters come one at a time, so that the
// pieces of a word split by markup ("vi<b></b>agra") join again.
class TextTokens
{
public:
    TextTokens(TokenSet &tokens, QByteArray prefix)
        : m_tokens(tokens)
        , m_prefix(std::move(prefix))
    {
    }

    void put(QChar c)
    {
        if (c.isSpace()) {
            breakWord();
        } else if (c.category() != QChar::Other_Format) {
            // Soft hyphens and zero-width characters are dropped: they split a word for the
            // filter while a reader sees it whole.
            m_run += c;
            if (m_run.size() >= maxRunLength)
                breakWord();
        }
    }
    void put(QStringView text)
    {
        for (const QChar c : text)
            put(c);
    }
    void breakWord()
    {
        addRun(m_run);
        m_run.clear();
    }
    // The links of text that is not shown, such as a tag's attributes.
    void addLinks(QStringView text)
    {
        LinkFinder links(text);
        for (qsizetype start = links.next(0); start >= 0;) {
            const qsizetype end = linkEnd(text, start);
            addHostTokens(linkHost(text.sliced(start, end - start)), linkPrefix(), m_tokens);
            start = links.next(end);
        }
    }

private:
    QByteArray linkPrefix() const { return m_prefix + "url:"; }

    void addRun(QStringView run)
    {
        LinkFinder links(run);
        qsizetype from = 0;
        for (qsizetype start = links.next(0); start >= 0; start = links.next(from)) {
            addWords(run.sliced(from, start - from));
            from = linkEnd(run, start);
            addHostTokens(linkHost(run.sliced(start, from - start)), linkPrefix(), m_tokens);
        }
        addWords(run.sliced(from));
    }

    void addWords(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            if (!isWordChar(text.at(i))) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && isWordChar(text.at(end)))
                ++end;
            addWord(text.sliced(i, end - i));
            i = end;
        }
    }

    void addWord(QStringView word)
    {
        while (!word.isEmpty() && (isApostrophe(word.front()) || word.front() == u'-'))
            word = word.sliced(1);
        while (!word.isEmpty() && (isApostrophe(word.back()) || word.back() == u'-'))
            word.chop(1);
        // Chinese and Japanese are written without blanks: pairs of characters stand in for
        // the words there.
        qsizetype i = 0;
        while (i < word.size()) {
            const bool isCjkRun = isCjk(word.at(i));
            qsizetype end = i;
            while (end < word.size() && isCjk(word.at(end)) == isCjkRun)
                ++end;
            const QStringView piece = word.sliced(i, end - i);
            if (!isCjkRun)
                addPlainWord(piece);
            else if (piece.size() == 1)
                m_tokens.add(withPrefix(m_prefix, piece.toString()));
            for (qsizetype k = 0; isCjkRun && k + 1 < piece.size(); ++k)
                m_tokens.add(withPrefix(m_prefix, piece.sliced(k, 2).toString()));
            i = end;
        }
    }

    void addPlainWord(QStringView word)
    {
        if (word.size() < minWordLength || word.size() > maxWordLength)
            return;
        if (word.size() > maxNumberLength && isDigits(word))
            return;
        QString lower = word.toString().toLower();
        lower.replace(u'\u2019', u'\'');
        m_tokens.add(withPrefix(m_prefix, lower));
    }

    TokenSet &m_tokens;
    QByteArray m_prefix;
    QString m_run; // the text since the last blank
};

struct NamedEntity
{
    const char16_t *name;
    char16_t code;
};

// The entities mail actually uses; others stay as written.
constexpr NamedEntity namedEntities[] = {
    {u"amp", u'&'},     {u"lt", u'<'},       {u"gt", u'>'},      {u"quot", u'"'},
    {u"apos", u'\''},   {u"nbsp", 0xA0},     {u"shy", 0xAD},     {u"copy", 0xA9},
    {u"reg", 0xAE},     {u"trade", 0x2122},  {u"euro", 0x20AC},  {u"pound", 0xA3},
    {u"yen", 0xA5},     {u"cent", 0xA2},     {u"dollar", u'$'},  {u"mdash", 0x2014},
    {u"ndash", 0x2013}, {u"hellip", 0x2026}, {u"laquo", 0xAB},   {u"raquo", 0xBB},
    {u"lsquo", 0x2018}, {u"rsquo", 0x2019},  {u"ldquo", 0x201C}, {u"rdquo", 0x201D},
    {u"bull", 0x2022},  {u"middot", 0xB7},   {u"zwj", 0x200D},   {u"zwnj", 0x200C},
    {u"szlig", 0xDF},   {u"agrave", 0xE0},   {u"aacute", 0xE1},  {u"acirc", 0xE2},
    {u"atilde", 0xE3},  {u"auml", 0xE4},     {u"aring", 0xE5},   {u"aelig", 0xE6},
    {u"ccedil", 0xE7},  {u"egrave", 0xE8},   {u"eacute", 0xE9},  {u"ecirc", 0xEA},
    {u"euml", 0xEB},    {u"igrave", 0xEC},   {u"iacute", 0xED},  {u"icirc", 0xEE},
    {u"iuml", 0xEF},    {u"ntilde", 0xF1},   {u"ograve", 0xF2},  {u"oacute", 0xF3},
    {u"ocirc", 0xF4},   {u"otilde", 0xF5},   {u"ouml", 0xF6},    {u"oslash", 0xF8},
    {u"ugrave", 0xF9},  {u"uacute", 0xFA},   {u"ucirc", 0xFB},   {u"uuml", 0xFC},
    {u"yacute", 0xFD},
};

// The character an entity's name (between "&" and ";") stands for, or 0.
char32_t entityCode(QStringView name)
{
    if (name.startsWith(u'#')) {
        const bool isHex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
        bool ok = false;
        const uint code = name.sliced(isHex ? 2 : 1).toUInt(&ok, isHex ? 16 : 10);
        const bool isSurrogate = code >= 0xD800 && code <= 0xDFFF;
        return ok && code <= 0x10FFFF && !isSurrogate ? char32_t(code) : 0;
    }
    for (const NamedEntity &e : namedEntities) {
        if (name == QStringView(e.name))
            return e.code;
        // "Eacute" is the capital of "eacute"; the Latin-1 capitals lie 0x20 below.
        if (e.code >= 0xE0 && !name.isEmpty() && name.front().isUpper()
            && name.compare(QStringView(e.name), Qt::CaseInsensitive) == 0)
            return e.code - 0x20;
    }
    return 0;
}

// Reads the body as HTML: the text between tags goes to the words, tags only break words
// where a browser would start a new block, and the links in tags are kept.
class HtmlText
{
public:
    explicit HtmlText(TextTokens &out)
        : m_out(out)
    {
    }

    void addLine(QStringView line)
    {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            switch (m_state) {
            case State::Text:
                if (c == u'<' && i + 1 < line.size() && startsTag(line.at(i + 1))) {
                    m_state = State::Tag;
                    m_tag.clear();
                    m_quote = QChar();
                } else if (c == u'&') {
                    i += putEntity(line.sliced(i)) - 1;
                } else {
                    m_out.put(c);
                }
                break;
            case State::Tag:
                addToTag(c);
                break;
            case State::Comment:
                if (c == u'>' && m_dashes >= 2)
                    m_state = State::Text;
                m_dashes = c == u'-' ? m_dashes + 1 : 0;
                break;
            case State::Hidden:
                // Script and style text is passed over unread, tags and all, up to its own
                // end tag: a "<" in a script is often a comparison.
                if (c == u'<'
                    && line.sliced(i + 1).startsWith(m_hiddenUntil, Qt::CaseInsensitive)) {
                    m_state = State::Tag;
                    m_tag.clear();
                    m_quote = QChar();
                }
                break;
            }
        }
    }

    void endLine()
    {
        switch (m_state) {
        case State::Text:
            m_out.breakWord();
            break;
        case State::Tag:
            if (m_tag.size() < maxTagLength)
                m_tag += u' ';
            break;
        case State::Comment:
            m_dashes = 0;
            break;
        case State::Hidden:
            break;
        }
    }

private:
    enum class State { Text, Tag, Comment, Hidden };

    static bool startsTag(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'/' || c == u'!'
            || c == u'?';
    }

    static bool isInlineTag(const QString &name)
    {
        static const QStringList names {
            QStringLiteral("a"),    QStringLiteral("abbr"),   QStringLiteral("b"),
            QStringLiteral("big"),  QStringLiteral("em"),     QStringLiteral("font"),
            QStringLiteral("i"),    QStringLiteral("s"),      QStringLiteral("small"),
            QStringLiteral("span"), QStringLiteral("strike"), QStringLiteral("strong"),
            QStringLiteral("sub"),  QStringLiteral("sup"),    QStringLiteral("u"),
            QStringLiteral("wbr"),
        };
        return names.contains(name);
    }

    void addToTag(QChar c)
    {
        const bool isRoomy = m_tag.size() < maxTagLength;
        if (c == u'>' && (m_quote.isNull() || !isRoomy)) {
            endTag();
            return;
        }
        if (!m_quote.isNull()) {
            if (c == m_quote)
                m_quote = QChar();
        } else if ((c == u'"' || c == u'\'') && m_tag.endsWith(u'=')) {
            // Only an attribute value is quoted; an apostrophe elsewhere is text.
            m_quote = c;
        }
        if (isRoomy)
            m_tag += c;
        if (m_tag == u"!--") {
            m_state = State::Comment;
            m_dashes = 0;
        }
    }

    void endTag()
    {
        m_state = State::Text;
        const QStringView tag(m_tag);
        const bool isClosing = tag.startsWith(u'/');
        qsizetype end = isClosing ? 1 : 0;
        while (end < tag.size() && tag.at(end).isLetterOrNumber())
            ++end;
        const QString name
            = tag.sliced(isClosing ? 1 : 0, end - (isClosing ? 1 : 0)).toString().toLower();
        if (!isClosing && (name == u"script" || name == u"style")) {
            m_state = State::Hidden;
            m_hiddenUntil = u'/' + name;
        }
        if (!isInlineTag(name))
            m_out.breakWord();
        m_out.addLinks(tag);
    }

    // Puts the character of the entity at the start of text; gives the number of characters
    // read. An unknown or unfinished entity is text as written.
    qsizetype putEntity(QStringView text)
    {
        static constexpr qsizetype maxEntityLength = 10;
        const qsizetype semicolon
            = text.first(std::min(text.size(), maxEntityLength + 2)).indexOf(u';');
        const char32_t code = semicolon > 1 ? entityCode(text.sliced(1, semicolon - 1)) : 0;
        if (code == 0) {
            m_out.put(u'&');
            return 1;
        }
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            m_out.put(u' ');
        else if (code > 0xFFFF)
            m_out.put(QStringView(QString::fromUcs4(&code, 1)));
        else
            m_out.put(QChar(char16_t(code)));
        return semicolon + 1;
    }

    TextTokens &m_out;
    State m_state = State::Text;
    QString m_tag; // the text of the tag being read, without its "<"
    QChar m_quote; // the quote of an attribute value being read, or null
    QString m_hiddenUntil; // "/script" or "/style"
    int m_dashes = 0; // "-" just read in a comment
};

void addBodyTokens(const QByteArray &body, TokenSet &tokens)
{
    static constexpr QByteArrayView lineEnd = "<BR>";
    TextTokens text(tokens, {});
    HtmlText html(text);
    for (qsizetype from = 0; from <= body.size() && !tokens.isFull();) {
        qsizetype end = indexOfBytes(body, lineEnd, from);
        if (end < 0)
            end = body.size();
        html.addLine(shownText(body.mid(from, end - from)));
        html.endLine();
        from = end + lineEnd.size();
    }
    text.breakWord();
}

void addSubjectTokens(const QByteArray &subject, TokenSet &tokens)
{
    TextTokens text(tokens, "s:");
    text.put(QStringView(decodedHeaderText(subject)));
    text.breakWord();
}

void addSenderTokens(const CMessage &message, TokenSet &tokens)
{
    QByteArray address;
    for (const QByteArray *field : {&message.ReturnPath, &message.from, &message.Sender}) {
        address = bareAddress(*field);
        if (address.contains('@'))
            break;
    }
    const qsizetype at = address.lastIndexOf('@');
    if (at < 0)
        return;
    const QStringList labels = hostLabels(shownText(address.mid(at + 1)));
    if (labels.isEmpty())
        return;
    tokens.add(withPrefix("from-domain:", labels.join(u'.')));
    const qsizetype keep = registrableLabelCount(labels);
    tokens.add(withPrefix("from-domain:", labels.sliced(labels.size() - keep).join(u'.')));
}

// The words of the header fields that tell most about where a message came from and whom it
// was sent to, each field's words marked as its own: a name or host seen in spam's "From" says
// something else than the same word in a body.
void addHeaderTokens(const CMessage &message, TokenSet &tokens)
{
    const std::pair<const char *, const QByteArray *> fields[] = {
        {"from:", &message.from},        {"to:", &message.MessageTo},
        {"reply-to:", &message.ReplyTo}, {"rcvd:", &message.Received},
        {"msgid:", &message.MessageID},
    };
    for (const auto &[prefix, value] : fields) {
        TextTokens text(tokens, prefix);
        text.put(QStringView(decodedHeaderText(*value)));
        text.breakWord();
    }
}

void addAttachmentTokens(const CMessage &message, TokenSet &tokens)
{
    const bool hasAttachments = message.Attachment.size() > 1;
    tokens.add(hasAttachments ? "attachments:yes" : "attachments:no");
    for (qsizetype i = 1; i < message.Attachment.size(); ++i) {
        // A name in an encoded word of a charset other than ISO is still encoded.
        const QString name = decodedHeaderText(message.Attachment.at(i)).trimmed();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0)
            continue;
        const QString extension = name.sliced(dot + 1).toLower();
        if (!extension.isEmpty() && extension.size() <= maxExtensionLength
            && std::all_of(extension.cbegin(), extension.cend(),
                           [](QChar c) { return c.isLetterOrNumber(); }))
            tokens.add(withPrefix("attachment-ext:", extension));
    }
}

} // namespace

QList<QByteArray> learnTokens(const CMessage &message)
{
    TokenSet tokens;
    addSenderTokens(message, tokens);
    addHeaderTokens(message, tokens);
    addAttachmentTokens(message, tokens);
    addSubjectTokens(message.Subject, tokens);
    addBodyTokens(message.MessageBody, tokens);
    return tokens.sorted();
}
