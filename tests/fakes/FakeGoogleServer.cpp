/*
 * Answers HTTP requests from tables held in memory, the way Google's sign-in, Drive and Photos
 * Picker endpoints do. handleRequest records the request, picks at most one fault rule, and then
 * either builds the faulty reply itself or lets route choose the endpoint method; send writes the
 * bytes, at once or after a delay. Drive files sit in one list that only grows, and m_fileIndex
 * and m_children hold positions in it, so entries must not be removed or reordered. Signing in
 * goes through authorize and then token, whose access token the Drive, session and media endpoints
 * check. Picking goes through pickerCreate, finishPicking and pickerList, whose base URLs are
 * served by media.
 */
#include "FakeGoogleServer.h"

#include "platform/Json.h"

#include <memory>
#include <QCryptographicHash>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtHttpServer/QHttpServerRequest>
#include <QTimer>

namespace glimmora::fake {

namespace {

// Besides marking folders, this type makes fileJson leave out size and md5Checksum, and its prefix
// is the one driveGet refuses to download.
const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");

// The result is unpadded base64url, so it needs no escaping in a path or a header. Its length
// follows from `bytes`: 6 bytes give 8 characters, 24 give 32.
QString randomToken(int bytes)
{
    // Leaving the bytes uninitialized is fine because the loop overwrites each of them before
    // toBase64 reads them.
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// application/x-www-form-urlencoded, as Google reads it: '+' is a space.
QList<std::pair<QString, QString>> decodeForm(const QByteArray& text)
{
    QList<std::pair<QString, QString>> items;
    // The text is split while still encoded, so a "%26" or "%3D" inside a value cannot be taken
    // for a separator.
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates: "q=a=b" gives the key "q" and the value "a=b". A pair
        // without '=' is a key with an empty value.
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // The '+' has to go before percent decoding. The other way round, "%2B" would first become
        // '+' and then a space; in this order "a+b%2Bc" gives "a b+c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

// The first of several equal keys wins. A missing key and an empty value both return an empty
// string, so callers that must tell them apart pass `present`.
QString formValue(
    const QList<std::pair<QString, QString>>& items, const QString& key, bool* present = nullptr)
{
    for (const auto& [k, v] : items) {
        if (k == key) {
            if (present)
                *present = true;
            return v;
        }
    }
    if (present)
        *present = false;
    return {};
}

// Encodes '/' too, which keeps an id within one path segment and a value within one query item:
// "4/0A" becomes "4%2F0A".
QByteArray percent(const QString& s)
{
    return QUrl::toPercentEncoding(s);
}

FakeGoogleServer::Response jsonResponse(int status, const Json& json)
{
    FakeGoogleServer::Response r;
    r.status = status;
    r.body = QByteArray::fromStdString(json.dump(2));
    return r;
}

// Drive's error shape.
FakeGoogleServer::Response driveError(
    int status, const QString& reason, const QString& message, const QString& location = {})
{
    Json item = {{"domain", "global"}, {"reason", toStd(reason)}, {"message", toStd(message)}};
    if (!location.isEmpty()) {
        // Only the Authorization location is a header; any other name passed in is reported as a
        // query parameter.
        item["locationType"] = location == u"Authorization" ? "header" : "parameter";
        item["location"] = toStd(location);
    }
    return jsonResponse(status,
        {{"error", {{"code", status}, {"message", toStd(message)}, {"errors", Json::array({item})}}}});
}

// The google.rpc shape the Picker API answers with.
FakeGoogleServer::Response rpcError(int status, const char* code, const QString& message)
{
    // The names cross over here: the number `status` goes out as "code", and the symbolic name
    // `code` goes out as "status".
    return jsonResponse(
        status, {{"error", {{"code", status}, {"message", toStd(message)}, {"status", code}}}});
}

// Here "error" is a plain string at the top level, not an object as in the two shapes above.
FakeGoogleServer::Response oauthError(int status, const char* error, const char* description)
{
    return jsonResponse(status, {{"error", error}, {"error_description", description}});
}

// UTC makes the ISO text end in 'Z': 0 gives "1970-01-01T00:00:00.000Z".
QString rfc3339(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// ---- the Drive query language, as far as clients of this fake use it ----

struct QueryNode
{
    // And and Or have two or more children and Not exactly one. InParents keeps the folder id in
    // `value`, and Compare uses `field`, `op` and `value` without children.
    enum class Kind { And, Or, Not, InParents, Compare };
    Kind kind = Kind::Compare;
    std::vector<QueryNode> children;
    QString field, op, value;
};

// A recursive descent parser: parseOr calls parseAnd, which calls parseUnary, so "not" binds
// tighter than "and", and "and" tighter than "or". "A or B and C" becomes Or(A, And(B, C)). A
// failed step does not restore m_pos, so the first nullopt ends the whole parse, and each parser
// is good for one call of parse.
class QueryParser
{
public:
    explicit QueryParser(const QString& text)
        : m_text(text)
    { }

    std::optional<QueryNode> parse()
    {
        auto node = parseOr();
        skipSpace();
        // Text left over after a complete expression makes the whole query invalid, so
        // "trashed=false x" is refused instead of being read in part.
        if (!node || m_pos != m_text.size())
            return std::nullopt;
        return node;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Moves past `word` only when it matches; otherwise nothing but spaces has been skipped, so
    // the caller can go on to try something else at the same place.
    bool keyword(const QString& word)
    {
        skipSpace();
        if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // The match must end at a word boundary; otherwise "order" would be read as "or" followed
        // by "der". A quote does end a word, so "contains'x'" works.
        const qsizetype end = m_pos + word.size();
        if (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == u'_'))
            return false;
        m_pos = end;
        return true;
    }
    // Without an opening quote nothing but spaces is consumed, which lets parseUnary try a literal
    // before a field name. The literal '' is a present but empty string, while an unterminated one
    // gives nullopt.
    std::optional<QString> stringLiteral()
    {
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != u'\'')
            return std::nullopt;
        QString out;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            const QChar c = m_text[m_pos];
            // A backslash takes the next character as it stands, so 'it\'s' reads as it's and the
            // escaped quote does not end the literal. A backslash at the very end of the text is
            // an error.
            if (c == u'\\') {
                if (++m_pos >= m_text.size())
                    return std::nullopt;
                out += m_text[m_pos];
            } else if (c == u'\'') {
                ++m_pos;
                return out;
            } else {
                out += c;
            }
        }
        return std::nullopt;
    }
    // Returns an empty string when no word starts here. Callers need no separate check, since an
    // empty name equals none of the names they accept.
    QString identifier()
    {
        skipSpace();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }
    QString op()
    {
        skipSpace();
        for (const QString& candidate :
            {QStringLiteral("!="), QStringLiteral("="), QStringLiteral("contains")}) {
            // "contains" must be a whole word and goes through keyword, which moves m_pos itself;
            // that is why only the two symbols advance it below. An empty result means no operator
            // was found.
            if (candidate == u"contains" ? keyword(candidate)
                                         : m_text.mid(m_pos, candidate.size()) == candidate) {
                if (candidate != u"contains")
                    m_pos += candidate.size();
                return candidate;
            }
        }
        return {};
    }
    // A lone operand is returned as it is, so an Or node never has a single child. "A or B or C"
    // makes one node with three children.
    std::optional<QueryNode> parseOr()
    {
        auto left = parseAnd();
        if (!left)
            return std::nullopt;
        if (!keyword(QStringLiteral("or")))
            return left;
        QueryNode node {QueryNode::Kind::Or};
        node.children.push_back(std::move(*left));
        do {
            auto right = parseAnd();
            if (!right)
                return std::nullopt;
            node.children.push_back(std::move(*right));
        } while (keyword(QStringLiteral("or")));
        return node;
    }
    // A chain of "and" becomes one flat node, and confiningParent depends on this because it looks
    // only one level down. In "'X' in parents and trashed=false and name='a'" all three terms are
    // direct children.
    std::optional<QueryNode> parseAnd()
    {
        auto left = parseUnary();
        if (!left)
            return std::nullopt;
        if (!keyword(QStringLiteral("and")))
            return left;
        QueryNode node {QueryNode::Kind::And};
        node.children.push_back(std::move(*left));
        do {
            auto right = parseUnary();
            if (!right)
                return std::nullopt;
            node.children.push_back(std::move(*right));
        } while (keyword(QStringLiteral("and")));
        return node;
    }
    // "not" applies to the next operand alone: "not A and B" is And(Not(A), B). Parentheses start
    // again at parseOr.
    std::optional<QueryNode> parseUnary()
    {
        // This has to be tried before the comparison, where "not" would be read as a field name
        // and the query refused.
        if (keyword(QStringLiteral("not"))) {
            auto inner = parseUnary();
            if (!inner)
                return std::nullopt;
            QueryNode node {QueryNode::Kind::Not};
            node.children.push_back(std::move(*inner));
            return node;
        }
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == u'(') {
            ++m_pos;
            auto inner = parseOr();
            skipSpace();
            if (!inner || m_pos >= m_text.size() || m_text[m_pos] != u')')
                return std::nullopt;
            ++m_pos;
            return inner;
        }
        // A term that begins with a quoted string can only be "'X' in parents"; comparisons begin
        // with a field name.
        if (auto literal = stringLiteral()) {
            if (!keyword(QStringLiteral("in")) || identifier() != u"parents")
                return std::nullopt;
            QueryNode node {QueryNode::Kind::InParents};
            node.value = *literal;
            return node;
        }
        QueryNode node {QueryNode::Kind::Compare};
        node.field = identifier();
        node.op = op();
        if (node.op.isEmpty())
            return std::nullopt;
        // trashed takes a bare true or false, not a quoted string. The word is stored as text so
        // that matches can compare it like the other fields.
        if (node.field == u"trashed") {
            if (node.op == u"contains")
                return std::nullopt;
            if (keyword(QStringLiteral("true")))
                node.value = QStringLiteral("true");
            else if (keyword(QStringLiteral("false")))
                node.value = QStringLiteral("false");
            else
                return std::nullopt;
            return node;
        }
        // Any other field makes the parse fail, which driveList turns into a 400 about "q".
        if (node.field != u"name" && node.field != u"mimeType")
            return std::nullopt;
        auto literal = stringLiteral();
        if (!literal)
            return std::nullopt;
        node.value = *literal;
        return node;
    }

    // Only a reference is kept, so the text must outlive the parser. A temporary string is fine
    // only if the parser is used within the same expression.
    const QString& m_text;
    qsizetype m_pos = 0;
};

// Evaluates the tree for one file. It relies on the parser having checked the fields: a comparison
// on anything but trashed or name is taken to be about mimeType.
bool matches(const QueryNode& node, const FakeDriveFile& file)
{
    switch (node.kind) {
    case QueryNode::Kind::And:
        return std::all_of(node.children.begin(), node.children.end(),
            [&file](const QueryNode& c) { return matches(c, file); });
    case QueryNode::Kind::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&file](const QueryNode& c) { return matches(c, file); });
    case QueryNode::Kind::Not:
        return !matches(node.children.front(), file);
    case QueryNode::Kind::InParents:
        // One match among the parents is enough, so a file in two folders is found through either.
        return file.parents.contains(node.value);
    case QueryNode::Kind::Compare:
        break;
    }
    QString actual;
    if (node.field == u"trashed")
        actual = file.trashed ? QStringLiteral("true") : QStringLiteral("false");
    else
        actual = node.field == u"name" ? file.name : file.mimeType;
    // A case-sensitive search anywhere in the text: "holi" is found in "My holiday" but not in
    // "Holiday". An empty value matches everything.
    if (node.op == u"contains")
        return actual.contains(node.value);
    // Serves both remaining operators. For "=" the right side is true and equality is wanted; for
    // "!=" it is false, so the result is true exactly when the texts differ.
    return (actual == node.value) == (node.op == u"=");
}

// The folder a query is confined to, when one of its top-level conjuncts is "'X' in parents".
std::optional<QString> confiningParent(const QueryNode& node)
{
    // This only narrows the files driveList looks at; the full query still runs on them. An "in
    // parents" below an Or or a Not is not used, because files outside that folder may match as
    // well. With several at the top level the first will do, since a match must satisfy them all.
    if (node.kind == QueryNode::Kind::InParents)
        return node.value;
    if (node.kind == QueryNode::Kind::And) {
        for (const QueryNode& child : node.children) {
            if (child.kind == QueryNode::Kind::InParents)
                return child.value;
        }
    }
    return std::nullopt;
}

// ---- partial responses ----

const QStringList kFileFields = {QStringLiteral("kind"), QStringLiteral("id"), QStringLiteral("name"),
    QStringLiteral("mimeType"), QStringLiteral("size"), QStringLiteral("parents"), QStringLiteral("trashed"),
    QStringLiteral("md5Checksum"), QStringLiteral("version")};
// What a file resource carries when the request has no `fields`. The longer list above is also the
// set of names a request may ask for.
const QStringList kDefaultFileFields
    = {QStringLiteral("kind"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("mimeType")};

// "nextPageToken, files(id, name)" -> {"nextPageToken": {}, "files": {"id", "name"}}; empty set = all.
std::optional<QHash<QString, QStringList>> parseFields(const QString& text)
{
    QHash<QString, QStringList> out;
    qsizetype pos = 0;
    // The two lambdas share `pos`: skip passes over spaces, and name reads one word after them and
    // leaves `pos` just behind it.
    const auto skip = [&] {
        while (pos < text.size() && text[pos].isSpace())
            ++pos;
    };
    const auto name = [&] {
        skip();
        const qsizetype start = pos;
        while (pos < text.size() && (text[pos].isLetterOrNumber() || text[pos] == u'*' || text[pos] == u'_'))
            ++pos;
        return text.mid(start, pos - start);
    };
    while (true) {
        const QString field = name();
        // An empty name covers an empty text, a trailing comma and any character that cannot start
        // a name.
        if (field.isEmpty())
            return std::nullopt;
        QStringList sub;
        skip();
        if (pos < text.size() && text[pos] == u'(') {
            ++pos;
            while (true) {
                const QString s = name();
                // "files()" is refused here, so an empty list in the result can only mean that the
                // field had no parentheses.
                if (s.isEmpty())
                    return std::nullopt;
                sub.append(s);
                skip();
                if (pos < text.size() && text[pos] == u',') {
                    ++pos;
                    continue;
                }
                if (pos < text.size() && text[pos] == u')') {
                    ++pos;
                    break;
                }
                return std::nullopt;
            }
        }
        // A field named twice keeps its last list: "files(id),files(name)" ends up with name only.
        out.insert(field, sub);
        skip();
        // The text has to end straight after a field or go on with a comma. "files/id" stops here,
        // because the '/' is neither.
        if (pos == text.size())
            return out;
        if (text[pos] != u',')
            return std::nullopt;
        ++pos;
    }
}

// Names that match no branch are passed over silently, so callers check them against kFileFields
// first. A folder gets no size or md5Checksum even when they are asked for.
Json fileJson(const FakeDriveFile& file, const QStringList& fields)
{
    Json json = Json::object();
    for (const QString& field : fields) {
        if (field == u"kind")
            json["kind"] = "drive#file";
        else if (field == u"id")
            json["id"] = toStd(file.id);
        else if (field == u"name")
            json["name"] = toStd(file.name);
        else if (field == u"mimeType")
            json["mimeType"] = toStd(file.mimeType);
        else if (field == u"size" && file.mimeType != kFolderType)
            json["size"] = std::to_string(file.content.size()); // int64 travels as a string
        else if (field == u"parents") {
            // The array is written even when the file has no parents, as is the case for the root
            // folder.
            json["parents"] = Json::array();
            for (const QString& p : file.parents)
                json["parents"].push_back(toStd(p));
        } else if (field == u"trashed")
            json["trashed"] = file.trashed;
        else if (field == u"version")
            json["version"] = std::to_string(file.version); // int64 travels as a string
        else if (field == u"md5Checksum" && file.mimeType != kFolderType)
            json["md5Checksum"]
                = QCryptographicHash::hash(file.content, QCryptographicHash::Md5).toHex().toStdString();
    }
    return json;
}

// The fields of one file resource a get or upload asks for ("id,version"); the default ones without
// `fields`, nothing for an unknown field.
std::optional<QStringList> resourceFields(const RecordedRequest& request)
{
    // An absent `fields` and an empty one differ: "fields=" splits into one empty name, which is
    // not in kFileFields and gives nullopt.
    if (!request.hasQuery(QStringLiteral("fields")))
        return kDefaultFileFields;
    QStringList fields;
    for (const QString& part : request.queryValue(QStringLiteral("fields")).split(u',')) {
        const QString field = part.trimmed();
        // A '*' ends the check at once, so the order matters: "id,*,x" gives all the fields, while
        // "x,*" is refused at "x".
        if (field == u"*")
            return kFileFields;
        if (!kFileFields.contains(field))
            return std::nullopt;
        fields.append(field);
    }
    return fields;
}

// multipart/related with exactly a JSON metadata part and a media part.
bool parseMultipart(const QByteArray& contentType, const QByteArray& body, Json* metadata, QByteArray* media,
    QByteArray* mediaType)
{
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto m = boundaryRe.match(QString::fromLatin1(contentType));
    // Only the test of the type ignores case. The boundary is taken from the header as sent, since
    // it must equal the bytes in the body exactly.
    if (!contentType.toLower().startsWith("multipart/related") || !m.hasMatch())
        return false;
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    QList<QByteArray> parts;
    // Walks from delimiter to delimiter, with `pos` at the start of one on each round. Anything
    // before the first is ignored.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by "--" closes the body, and this is the only way out of the loop
        // that can succeed.
        if (body.mid(pos, 2) == "--")
            break;
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps those two bytes out of the media, which must come through unchanged for its size
        // and checksum to be right.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            return false;
        // The part still begins with the line break that ended the delimiter line; it lands in the
        // header text, where it does no harm.
        parts.append(body.mid(pos, next - pos));
        // Skips the two bytes of the line break, so that `pos` is again on the delimiter itself,
        // as it was before the first round.
        pos = next + 2;
    }
    // `pos` is negative only when the body holds no delimiter at all.
    if (pos < 0 || parts.size() != 2)
        return false;
    // Cuts at the first blank line only, so blank lines inside the content stay in it. The headers
    // are put in lower case for searching, which means the media type also comes out in lower
    // case.
    const auto split = [](const QByteArray& part, QByteArray* headers, QByteArray* content) {
        const qsizetype end = part.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        *headers = part.left(end).toLower();
        *content = part.mid(end + 4);
        return true;
    };
    QByteArray headers, content;
    // The order of the parts is fixed: JSON first, then media. The header must have exactly one
    // space after the colon to be recognised.
    if (!split(parts[0], &headers, &content) || !headers.contains("content-type: application/json"))
        return false;
    *metadata = parseJson(content);
    // driveUpload looks the metadata up by key, so an array or a plain value is refused here.
    if (!metadata->is_object())
        return false;
    if (!split(parts[1], &headers, media))
        return false;
    const qsizetype typeAt = headers.indexOf("content-type:");
    if (typeAt < 0)
        return false;
    // 13 is the length of "content-type:". When it is the last header there is no line end to
    // find, and the length -1 makes mid take the rest.
    const qsizetype lineEnd = headers.indexOf("\r\n", typeAt);
    *mediaType = headers.mid(typeAt + 13, lineEnd < 0 ? -1 : lineEnd - typeAt - 13).trimmed();
    return true;
}

// Fault rules can ask for any status, so one not listed still gets a word and the status line
// stays complete.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// ---- RecordedRequest ----

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // Header names compare without regard to case and the first match wins. A missing header looks
    // the same as an empty one.
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// Tells "fields=" or "pageSize=" from a request without them. The endpoints depend on that: absent
// means the default, present but empty is an error in driveList.
bool RecordedRequest::hasQuery(const QString& key) const
{
    bool present = false;
    formValue(query, key, &present);
    return present;
}

QString RecordedRequest::queryValue(const QString& key) const
{
    return formValue(query, key);
}

// The 7 skipped characters are "Bearer ". Any other scheme gives an empty string, which is not
// among the issued tokens because those all have a prefix.
QString RecordedRequest::bearerToken() const
{
    const QByteArray value = header("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(value.mid(7));
}

// ---- server ----

FakeGoogleServer::FakeGoogleServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // The root folder takes position 0 and has no parent, so it appears in no child list.
    // driveList counts on this place when it starts its full scan at 1.
    m_files.append(
        FakeDriveFile {QStringLiteral("root"), QStringLiteral("My Drive"), kFolderType, {}, false, {}});
    m_fileIndex.insert(QStringLiteral("root"), 0);
}

FakeGoogleServer::~FakeGoogleServer() = default;

// Port 0 lets the system pick a free one, and listen returns the port chosen or 0 on failure. Call
// this before baseUrl, installation or mediaBaseUrl, since they all build on m_port.
bool FakeGoogleServer::start(const QHostAddress& address)
{
    m_address = address;
    m_port = listen(address, 0);
    return m_port != 0;
}

// Ends in a slash, so callers append their paths without a leading one.
QString FakeGoogleServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2/").arg(m_address.toString()).arg(m_port);
}

InstallationConfig FakeGoogleServer::installation() const
{
    InstallationConfig config;
    config.clientId = clientId;
    config.clientSecret = clientSecret;
    config.apisRoot = QUrl(baseUrl());
    config.authorizeUrl = QUrl(baseUrl() + QStringLiteral("o/oauth2/v2/auth"));
    config.tokenUrl = QUrl(baseUrl() + QStringLiteral("token"));
    // Unlike apisRoot, this base has no slash at the end.
    config.photosPickerBase = QUrl(QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port));
    return config;
}

// The table keeps the moment of expiry in milliseconds, not the lifetime. Widening to qint64 comes
// before the multiplication because an int would overflow above 2,147,483 seconds. A lifetime of 0
// gives a token that is already expired.
QString FakeGoogleServer::issueAccessToken(int lifetimeSeconds)
{
    QString token = QStringLiteral("ya29.fake-") + randomToken(24);
    m_accessTokens.insert(token, QDateTime::currentMSecsSinceEpoch() + qint64(lifetimeSeconds) * 1000);
    return token;
}

// The stored flag says whether the token may still be used. Refresh tokens have no expiry time.
QString FakeGoogleServer::issueRefreshToken()
{
    QString token = QStringLiteral("1//0g-fake-") + randomToken(24);
    m_refreshTokens.insert(token, true);
    return token;
}

// The tokens stay in the table with an expiry at the epoch. isAccessTokenValid answers false for
// these just as it does for tokens removed by revokeAccessTokens, so clients get the same 401
// either way.
void FakeGoogleServer::expireAccessTokens()
{
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end(); ++it)
        it.value() = 0;
}

void FakeGoogleServer::revokeAccessTokens()
{
    m_accessTokens.clear();
}

// Affects only the tokens issued so far. token treats the value false like an unknown token, and
// one issued later works again.
void FakeGoogleServer::revokeRefreshTokens()
{
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end(); ++it)
        it.value() = false;
}

bool FakeGoogleServer::isAccessTokenValid(const QString& token) const
{
    const auto it = m_accessTokens.find(token);
    return it != m_accessTokens.end() && it.value() > QDateTime::currentMSecsSinceEpoch();
}

QString FakeGoogleServer::addFolder(const QString& parentId, const QString& name)
{
    return addFile(parentId, name, kFolderType);
}

QString FakeGoogleServer::addFile(
    const QString& parentId, const QString& name, const QString& mimeType, QByteArray content)
{
    // The serial keeps ids distinct and shows the order of creation: serial 7 gives "1fake000007"
    // followed by 8 random characters.
    QString id = QStringLiteral("1fake%1").arg(++m_serial, 6, 10, QLatin1Char('0')) + randomToken(6);
    // Both tables must record the position before the append, while size() is still the place the
    // new file will get. The parent is not looked up, so an unknown parent id simply gets a child
    // list of its own.
    m_fileIndex.insert(id, m_files.size());
    m_children[parentId].append(m_files.size());
    m_files.append(FakeDriveFile {id, name, mimeType, {parentId}, false, std::move(content)});
    return id;
}

// Both sides need the link: matches reads the file's own parents, while driveList takes its
// candidates from m_children. With only one updated, "'X' in parents" would miss the file. Call it
// once per folder, as repeats are not filtered out. An unknown id is ignored.
void FakeGoogleServer::addParent(const QString& id, const QString& parentId)
{
    const qsizetype index = m_fileIndex.value(id, -1);
    if (index < 0)
        return;
    m_files[index].parents.append(parentId);
    m_children[parentId].append(index);
}

void FakeGoogleServer::setFileContent(const QString& id, QByteArray content)
{
    const qsizetype index = m_fileIndex.value(id, -1);
    if (index < 0)
        return;
    m_files[index].content = std::move(content);
    // A new version number lets a client that compares versions notice the change. setTrashed
    // leaves the number alone.
    ++m_files[index].version;
}

// A trashed file keeps its place in all the tables: it can still be fetched by id, and a listing
// leaves it out only when the query says so.
void FakeGoogleServer::setTrashed(const QString& id, bool trashed)
{
    const qsizetype index = m_fileIndex.value(id, -1);
    if (index >= 0)
        m_files[index].trashed = trashed;
}

// Returns a copy, so later uploads or changes do not show in it.
std::optional<FakeDriveFile> FakeGoogleServer::driveFile(const QString& id) const
{
    const qsizetype index = m_fileIndex.value(id, -1);
    if (index < 0)
        return std::nullopt;
    return m_files[index];
}

// Names need not be unique in Drive, hence a list. Trashed files are included, and so is the root
// folder when asked for "My Drive".
QList<FakeDriveFile> FakeGoogleServer::driveFilesNamed(const QString& name) const
{
    QList<FakeDriveFile> out;
    for (const FakeDriveFile& f : m_files) {
        if (f.name == name)
            out.append(f);
    }
    return out;
}

void FakeGoogleServer::finishPicking(const QString& sessionId, QList<FakeMediaItem> items)
{
    // The [] creates the session when the id is unknown, so a caller that needs an existing one
    // must check first, as route does. Finishing a session again replaces its earlier items.
    Session& session = m_sessions[sessionId];
    session.id = sessionId;
    session.mediaItemsSet = true;
    // media finds pictures by item id alone, without the session, so they also go into a shared
    // table. A later item with the same id replaces the earlier one. An item without an id is
    // listed but gets no entry here.
    for (const FakeMediaItem& item : items) {
        if (!item.id.isEmpty())
            m_mediaItems.insert(item.id, item);
    }
    // The move has to come after the loop, which still reads `items`.
    session.items = std::move(items);
}

QStringList FakeGoogleServer::sessionIds() const
{
    return m_sessions.keys();
}

// Encoding the id keeps a '/' in it from starting a new segment; route decodes it again. The
// result has no size suffix, and media refuses the URL until the client adds one such as "=w200".
QString FakeGoogleServer::mediaBaseUrl(const QString& itemId) const
{
    return baseUrl() + QStringLiteral("media/") + QString::fromLatin1(percent(itemId));
}

// Rules are tried in the order they were added, and the first one due wins. The pattern is
// searched for anywhere in the decoded path unless it has anchors, an empty method stands for any,
// and a negative `times` means without end.
void FakeGoogleServer::addFault(
    const QByteArray& method, const QString& pathPattern, Fault fault, int skip, int times)
{
    m_faults.append(FaultRule {method, QRegularExpression(pathPattern), std::move(fault), skip, times});
}

// Requests come in order of arrival, including those answered by a fault. An empty method stands
// for any, and the prefix is compared with the decoded path.
QList<RecordedRequest> FakeGoogleServer::requests(const QByteArray& method, const QString& pathPrefix) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : m_requests) {
        if ((method.isEmpty() || r.method == method) && r.path.startsWith(pathPrefix))
            out.append(r);
    }
    return out;
}

void FakeGoogleServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    send(socket, driveError(404, QStringLiteral("notFound"), QStringLiteral("Not Found")), nullptr, 0);
}

bool FakeGoogleServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded;
    const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    // The enum keys are spelled like "Get"; upper case turns them into the "GET" that route and
    // the fault rules compare with.
    recorded.method = QByteArray(methods.valueToKey(int(request.method()))).toUpper();
    recorded.url = request.url();
    // The decoded path is for comparing and for fault patterns. It cannot tell an encoded slash
    // from a real one, so route goes back to `url` for the ids.
    recorded.path = request.url().path(QUrl::FullyDecoded);
    // The query stays encoded because decodeForm has to split it before decoding.
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    recorded.query = decodeForm(recorded.rawQuery);
    for (const auto& [k, v] : request.headers())
        recorded.headers.append({k, v});
    recorded.body = request.body();
    m_requests.append(recorded);
    // The hook runs after recording but before a fault is chosen and before route, so a token it
    // expires or a fault it adds already affects this very request.
    if (m_beforeAnswer)
        m_beforeAnswer(recorded);

    const Fault* fault = nullptr;
    for (FaultRule& rule : m_faults) {
        if (!rule.method.isEmpty() && rule.method != recorded.method)
            continue;
        if (!rule.path.match(recorded.path).hasMatch())
            continue;
        // Counts only the requests that get as far as this rule; one taken by an earlier rule is
        // not seen here. With skip 1 and times 2, the first match passes, the second and third
        // fail, and the fourth passes again.
        ++rule.seen;
        if (rule.seen > rule.skip && (rule.times < 0 || rule.applied < rule.times)) {
            ++rule.applied;
            fault = &rule.fault;
            break;
        }
    }

    Response response;
    if (fault && fault->kind == Fault::Kind::Status) {
        response.status = fault->status;
        response.contentType = fault->contentType;
        // A rule without a body gets Drive's error shape with its own status, whichever endpoint
        // was asked.
        response.body = fault->body.isEmpty()
            ? driveError(fault->status, QStringLiteral("backendError"), QStringLiteral("Injected failure"))
                  .body
            : fault->body;
        response.headers += fault->headers;
    } else if (fault && fault->kind == Fault::Kind::Redirect) {
        // Only a 3xx status is kept; anything else, including one left unset, becomes 302.
        response.status = fault->status >= 300 && fault->status < 400 ? fault->status : 302;
        response.contentType = "text/html; charset=UTF-8";
        response.body = "<!doctype html><title>Moved</title>";
        response.headers.append({QByteArrayLiteral("Location"), fault->location});
    } else if (fault && fault->kind == Fault::Kind::Malformed) {
        // The JSON breaks off, but Content-Length will match these bytes, so the transfer succeeds
        // and only the parsing fails.
        response.body = "{\"files\": [{\"id\": \"x\", \"name\": ";
    } else if (!fault || fault->kind != Fault::Kind::Drop) {
        // Reached without a fault and for kinds that spoil only the delivery, such as Truncate:
        // the endpoint does its full work, so an upload is stored even if the client gets half an
        // answer. Dropped, redirected and failed requests never get here and change nothing in the
        // tables.
        response = route(recorded);
    }
    // The delay of the rule comes on top of the general latency: 50 and 200 make 250 ms.
    send(socket, response, fault, m_latencyMs + (fault ? fault->delayMs : 0));
    return true;
}

void FakeGoogleServer::send(QTcpSocket* socket, const Response& response, const Fault* fault, int delayMs)
{
    const Fault::Kind kind = fault ? fault->kind : Fault::Kind::Status;
    // `kind` has to hold something even without a fault, so this flag says whether it means
    // anything.
    const bool faulty = fault != nullptr;
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    // The length is that of the whole body even when Truncate sends half. For 1001 bytes the
    // client is promised 1001, gets 500, and can tell that the answer is incomplete.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [k, v] : response.headers)
        head += k + ": " + v + "\r\n";
    head += "\r\n";

    // The client may hang up before a delayed answer is due; the guarded pointer turns null once
    // the socket is destroyed.
    QPointer<QTcpSocket> guard(socket);
    // Everything is captured by value because the write may run after the caller's response is
    // gone. The fault is reduced to its kind for the same reason, as its rule could have moved by
    // then.
    auto write = [guard, head, body = response.body, kind, faulty] {
        if (!guard)
            return;
        if (faulty && kind == Fault::Kind::Drop) {
            // abort closes at once without sending anything, so the client sees a lost connection
            // and not an HTTP error.
            guard->abort();
            return;
        }
        if (faulty && kind == Fault::Kind::Truncate) {
            guard->write(head + body.left(body.size() / 2));
            // The half body should reach the client before the connection closes: flush pushes it
            // out, and disconnectFromHost waits for what is still pending.
            guard->flush();
            guard->disconnectFromHost();
            return;
        }
        guard->write(head + body);
    };
    // A delayed answer is left to a timer, so other requests are served in the meantime. Using the
    // socket as the timer's context cancels the call if the socket is destroyed.
    if (delayMs <= 0)
        write();
    else
        QTimer::singleShot(delayMs, Qt::PreciseTimer, socket, write);
}

FakeGoogleServer::Response FakeGoogleServer::route(const RecordedRequest& request)
{
    const QString& path = request.path;
    const QByteArray& method = request.method;
    // File and session ids travel percent-encoded in one path segment.
    const QString encodedPath = request.url.path(QUrl::FullyEncoded);
    // Cuts the encoded path first and decodes afterwards. For an id sent as "a%2Fb" this gives
    // "a/b", where cutting the decoded path would give only "b".
    const auto lastSegment = [&encodedPath] {
        return QUrl::fromPercentEncoding(encodedPath.mid(encodedPath.lastIndexOf(u'/') + 1).toLatin1());
    };

    if (path == u"/o/oauth2/v2/auth" && method == "GET")
        return authorize(request);
    if (path == u"/token" && method == "POST")
        return token(request);
    if (path == u"/drive/v3/files" && method == "GET")
        return driveList(request);
    // "/drive/v3/files/ID" has four slashes, and an encoded slash in the id is not counted. A
    // longer path such as "/drive/v3/files/ID/export" falls through to the 404 at the end.
    if (path.startsWith(u"/drive/v3/files/") && encodedPath.count(u'/') == 4 && method == "GET")
        return driveGet(request, lastSegment());
    // The null id tells driveUpload to create a file; the PATCH below passes the id of the file to
    // replace.
    if (path == u"/upload/drive/v3/files" && method == "POST")
        return driveUpload(request, QString());
    if (path.startsWith(u"/upload/drive/v3/files/") && encodedPath.count(u'/') == 5 && method == "PATCH")
        return driveUpload(request, lastSegment());
    if (path == u"/v1/sessions" && method == "POST")
        return pickerCreate(request);
    if (path.startsWith(u"/v1/sessions/") && encodedPath.count(u'/') == 3) {
        // pickerGet and the removal do not check the token themselves, so it is done here for
        // both. Methods other than GET and DELETE go on to the 404 at the end.
        if (!authorised(request))
            return rpcError(
                401, "UNAUTHENTICATED", QStringLiteral("Request had invalid authentication credentials."));
        if (method == "GET")
            return pickerGet(lastSegment());
        if (method == "DELETE") {
            // Removing nothing means the session was unknown. The picked items stay in
            // m_mediaItems, so base URLs handed out earlier still work.
            if (!m_sessions.remove(lastSegment()))
                return rpcError(404, "NOT_FOUND", QStringLiteral("Session not found."));
            return jsonResponse(200, Json::object());
        }
    }
    if (path == u"/v1/mediaItems" && method == "GET")
        return pickerList(request);
    if (path.startsWith(u"/media/") && method == "GET")
        return media(request, lastSegment());
    if (path.startsWith(u"/picker/") && method == "GET") {
        Response page;
        page.contentType = "text/html; charset=utf-8";
        page.body = "<!doctype html><title>Google Photos</title><p>Pick your photos.</p>";
        // With this switch, opening the page is enough to finish the picking: for /picker/ID the
        // script posts to /_fake/sessions/ID/pick, which is handled just below with m_defaultPick
        // as the choice.
        if (m_pickOnPageLoad)
            page.body += "<script>fetch(location.pathname.replace('/picker/', '/_fake/sessions/') + '/pick', "
                         "{method: 'POST'}).then(() => document.title = 'Done');</script>";
        return page;
    }
    static const QRegularExpression pickHook(QStringLiteral("^/_fake/sessions/([^/]+)/pick$"));
    if (const auto m = pickHook.match(path); m.hasMatch() && method == "POST") {
        // Checked first because finishPicking would otherwise create the session.
        if (!m_sessions.contains(m.captured(1)))
            return rpcError(404, "NOT_FOUND", QStringLiteral("Session not found."));
        finishPicking(m.captured(1), m_defaultPick);
        return jsonResponse(200, Json::object());
    }
    return driveError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
}

bool FakeGoogleServer::authorised(const RecordedRequest& request) const
{
    return isAccessTokenValid(request.bearerToken());
}

// The order of the checks matters: until the client and the redirect address are accepted, errors
// are shown as a page and nothing is sent to that address. A refusal by the user comes later and
// does travel back in the redirect.
FakeGoogleServer::Response FakeGoogleServer::authorize(const RecordedRequest& request)
{
    const auto q = [&request](const char* key) { return request.queryValue(QString::fromLatin1(key)); };
    Response page;
    page.contentType = "text/html; charset=utf-8";
    if (q("client_id") != clientId) {
        // Google shows an error page and never redirects for an unknown client.
        page.status = 401;
        page.body
            = "<!doctype html><title>Error 401: invalid_client</title><p>The OAuth client was not found.</p>";
        return page;
    }
    const QUrl redirect(q("redirect_uri"), QUrl::StrictMode);
    const QString host = redirect.host();
    if (!redirect.isValid() || redirect.scheme() != u"http" || (host != u"127.0.0.1" && host != u"::1")
        || redirect.port() <= 0 || redirect.hasQuery()) {
        page.status = 400;
        page.body = "<!doctype html><title>Error 400: redirect_uri_mismatch</title>";
        return page;
    }
    if (q("response_type") != u"code" || q("scope").isEmpty()) {
        page.status = 400;
        page.body = "<!doctype html><title>Error 400: invalid_request</title>";
        return page;
    }

    // The state goes back as it came, percent-encoded, for a denial as well, so the client can
    // match the answer to its request.
    QByteArray location = redirect.toString(QUrl::FullyEncoded).toLatin1() + "?state=" + percent(q("state"));
    if (m_denyConsent) {
        location += "&error=access_denied";
    } else {
        // Google's codes are "4/0A..." and arrive with the slash percent-encoded.
        const QString code = QStringLiteral("4/0A") + randomToken(30);
        // token sees only the code, so everything it must compare later is kept with it. The
        // redirect address is stored as the text received, and the exchange must repeat it
        // exactly.
        m_codes.insert(code,
            AuthCode {q("client_id"), q("redirect_uri"), q("code_challenge"), q("code_challenge_method"),
                q("scope"), q("access_type") == u"offline"});
        location += "&code=" + percent(code) + "&scope=" + percent(q("scope")) + "&authuser=0&prompt=consent";
    }
    page.status = 302;
    page.headers.append(std::pair<QByteArray, QByteArray>("Location", location));
    page.body = "<!doctype html><title>Moved</title>";
    return page;
}

FakeGoogleServer::Response FakeGoogleServer::token(const RecordedRequest& request)
{
    if (!request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, "invalid_request", "Invalid content type.");
    const auto form = decodeForm(request.body);
    const auto f = [&form](const char* key) { return formValue(form, QString::fromLatin1(key)); };
    // A missing secret and a wrong one get different answers, 400 and 401, so its presence is
    // checked apart from its value.
    bool hasSecret = false;
    formValue(form, QStringLiteral("client_secret"), &hasSecret);
    if (!hasSecret)
        return oauthError(400, "invalid_request", "client_secret is missing.");
    if (f("client_id") != clientId || f("client_secret") != clientSecret)
        return oauthError(401, "invalid_client", "Unauthorized");

    Json answer;
    const QString grant = f("grant_type");
    if (grant == u"authorization_code") {
        // Single use, even when the exchange fails.
        const auto it = m_codes.find(f("code"));
        if (it == m_codes.end())
            return oauthError(400, "invalid_grant", "Malformed auth code.");
        // A copy, because erasing the entry ends the life of what the iterator points to. Erasing
        // before the checks is what makes the code single use.
        const AuthCode code = it.value();
        m_codes.erase(it);
        if (f("redirect_uri") != code.redirectUri)
            return oauthError(400, "redirect_uri_mismatch", "Bad Request");
        // The verifier is required only if the sign-in request brought a challenge.
        if (!code.challenge.isEmpty()) {
            const QString verifier = f("code_verifier");
            if (verifier.isEmpty())
                return oauthError(400, "invalid_grant", "Missing code verifier.");
            // For S256 the challenge is the unpadded base64url form of the verifier's SHA-256: 32
            // bytes, hence 43 characters. Padding would make the comparison fail. Any other method
            // compares the verifier itself.
            const QString expected = code.challengeMethod == u"S256"
                ? QString::fromLatin1(
                    QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                : verifier;
            if (expected != code.challenge)
                return oauthError(400, "invalid_grant", "Invalid code verifier.");
        }
        answer = {{"access_token", toStd(issueAccessToken(m_accessTokenLifetime))},
            {"expires_in", m_accessTokenLifetime}, {"scope", toStd(code.scope)}, {"token_type", "Bearer"}};
        // With m_refreshNeedsOffline set, a refresh token comes only if the sign-in asked for
        // access_type=offline; otherwise each exchange brings one.
        if (code.offline || !m_refreshNeedsOffline)
            answer["refresh_token"] = toStd(issueRefreshToken());
    } else if (grant == u"refresh_token") {
        // A redirect_uri sent along (as Qt 6.4 does) is ignored.
        if (!m_refreshTokens.value(f("refresh_token"), false))
            return oauthError(400, "invalid_grant", "Token has been expired or revoked.");
        // No new refresh token is sent, so the client has to keep the one it used. The scope is
        // fixed here and does not follow what was granted at sign-in.
        answer = {{"access_token", toStd(issueAccessToken(m_accessTokenLifetime))},
            {"expires_in", m_accessTokenLifetime},
            {"scope", "https://www.googleapis.com/auth/drive.readonly"}, {"token_type", "Bearer"}};
    } else {
        return oauthError(400, "unsupported_grant_type", "Invalid grant_type.");
    }
    Response r = jsonResponse(200, answer);
    r.headers.append(
        std::pair<QByteArray, QByteArray>("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate"));
    return r;
}

// Works in three steps: check all parameters, collect the matching files, then cut out one page.
// No cursor is kept between calls; everything needed to go on is in the page token.
FakeGoogleServer::Response FakeGoogleServer::driveList(const RecordedRequest& request)
{
    if (!authorised(request))
        return driveError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"),
            QStringLiteral("Authorization"));
    int pageSize = 100;
    if (request.hasQuery(QStringLiteral("pageSize"))) {
        bool ok = false;
        pageSize = request.queryValue(QStringLiteral("pageSize")).toInt(&ok);
        // A size outside 1 to 1000 is an error, so 0 is refused here, whereas pickerList takes it
        // as its default.
        if (!ok || pageSize < 1 || pageSize > 1000)
            return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid value for pageSize"),
                QStringLiteral("pageSize"));
    }
    const QString qText = request.queryValue(QStringLiteral("q"));
    std::optional<QueryNode> query;
    // An empty `q` counts as none and lists every file except the root folder.
    if (!qText.isEmpty()) {
        query = QueryParser(qText).parse();
        if (!query)
            return driveError(
                400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"), QStringLiteral("q"));
    }
    QHash<QString, QStringList> fields {{QStringLiteral("kind"), {}}, {QStringLiteral("nextPageToken"), {}},
        {QStringLiteral("incompleteSearch"), {}}, {QStringLiteral("files"), kDefaultFileFields}};
    if (request.hasQuery(QStringLiteral("fields"))) {
        const auto parsed = parseFields(request.queryValue(QStringLiteral("fields")));
        bool valid = parsed.has_value();
        if (valid) {
            for (auto it = parsed->begin(); it != parsed->end(); ++it) {
                static const QStringList top {QStringLiteral("kind"), QStringLiteral("nextPageToken"),
                    QStringLiteral("incompleteSearch"), QStringLiteral("files"), QStringLiteral("*")};
                // One unknown name anywhere, at the top or inside parentheses, refuses the whole
                // selection.
                valid = valid && top.contains(it.key());
                for (const QString& sub : it.value())
                    valid = valid && (kFileFields.contains(sub) || sub == u"*");
            }
        }
        if (!valid)
            return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid field selection"),
                QStringLiteral("fields"));
        if (!parsed->contains(QStringLiteral("*"))) {
            // The selection replaces the defaults completely. With "files(id)" the answer has no
            // nextPageToken even when more files follow, so a client that pages must ask for it.
            fields = *parsed;
            // "files" alone and "files(*)" both mean every file field; the empty list must be
            // filled in, or fileJson would write empty objects.
            if (fields.contains(QStringLiteral("files"))
                && (fields[QStringLiteral("files")].isEmpty()
                    || fields[QStringLiteral("files")].contains(QStringLiteral("*"))))
                fields[QStringLiteral("files")] = kFileFields;
        } else {
            // A '*' at the top keeps the default top-level fields and widens the files to all of
            // theirs.
            fields[QStringLiteral("files")] = kFileFields;
        }
    }

    // A page token names the query it belongs to and the offset to go on from.
    qsizetype offset = 0;
    // Ties a page token to the text of `q`. The token for offset 100 is the base64url form of
    // "100:" and these 12 hex digits; used with another query it gets a 400, while a changed page
    // size goes unnoticed.
    const QByteArray queryHash
        = QCryptographicHash::hash(qText.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    if (request.hasQuery(QStringLiteral("pageToken"))) {
        const QByteArray token = QByteArray::fromBase64(
            request.queryValue(QStringLiteral("pageToken")).toLatin1(), QByteArray::Base64UrlEncoding);
        const QList<QByteArray> parts = token.split(':');
        bool ok = false;
        // `ok` stays false unless the token has two parts and the right hash, so the one test
        // below covers every kind of bad token.
        if (parts.size() == 2 && parts[1] == queryHash)
            offset = parts[0].toLongLong(&ok);
        if (!ok || offset < 0)
            return driveError(
                400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"), QStringLiteral("pageToken"));
    }

    QList<qsizetype> candidates;
    // A query confined to one folder looks only at that folder's children. An unknown folder has
    // none, so the result is an empty list and not an error.
    if (const auto parent = query ? confiningParent(*query) : std::nullopt) {
        candidates = m_children.value(*parent);
    } else {
        candidates.reserve(m_files.size() - 1);
        // Starts at 1 to leave out the root folder. As the constructor always adds it, size() - 1
        // above cannot be negative.
        for (qsizetype i = 1; i < m_files.size(); ++i)
            candidates.append(i);
    }
    QList<qsizetype> hits;
    for (qsizetype i : candidates) {
        // The whole query is applied even to children of the right folder, since it may have
        // further terms. Hits keep the order of the candidates, so offsets stay meaningful from
        // page to page while the files do not change.
        if (!query || matches(*query, m_files[i]))
            hits.append(i);
    }

    Json answer = Json::object();
    if (fields.contains(QStringLiteral("kind")))
        answer["kind"] = "drive#fileList";
    // With 250 hits and a page size of 100 the pages end at 100, 200 and 250, and the last has no
    // token because `end` reaches the size. An offset past the end gives an empty page.
    const qsizetype end = std::min<qsizetype>(hits.size(), offset + pageSize);
    if (end < hits.size() && fields.contains(QStringLiteral("nextPageToken")))
        answer["nextPageToken"]
            = QByteArray(QByteArray::number(end) + ':' + queryHash)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                  .toStdString();
    if (fields.contains(QStringLiteral("incompleteSearch")))
        answer["incompleteSearch"] = false;
    if (fields.contains(QStringLiteral("files"))) {
        answer["files"] = Json::array();
        for (qsizetype i = offset; i < end; ++i)
            answer["files"].push_back(fileJson(m_files[hits[i]], fields[QStringLiteral("files")]));
    }
    return jsonResponse(200, answer);
}

FakeGoogleServer::Response FakeGoogleServer::driveGet(const RecordedRequest& request, const QString& id)
{
    if (!authorised(request))
        return driveError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"),
            QStringLiteral("Authorization"));
    const qsizetype index = m_fileIndex.value(id, -1);
    if (index < 0)
        return driveError(404, QStringLiteral("notFound"), QStringLiteral("File not found: %1.").arg(id),
            QStringLiteral("fileId"));
    const FakeDriveFile& file = m_files[index];
    if (request.queryValue(QStringLiteral("alt")) == u"media") {
        // The prefix covers folders as well as documents, none of which have bytes to download.
        // For a download `fields` is not looked at.
        if (file.mimeType.startsWith(u"application/vnd.google-apps."))
            return driveError(403, QStringLiteral("fileNotDownloadable"),
                QStringLiteral("Only files with binary content can be downloaded. Use Export with "
                               "Docs Editors files."),
                QStringLiteral("alt"));
        Response r;
        r.contentType = file.mimeType.toLatin1();
        r.body = file.content;
        return r;
    }
    const auto fields = resourceFields(request);
    if (!fields)
        return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid field selection"),
            QStringLiteral("fields"));
    return jsonResponse(200, fileJson(file, *fields));
}

FakeGoogleServer::Response FakeGoogleServer::driveUpload(const RecordedRequest& request, const QString& id)
{
    if (!authorised(request))
        return driveError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"),
            QStringLiteral("Authorization"));
    Json metadata = Json::object();
    QByteArray media, mediaType;
    const QString uploadType = request.queryValue(QStringLiteral("uploadType"));
    if (uploadType == u"multipart") {
        if (!parseMultipart(request.header("Content-Type"), request.body, &metadata, &media, &mediaType))
            return driveError(400, QStringLiteral("badRequest"), QStringLiteral("Malformed multipart body."));
    } else if (uploadType == u"media") {
        // The bare body carries no metadata, so a file created this way is named "Untitled", lies
        // in the root folder and takes its type from the request header.
        media = request.body;
        mediaType = request.header("Content-Type");
    } else {
        return driveError(
            400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"), QStringLiteral("uploadType"));
    }
    // A key that is missing or not a string gives an empty string, which is treated below as not
    // given. An upload therefore cannot rename a file to an empty name.
    const auto metaString = [&metadata](const char* key) {
        return metadata.contains(key) && metadata[key].is_string() ? toQ(metadata[key].get<std::string>())
                                                                   : QString();
    };

    qsizetype index = -1;
    if (id.isNull()) {
        QString parent = QStringLiteral("root");
        // Only the first parent is used. addFile does not check that it exists.
        if (metadata.contains("parents") && metadata["parents"].is_array() && !metadata["parents"].empty()
            && metadata["parents"][0].is_string())
            parent = toQ(metadata["parents"][0].get<std::string>());
        const QString name = metaString("name").isEmpty() ? QStringLiteral("Untitled") : metaString("name");
        // The type in the metadata wins over the one sent with the media.
        const QString type
            = metaString("mimeType").isEmpty() ? QString::fromLatin1(mediaType) : metaString("mimeType");
        // addFile returns the id, so the position is looked up again for the common answer at the
        // end.
        index = m_fileIndex.value(addFile(parent, name, type, media));
    } else {
        index = m_fileIndex.value(id, -1);
        if (index < 0)
            return driveError(404, QStringLiteral("notFound"), QStringLiteral("File not found: %1.").arg(id),
                QStringLiteral("fileId"));
        // An update always replaces the content and raises the version; the name changes only if
        // one is given, while type and parents stay as they were. The reference holds because
        // nothing is appended to m_files in this branch.
        FakeDriveFile& file = m_files[index];
        file.content = media;
        ++file.version;
        if (!metaString("name").isEmpty())
            file.name = metaString("name");
    }
    const auto fields = resourceFields(request);
    if (!fields)
        return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid field selection"),
            QStringLiteral("fields"));
    return jsonResponse(200, fileJson(m_files[index], *fields));
}

FakeGoogleServer::Response FakeGoogleServer::pickerCreate(const RecordedRequest& request)
{
    if (!authorised(request))
        return rpcError(
            401, "UNAUTHENTICATED", QStringLiteral("Request had invalid authentication credentials."));
    // An empty body is accepted; anything else must parse to a JSON object.
    if (!request.body.isEmpty() && !parseJson(request.body).is_object())
        return rpcError(400, "INVALID_ARGUMENT", QStringLiteral("Invalid JSON payload received."));
    const QString id = QStringLiteral("fake-session-") + randomToken(12);
    // The session starts without picked items, and pickerList refuses it until finishPicking has
    // run. The answer is the same as for a later get.
    m_sessions.insert(id, Session {id, false, {}});
    return pickerGet(id);
}

// Does not check the token: pickerCreate and route have done so before calling.
FakeGoogleServer::Response FakeGoogleServer::pickerGet(const QString& id)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return rpcError(404, "NOT_FOUND", QStringLiteral("Session not found."));
    // The expiry is always one hour from now and moves on with every call; sessions do not expire
    // here.
    Json json = {{"id", toStd(id)},
        {"pickerUri", toStd(baseUrl() + QStringLiteral("picker/") + QString::fromLatin1(percent(id)))},
        {"expireTime", toStd(rfc3339(QDateTime::currentMSecsSinceEpoch() + 3600 * 1000))},
        {"mediaItemsSet", it->mediaItemsSet}};
    // Polling advice is sent only while the client still has to wait for the user.
    if (!it->mediaItemsSet)
        json["pollingConfig"] = {{"pollInterval", toStd(m_pollInterval)}, {"timeoutIn", "1800s"}};
    return jsonResponse(200, json);
}

FakeGoogleServer::Response FakeGoogleServer::pickerList(const RecordedRequest& request)
{
    if (!authorised(request))
        return rpcError(
            401, "UNAUTHENTICATED", QStringLiteral("Request had invalid authentication credentials."));
    const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
    if (sessionId.isEmpty())
        return rpcError(400, "INVALID_ARGUMENT", QStringLiteral("sessionId is required."));
    const auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end())
        return rpcError(404, "NOT_FOUND", QStringLiteral("Session not found."));
    if (!it->mediaItemsSet)
        return rpcError(400, "FAILED_PRECONDITION",
            QStringLiteral("The user has not finished picking media items. Poll sessions.get until "
                           "the session is ready before retrying."));
    int pageSize = request.queryValue(QStringLiteral("pageSize")).toInt();
    if (pageSize < 0)
        return rpcError(400, "INVALID_ARGUMENT", QStringLiteral("pageSize must not be negative."));
    // A missing or unreadable size has become 0 and means 50, and a large one is cut rather than
    // refused: 500 gives 100.
    pageSize = pageSize == 0 ? 50 : std::min(pageSize, 100);

    qsizetype offset = 0;
    if (request.hasQuery(QStringLiteral("pageToken"))) {
        const QList<QByteArray> parts = QByteArray::fromBase64(
            request.queryValue(QStringLiteral("pageToken")).toLatin1(), QByteArray::Base64UrlEncoding)
                                            .split('\n');
        bool ok = false;
        // The token names its session, as in "50\nfake-session-...", so one from another session
        // is refused.
        if (parts.size() == 2 && parts[1] == sessionId.toUtf8())
            offset = parts[0].toLongLong(&ok);
        if (!ok)
            return rpcError(400, "INVALID_ARGUMENT", QStringLiteral("Invalid page token."));
    }
    Json answer = Json::object();
    answer["mediaItems"] = Json::array();
    // Every successful call gets a new number, each further page included. It marks the base URLs
    // of this call so that media can tell old ones from new.
    const int listing = ++m_listingSerial;
    const qsizetype end = std::min<qsizetype>(it->items.size(), offset + pageSize);
    for (qsizetype i = offset; i < end; ++i) {
        const FakeMediaItem& item = it->items[i];
        Json json = Json::object();
        // Without an id the key is left out altogether, so a client meets a missing field and not
        // an empty one. The same goes for the media file and the file name below.
        if (!item.id.isEmpty())
            json["id"] = toStd(item.id);
        json["createTime"] = "2024-05-01T08:09:10Z";
        json["type"] = "PHOTO";
        if (item.hasMediaFile) {
            QString baseUrl = mediaBaseUrl(item.id.isEmpty() ? QStringLiteral("none") : item.id);
            // The suffix goes behind the encoded id: "abc" in listing 3 becomes "abc~3". Each
            // listing thus gives the same picture a different URL.
            if (m_expiringBaseUrls)
                baseUrl += QStringLiteral("~%1").arg(listing);
            Json file = {{"baseUrl", toStd(baseUrl)}, {"mimeType", toStd(item.mimeType)}};
            if (item.filename)
                file["filename"] = toStd(*item.filename);
            file["mediaFileMetadata"] = {{"width", 4000}, {"height", 3000}};
            json["mediaFile"] = file;
        }
        answer["mediaItems"].push_back(json);
    }
    // With 120 items and the default size the pages end at 50, 100 and 120, and only the first two
    // carry a token.
    if (end < it->items.size())
        answer["nextPageToken"]
            = QByteArray(QByteArray::number(end) + '\n' + sessionId.toUtf8())
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                  .toStdString();
    return jsonResponse(200, answer);
}

FakeGoogleServer::Response FakeGoogleServer::media(const RecordedRequest& request, const QString& segment)
{
    // A base URL fetched without a token is forbidden; with an expired or revoked one, unauthenticated.
    if (request.header("Authorization").isEmpty())
        return rpcError(403, "PERMISSION_DENIED", QStringLiteral("The caller does not have permission"));
    if (!authorised(request))
        return rpcError(
            401, "UNAUTHENTICATED", QStringLiteral("Request had invalid authentication credentials."));
    const qsizetype eq = segment.indexOf(u'=');
    // Accepts "w200", "h100", "w200-h100", "d" and "dv", each with an optional "-c". A bare "w" or
    // an empty suffix is refused.
    static const QRegularExpression sizeRe(QStringLiteral("^(w\\d+(-h\\d+)?|h\\d+|d|dv)(-c)?$"));
    if (eq < 0 || !sizeRe.match(segment.mid(eq + 1)).hasMatch())
        return rpcError(400, "INVALID_ARGUMENT", QStringLiteral("Invalid size parameters."));
    QString itemId = segment.left(eq);
    // The last '~' is used because the id may contain one itself. For "abc~3=w200" the listing is
    // 3, which is refused once m_baseUrlsValidFrom is 4. While expiring URLs are switched off, a
    // '~' is simply part of the id.
    if (const qsizetype tilde = itemId.lastIndexOf(u'~'); m_expiringBaseUrls && tilde >= 0) {
        if (itemId.mid(tilde + 1).toInt() < m_baseUrlsValidFrom)
            return rpcError(403, "PERMISSION_DENIED", QStringLiteral("The caller does not have permission"));
        itemId.truncate(tilde);
    }
    const auto it = m_mediaItems.find(itemId);
    if (it == m_mediaItems.end())
        return rpcError(404, "NOT_FOUND", QStringLiteral("Media item not found."));
    Response r;
    r.contentType = it->mimeType.toLatin1();
    // The stored bytes are sent as they are; the size in the URL is checked but nothing is scaled.
    r.body = it->bytes;
    return r;
}

} // namespace glimmora::fake
